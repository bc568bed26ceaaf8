// The generic serialized subscription: created for installed types through the node's topics
// interface, it receives the messages of a publisher in another process over DDS.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <ament_index_cpp/get_package_prefix.hpp>
#include <vantrel/cdr_decoder.hpp>
#include <vantrel/generic_subscription.hpp>

#include "layer_test_support.hpp"
#include "ros_types.hpp"
#include "test_helpers.hpp"

namespace {

using layer_test::NodeFixture;

// AddGlobalTestEnvironment takes ownership of the environment, so gtest runs its set up before any
// test in this binary and its tear down after all of them. The pointer is kept only so that the
// call runs during static initialization.
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new layer_test::RosEnvironment());

// The subscription's callback and the test body share received_, so both take mutex_ for every
// access.
class GenericSubscriptionTest : public NodeFixture {
 protected:
  // The lambda captures this, so a subscription made here must not outlive the fixture. The
  // default QoS of depth 10 is the one the tests use unless they pass their own.
  std::shared_ptr<vantrel::GenericSubscription> subscribe(
      const std::string& topic, const std::string& type, const rclcpp::QoS& qos = rclcpp::QoS(10)) {
    return vantrel::create_generic_subscription(
        node_->get_node_topics_interface(), topic, type, qos,
        [this](std::shared_ptr<rclcpp::SerializedMessage> message) {
          std::lock_guard<std::mutex> lock(mutex_);
          received_.push_back(std::move(message));
        });
  }

  // Takes the lock so spin_until predicates can poll the count while the callback may be
  // appending.
  size_t received_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }

  std::mutex mutex_;
  // Holds the shared pointers the callback was given, in arrival order.
  std::vector<std::shared_ptr<rclcpp::SerializedMessage>> received_;
};

TEST_F(GenericSubscriptionTest, receives_messages_of_a_publisher_in_another_process) {
  const std::string topic = unique_topic("chatter");
  auto subscription = subscribe(topic, "std_msgs/msg/String");
  ASSERT_NE(subscription, nullptr);
  // get_topic_name returns a C string, so STREQ compares the text rather than the pointers.
  EXPECT_STREQ(subscription->get_topic_name(), topic.c_str());
  EXPECT_TRUE(subscription->is_serialized());

  // The peer publishes publication.payload on the same unique topic, so no other test's traffic
  // can arrive here.
  layer_test::PeerPublication publication;
  publication.topic = topic;
  publication.payload = layer_test::string_message_bytes("hello vantrel");
  auto peer = layer_test::start_peer(publication);
  // Waiting for at least three messages shows that repeated sends arrive, not just the first.
  // ASSERT stops the test before the loop if too few came.
  ASSERT_TRUE(spin_until([&] { return received_count() >= 3; }));

  // The field table of the installed type lets decode_serialized_message turn the received CDR
  // bytes into JSON. dump() gives compact text for an exact comparison.
  const auto fields = vantrel_test::field_table_of("std_msgs/msg/String");
  // The lock is held for the whole loop so no append can change received_ while it is being
  // iterated.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& message : received_) {
    EXPECT_EQ(layer_test::bytes_of(*message), publication.payload);
    const auto& raw = message->get_rcl_serialized_message();
    EXPECT_EQ(vantrel::decode_serialized_message(raw.buffer, raw.buffer_length, fields).dump(),
              R"({"data":"hello vantrel"})");
  }
}

// is_loaded probes with RTLD_NOLOAD, so it never loads the file itself. The first ASSERT checks
// that nothing earlier in this binary left test_msgs' library open. The later checks show that the
// library is loaded while the subscription exists and is unloaded when it goes away.
TEST_F(GenericSubscriptionTest, keeps_its_type_support_library_loaded_while_it_exists) {
  const std::string path = ament_index_cpp::get_package_prefix("test_msgs") +
                           "/lib/libtest_msgs__rosidl_typesupport_cpp.so";
  ASSERT_FALSE(vantrel_test::is_loaded(path));
  auto subscription = subscribe(unique_topic("empty"), "test_msgs/msg/Empty");
  EXPECT_TRUE(vantrel_test::is_loaded(path));
  subscription.reset();
  EXPECT_FALSE(vantrel_test::is_loaded(path));
}

// Depth 7 and best effort both differ from rclcpp::QoS(10), which is reliable. A subscription that
// kept the default instead of the argument would fail both checks.
TEST_F(GenericSubscriptionTest, keeps_the_qos_it_was_created_with) {
  rclcpp::QoS qos(rclcpp::KeepLast(7));
  qos.best_effort();
  auto subscription = subscribe(unique_topic("qos"), "std_msgs/msg/String", qos);
  EXPECT_EQ(subscription->qos_profile().get_rmw_qos_profile().depth, 7u);
  EXPECT_EQ(subscription->qos_profile().get_rmw_qos_profile().reliability,
            RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT);
}

// A name without a slash gives the split error. An uninstalled package gives a nonempty error that
// lacks the "Error subscribing" prefix. A type missing from an installed package gives the symbol
// error, whose type name drops the middle part "msg".
TEST_F(GenericSubscriptionTest, type_support_errors_pass_without_the_subscribing_prefix) {
  EXPECT_EQ(vantrel_test::error_of([&] { subscribe("/t", "std_msgs_String"); }),
            "Message type is not of the form package/type and cannot be processed");
  const std::string uninstalled =
      vantrel_test::error_of([&] { subscribe("/t", "vantrel_no_such_msgs/msg/T"); });
  // "(no error)" is what error_of returns when nothing throws, so this shows that the call failed.
  EXPECT_NE(uninstalled, "(no error)");
  EXPECT_EQ(uninstalled.find("Error subscribing"), std::string::npos) << uninstalled;
  EXPECT_EQ(vantrel_test::error_of([&] { subscribe("/t", "std_msgs/msg/NoSuchType"); }),
            "Something went wrong loading the typesupport library for message type "
            "std_msgs/NoSuchType. Symbol not found.");
}

// Type support resolves here, but creating the middleware subscription fails. That failure is
// wrapped with a prefix naming the topic, followed by a nonempty detail.
TEST_F(GenericSubscriptionTest, middleware_refusal_gets_the_subscribing_prefix) {
  // The fake package's handle offers no introspection description, so no DDS type can be named.
  const std::string error =
      vantrel_test::error_of([&] { subscribe("/refused", "vantrel_fake_msgs/msg/T"); });
  const std::string prefix = "Error subscribing to topic '/refused'. Error: ";
  // rfind(prefix, 0) can only match at position 0, so comparing its result with 0 is a starts-with
  // test.
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_GT(error.size(), prefix.size());
}

// Both factory methods give new, empty messages with capacity 0. borrow_serialized_message is
// static and reserves exactly the capacity asked for.
TEST_F(GenericSubscriptionTest, creates_empty_messages_and_only_drops_returned_ones) {
  auto subscription = subscribe(unique_topic("messages"), "std_msgs/msg/String");
  const auto serialized = subscription->create_serialized_message();
  ASSERT_NE(serialized, nullptr);
  EXPECT_EQ(serialized->capacity(), 0u);
  EXPECT_EQ(serialized->size(), 0u);
  const auto message =
      std::static_pointer_cast<rclcpp::SerializedMessage>(subscription->create_message());
  EXPECT_EQ(message->capacity(), 0u);
  EXPECT_NE(message, serialized);
  EXPECT_EQ(vantrel::GenericSubscription::borrow_serialized_message(64)->capacity(), 64u);

  // The message is returned through a copy, so serialized keeps the object alive. A use_count of 1
  // then shows that neither the subscription nor the returned pointer still holds it.
  auto returned = serialized;
  subscription->return_serialized_message(returned);
  EXPECT_EQ(returned, nullptr);
  EXPECT_EQ(serialized.use_count(), 1);
}

// handle_loaned_message does not reach the callback, while handle_message passes the same shared
// pointer through, as the pointer equality shows.
TEST_F(GenericSubscriptionTest, hands_messages_to_the_callback_but_never_loaned_ones) {
  auto subscription = subscribe(unique_topic("handle"), "std_msgs/msg/String");
  auto message = std::make_shared<rclcpp::SerializedMessage>(
      layer_test::message_of(layer_test::string_message_bytes("direct")));
  std::shared_ptr<void> as_void = message;
  rclcpp::MessageInfo info;
  subscription->handle_loaned_message(message.get(), info);
  EXPECT_EQ(received_count(), 0u);
  subscription->handle_message(as_void, info);
  ASSERT_EQ(received_count(), 1u);
  // Nobody publishes on this unique topic, so only the direct call above can have appended to
  // received_.
  EXPECT_EQ(received_.front(), message);
}

}  // namespace
