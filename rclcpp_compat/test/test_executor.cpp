// The single-threaded executor's fairness: timers whose callbacks outlast their periods leave
// room for the subscriptions, and messages are created only for subscriptions with data and
// always given back.
#include <rcutils/allocator.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RosEnvironment());

constexpr int kPublished = 40;  // 4 s at 10 Hz

/// A 10 Hz publisher in another process whose samples all reach a late-joining reader.
PeerPublication ten_hertz_publication(const std::string& topic) {
  PeerPublication publication;
  publication.topic = topic;
  publication.durability = "transient_local";
  publication.depth = kPublished;
  publication.payload = string_message_bytes("tick");
  publication.period_ms = 100;
  publication.count = kPublished;
  return publication;
}

/// Work that holds the spinning thread, as a blocking HTTP request does.
void work_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

class BusyTimers : public NodeFixture {
 protected:
  /// Subscribes, starts the 10 Hz publisher and spins on a thread of its own (as the agent
  /// does) until every message arrived or 3 s after the last was sent; returns how many came.
  int received_while_spinning() {
    const std::string topic = unique_topic("busy");
    std::atomic<int> received{0};
    auto subscription = node_->create_generic_subscription(
        topic, kStringType, rclcpp::QoS(kPublished).transient_local(),
        [&](std::shared_ptr<rclcpp::SerializedMessage>) { ++received; });
    auto peer = start_peer(ten_hertz_publication(topic));
    std::atomic<bool> spin_returned{false};
    std::thread spinner([&] {
      executor_.spin();
      spin_returned = true;
    });
    std::string line;
    EXPECT_TRUE(peer->read_line(line, kDiscoveryLimit) && line == "done") << line;
    // One busy timer callback and a look after the last message it is in.
    test_support::wait_until([&] { return received.load() == kPublished; }, 3000ms);
    // Repeated: a cancel that lands before spin starts waiting is overridden by spin.
    EXPECT_TRUE(test_support::wait_until(
        [&] {
          executor_.cancel();
          return spin_returned.load();
        },
        5000ms));
    spinner.join();
    EXPECT_EQ(peer->stop(), 0);
    return received.load();
  }
};

TEST_F(BusyTimers, timer_working_longer_than_its_period_leaves_room_for_messages) {
  std::atomic<int> ticks{0};
  auto timer = node_->create_wall_timer(300ms, [&] {
    ++ticks;
    work_for(400ms);
  });
  EXPECT_EQ(received_while_spinning(), kPublished);
  EXPECT_GE(ticks.load(), 5) << "the busy timer kept running";
}

TEST_F(BusyTimers, two_timers_busier_than_the_thread_both_run_and_leave_room_for_messages) {
  std::atomic<int> first_ticks{0};
  std::atomic<int> second_ticks{0};
  // 150 % of the thread together.
  auto first = node_->create_wall_timer(200ms, [&] {
    ++first_ticks;
    work_for(150ms);
  });
  auto second = node_->create_wall_timer(200ms, [&] {
    ++second_ticks;
    work_for(150ms);
  });
  EXPECT_EQ(received_while_spinning(), kPublished);
  const int fewer = std::min(first_ticks.load(), second_ticks.load());
  const int more = std::max(first_ticks.load(), second_ticks.load());
  EXPECT_GE(fewer, 5) << "neither timer starves the other";
  // Each look runs each due timer once; on a loaded machine one may miss a look now and then.
  EXPECT_LE(more - fewer, std::max(2, more / 4));
}

/// A subscription that counts what the executor asks of it.
class CountingSubscription : public rclcpp::SubscriptionBase {
 public:
  CountingSubscription(rclcpp::Node& node, const std::string& topic,
                       const std::shared_ptr<rcpputils::SharedLibrary>& library)
      : SubscriptionBase(
            node.get_node_base_interface().get(),
            *rclcpp::get_typesupport_handle(kStringType, "rosidl_typesupport_cpp", *library), topic,
            options(), true),
        library_(library) {}

  std::shared_ptr<void> create_message() override { return create_serialized_message(); }
  std::shared_ptr<rclcpp::SerializedMessage> create_serialized_message() override {
    ++created;
    return std::make_shared<rclcpp::SerializedMessage>(0u, rcutils_get_default_allocator());
  }
  void handle_message(std::shared_ptr<void>&, const rclcpp::MessageInfo&) override { ++handled; }
  void handle_loaned_message(void*, const rclcpp::MessageInfo&) override {}
  void return_message(std::shared_ptr<void>&) override {}
  void return_serialized_message(std::shared_ptr<rclcpp::SerializedMessage>& message) override {
    ++returned;
    message.reset();
  }

  int created = 0;
  int handled = 0;
  int returned = 0;

 private:
  static rcl_subscription_options_t options() {
    rcl_subscription_options_t options = rcl_subscription_get_default_options();
    options.qos = rclcpp::QoS(100).get_rmw_qos_profile();
    return options;
  }

  std::shared_ptr<rcpputils::SharedLibrary> library_;
};

class MessageLifecycle : public NodeFixture {};

TEST_F(MessageLifecycle, messages_are_created_only_for_data_and_every_one_is_returned) {
  const auto library = rclcpp::get_typesupport_library(kStringType, "rosidl_typesupport_cpp");
  std::vector<std::shared_ptr<CountingSubscription>> subscriptions;
  std::vector<std::shared_ptr<rclcpp::GenericPublisher>> publishers;
  for (int i = 0; i < 4; ++i) {
    const std::string topic = unique_topic("counted_" + std::to_string(i));
    subscriptions.push_back(std::make_shared<CountingSubscription>(*node_, topic, library));
    node_->get_node_topics_interface()->add_subscription(subscriptions.back(), nullptr);
    publishers.push_back(node_->create_generic_publisher(topic, kStringType, rclcpp::QoS(100)));
  }
  ASSERT_TRUE(spin_until([&] {
    return std::all_of(publishers.begin(), publishers.end(),
                       [](const auto& p) { return p->get_subscription_count() == 1; });
  }));
  const std::vector<int> sent = {20, 14, 0, 0};
  const auto message = message_of(string_message_bytes("counted"));
  for (size_t i = 0; i < sent.size(); ++i) {
    for (int n = 0; n < sent[i]; ++n) {
      publishers[i]->publish(message);
    }
  }
  ASSERT_TRUE(spin_until([&] {
    return subscriptions[0]->handled == sent[0] && subscriptions[1]->handled == sent[1];
  }));
  // Further looks with nothing waiting create nothing.
  for (int look = 0; look < 20; ++look) {
    executor_.spin_some();
  }
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(subscriptions[i]->handled, sent[i]);
    EXPECT_EQ(subscriptions[i]->created, sent[i]);
    EXPECT_EQ(subscriptions[i]->returned, sent[i]);
  }
}

}  // namespace
