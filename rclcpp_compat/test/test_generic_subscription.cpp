// Serialized subscriptions against a publisher in another process: exact bytes, the spinning
// thread, unsubscribing by dropping the pointer, and the errors of a refused subscription.
#include <atomic>
#include <thread>

#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

// Registering at namespace scope makes gtest run the environment's set-up before any test in this
// binary; gtest takes ownership of the environment, and the pointer is kept only so the call runs,
// hence [[maybe_unused]].
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RosEnvironment());

// One payload size: name becomes the test's suffix through the name generator below, and text_size
// is the number of 'x' characters in the string that is encoded into the payload.
struct PayloadCase {
  const char* name;
  size_t text_size;
};

class ReceivesExactBytes : public NodeFixture, public ::testing::WithParamInterface<PayloadCase> {};

// Small, one 4 KiB sample, and one large enough to travel in fragments.
INSTANTIATE_TEST_SUITE_P(Sizes, ReceivesExactBytes,
                         ::testing::Values(PayloadCase{"tiny", 3}, PayloadCase{"page", 4090},
                                           PayloadCase{"fragmented", 300000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The peer repeats its payload every 50 ms, so waiting for two samples checks that each delivery,
// not just the first, carries the exact bytes.
TEST_P(ReceivesExactBytes, serialized_subscription_receives_the_bytes_the_publisher_wrote) {
  PeerPublication publication;
  publication.topic = unique_topic("bytes");
  publication.payload = string_message_bytes(std::string(GetParam().text_size, 'x'));
  publication.period_ms = 50;
  auto peer = start_peer(publication);

  std::vector<std::vector<uint8_t>> received;
  auto subscription =
      node_->create_generic_subscription(publication.topic, kStringType, rclcpp::QoS(10),
                                         [&](std::shared_ptr<rclcpp::SerializedMessage> message) {
                                           received.push_back(bytes_of(*message));
                                         });

  // A false result from spin_until is asserted, so a subscription that never receives ends the
  // test here instead of passing with an empty vector.
  ASSERT_TRUE(spin_until([&] { return received.size() >= 2; }));
  for (const auto& bytes : received) {
    EXPECT_EQ(bytes, publication.payload);
  }
  // The peer's result is checked last, after the samples, so a peer that failed while publishing
  // still fails the test.
  EXPECT_EQ(peer->stop(), 0);
}

class GenericSubscription : public NodeFixture {};

TEST_F(GenericSubscription, callbacks_run_on_the_spinning_thread) {
  const std::string topic = unique_topic("thread");
  auto publisher = node_->create_generic_publisher(topic, kStringType, rclcpp::QoS(10));
  // Both flags are atomic because the callback writes them on the spinner thread;
  // on_spinning_thread starts true and only a callback on a different thread clears it.
  std::atomic<int> calls{0};
  std::atomic<bool> on_spinning_thread{true};
  // Written by the spinner thread itself before it spins, so every callback that runs inside that
  // spin compares against an id that is already set.
  std::thread::id spinning_thread;
  auto subscription = node_->create_generic_subscription(
      topic, kStringType, rclcpp::QoS(10), [&](std::shared_ptr<rclcpp::SerializedMessage>) {
        if (std::this_thread::get_id() != spinning_thread) {
          on_spinning_thread = false;
        }
        ++calls;
      });
  const auto message = message_of(string_message_bytes("thread"));

  // ASSERT_TRUE inside the lambda returns only from the lambda; the failure still counts, and the
  // join below still runs.
  std::thread spinner([&] {
    spinning_thread = std::this_thread::get_id();
    ASSERT_TRUE(spin_until([&] {
      // Publishing waits for a matched subscription, so no message goes out before discovery, and
      // stops once three callbacks ran, so no extra sample is sent.
      if (publisher->get_subscription_count() > 0 && calls < 3) {
        publisher->publish(message);
      }
      return calls >= 3;
    }));
  });
  spinner.join();
  EXPECT_TRUE(on_spinning_thread);
}

TEST_F(GenericSubscription, dropping_the_pointer_unsubscribes) {
  const std::string topic = unique_topic("drop");
  auto publisher = node_->create_generic_publisher(topic, kStringType, rclcpp::QoS(10));
  int kept_calls = 0;
  int dropped_calls = 0;
  auto kept = node_->create_generic_subscription(
      topic, kStringType, rclcpp::QoS(10),
      [&](std::shared_ptr<rclcpp::SerializedMessage>) { ++kept_calls; });
  auto dropped = node_->create_generic_subscription(
      topic, kStringType, rclcpp::QoS(10),
      [&](std::shared_ptr<rclcpp::SerializedMessage>) { ++dropped_calls; });
  ASSERT_TRUE(spin_until([&] { return publisher->get_subscription_count() == 2; }));

  // Only one of the two subscriptions is dropped, so the kept one shows that publishing still
  // works while the dropped one must stay silent.
  dropped.reset();
  // The graph must show one subscriber before anything is published; otherwise the three messages
  // could still be matched to the dropped subscription.
  ASSERT_TRUE(spin_until([&] { return node_->count_subscribers(topic) == 1; }));
  const auto message = message_of(string_message_bytes("after drop"));
  for (int i = 0; i < 3; ++i) {
    publisher->publish(message);
  }
  // Exactly three, the number published, fit within the depth of 10, so none should be lost to
  // history.
  ASSERT_TRUE(spin_until([&] { return kept_calls == 3; }));
  EXPECT_EQ(dropped_calls, 0);
}

// The failure is expected when the subscription is created, as a std::runtime_error, not when the
// first message comes.
TEST_F(GenericSubscription, unknown_package_is_a_runtime_error) {
  EXPECT_THROW(
      node_->create_generic_subscription("/x", "no_such_pkg/msg/Thing", rclcpp::QoS(1),
                                         [](std::shared_ptr<rclcpp::SerializedMessage>) {}),
      std::runtime_error);
}

TEST_F(GenericSubscription, unknown_type_in_a_known_package_is_a_runtime_error) {
  EXPECT_THROW(
      node_->create_generic_subscription("/x", "std_msgs/msg/NoSuchType", rclcpp::QoS(1),
                                         [](std::shared_ptr<rclcpp::SerializedMessage>) {}),
      std::runtime_error);
}

// The refusal's text must name the DDS spelling of the type already on the topic, the String type
// of the first subscription.
TEST_F(GenericSubscription, same_topic_with_another_type_is_refused_with_a_clear_message) {
  const std::string topic = unique_topic("typed");
  auto first = node_->create_generic_subscription(
      topic, kStringType, rclcpp::QoS(1), [](std::shared_ptr<rclcpp::SerializedMessage>) {});
  try {
    node_->create_generic_subscription(topic, "std_msgs/msg/Int32", rclcpp::QoS(1),
                                       [](std::shared_ptr<rclcpp::SerializedMessage>) {});
    // FAIL() does not throw; it records the failure and returns from the test, so the catch below
    // only sees the library's own exception.
    FAIL() << "a second type on one topic was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("std_msgs::msg::dds_::String_"), std::string::npos)
        << error.what();
  }
}

// Resetting the only subscription on a fresh topic frees the topic's type, so a subscription of
// another type must then be accepted.
TEST_F(GenericSubscription, topic_takes_another_type_once_its_last_user_is_gone) {
  const std::string topic = unique_topic("retyped");
  auto first = node_->create_generic_subscription(
      topic, kStringType, rclcpp::QoS(1), [](std::shared_ptr<rclcpp::SerializedMessage>) {});
  first.reset();

  EXPECT_NO_THROW(
      node_->create_generic_subscription(topic, "std_msgs/msg/Int32", rclcpp::QoS(1),
                                         [](std::shared_ptr<rclcpp::SerializedMessage>) {}));
}

// "/relative_name" is what a relative name becomes only for a node whose namespace is "/".
TEST_F(GenericSubscription, resolves_relative_topic_names_in_the_root_namespace) {
  auto subscription =
      node_->create_generic_subscription("relative_name", kStringType, rclcpp::QoS(1),
                                         [](std::shared_ptr<rclcpp::SerializedMessage>) {});
  EXPECT_STREQ(subscription->get_topic_name(), "/relative_name");
}

}  // namespace
