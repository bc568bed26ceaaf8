// tarnwick_pub in its own process publishing to a client-layer subscription in this one (DDS
// domain from the test's environment, loopback only).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rclcpp/rclcpp.hpp>
#include <test_support/child_process.hpp>
#include <test_support/wait_until.hpp>

#include "run_program.hpp"
#include "tarnwick_tools/hex.hpp"
#include "tarnwick_tools/message_encoder.hpp"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Discovery on loopback usually takes 0.1 s but has a tail of seconds.
constexpr auto kLimit = std::chrono::milliseconds(20000);

// Initialises rclcpp once for the whole test binary and shuts it down after the last test. Every
// test's node needs it.
class RosEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* argv[] = {"tools_test_pub_delivery"};
    rclcpp::init(1, argv);
  }
  void TearDown() override { rclcpp::shutdown(); }
};
// Registered during static initialisation, so gtest owns the environment and calls SetUp before
// the first test runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RosEnvironment);

class PubDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The node and topic names come from the test's name, so each test uses its own topic.
    name_ = info->name();
    node_ = std::make_shared<rclcpp::Node>("tools_test_" + name_);
    executor_.add_node(node_);
  }

  std::string topic() const { return "/tools_" + name_; }

  /// Subscribes to the test's topic and keeps every payload.
  void subscribe(const std::string& type, const rclcpp::QoS& qos) {
    // Each callback copies the whole serialized buffer, encapsulation header included, so it can
    // be compared byte for byte with MessageEncoder's output.
    subscription_ = node_->create_generic_subscription(
        topic(), type, qos, [this](std::shared_ptr<rclcpp::SerializedMessage> message) {
          const auto& raw = message->get_rcl_serialized_message();
          std::lock_guard<std::mutex> lock(mutex_);
          received_.emplace_back(raw.buffer, raw.buffer + raw.buffer_length);
        });
  }

  // Returns a copy taken under the lock, so the caller can inspect it while callbacks keep
  // appending.
  std::vector<Bytes> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

  template <typename Condition>
  bool spin_until(Condition condition) {
    // Each poll first runs ready callbacks through spin_some and then checks the condition.
    // Without the spinning, the subscription callback would never run. The wait gives up after
    // kLimit.
    return test_support::wait_until(
        [&] {
          executor_.spin_some();
          return condition();
        },
        kLimit);
  }

  std::string name_;
  rclcpp::Node::SharedPtr node_;
  rclcpp::executors::SingleThreadedExecutor executor_;
  rclcpp::GenericSubscription::SharedPtr subscription_;
  std::mutex mutex_;
  std::vector<Bytes> received_;
};

TEST_F(PubDelivery, published_json_arrives_as_the_encoders_bytes_once_per_count) {
  // Reliable QoS with depth 50 keeps all three messages. The test also waits for the publisher to
  // exit with status 0, then checks that exactly three payloads arrived, each equal to the
  // encoder's bytes for the same JSON.
  subscribe("sensor_msgs/msg/Imu", rclcpp::QoS(50).reliable());
  const std::string json = R"({"header":{"frame_id":"imu"},"linear_acceleration":{"z":9.81}})";
  test_support::ChildProcess pub({TARNWICK_PUB, "--count", "3", "--rate", "20", "--wait-matched",
                                  "1", topic(), "sensor_msgs/msg/Imu", json});
  ASSERT_TRUE(spin_until([&] { return received().size() >= 3; }));
  ASSERT_TRUE(test_support::wait_until([&] { return !pub.running(); }, kLimit));
  const int status = pub.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const Bytes expected =
      tarnwick_tools::MessageEncoder("sensor_msgs/msg/Imu").encode(nlohmann::json::parse(json));
  const auto messages = received();
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& message : messages) {
    EXPECT_EQ(tarnwick_tools::hex_from_bytes(message), tarnwick_tools::hex_from_bytes(expected));
  }
}

// SEQ is replaced in the JSON text by the message's 1-based number, inside the string value too.
// The second message's data therefore reads 2 of {"n":2}.
TEST_F(PubDelivery, sequence_token_gives_each_message_its_number) {
  subscribe("std_msgs/msg/String", rclcpp::QoS(50).reliable());
  test_support::ChildProcess pub({TARNWICK_PUB, "--count", "3", "--rate", "20", "--wait-matched",
                                  "1", "--sequence-token", "SEQ", topic(), "std_msgs/msg/String",
                                  R"({"data":"SEQ of {\"n\":SEQ}"})"});
  ASSERT_TRUE(spin_until([&] { return received().size() >= 3; }));
  const tarnwick_tools::MessageEncoder encoder("std_msgs/msg/String");
  const auto messages = received();
  ASSERT_EQ(messages.size(), 3u);
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const Bytes expected = encoder.encode({{"data", n + " of {\"n\":" + n + "}"}});
    EXPECT_EQ(tarnwick_tools::hex_from_bytes(messages[i]),
              tarnwick_tools::hex_from_bytes(expected));
  }
}

TEST_F(PubDelivery, raw_hex_bytes_arrive_unchanged) {
  subscribe("std_msgs/msg/String", rclcpp::QoS(10).reliable());
  // A length that runs past the end: corrupt on purpose, published all the same.
  const std::string hex = "00010000ff00000068690000deadbeef";
  test_support::ChildProcess pub({TARNWICK_PUB, "--once", "--wait-matched", "1", "--raw-hex", hex,
                                  topic(), "std_msgs/msg/String"});
  ASSERT_TRUE(spin_until([&] { return !received().empty(); }));
  EXPECT_EQ(tarnwick_tools::hex_from_bytes(received().front()), hex);
}

TEST_F(PubDelivery, transient_local_message_reaches_a_subscription_made_after_it_was_sent) {
  // The publisher starts before any subscription exists. The test reads its output lines until it
  // reports the message as published, and only then subscribes with transient_local durability, so
  // the message can arrive only from the publisher's kept history.
  test_support::ChildProcess pub(
      {TARNWICK_PUB, "--once", "--transient-local", "--verbose", "--linger", "60", topic(),
       "std_msgs/msg/String", R"({"data":"late"})"},
      {}, true);
  std::string line;
  ASSERT_TRUE(pub.read_line(line, kLimit));  // the payload line
  ASSERT_TRUE(pub.read_line(line, kLimit));
  EXPECT_EQ(line, "published 1 on " + topic());
  subscribe("std_msgs/msg/String", rclcpp::QoS(10).reliable().transient_local());
  ASSERT_TRUE(spin_until([&] { return !received().empty(); }));
  // The header announces 3 bytes of end padding: a length of 5 for "late" plus its NUL, and 4 + 5
  // = 9 rounded up to 12.
  EXPECT_EQ(tarnwick_tools::hex_from_bytes(received().front()),
            "00010003"
            "05000000"
            "6c61746500"
            "000000");
}

TEST_F(PubDelivery, sigterm_ends_a_publisher_at_a_rate_with_status_0) {
  subscribe("std_msgs/msg/String", rclcpp::QoS(10).reliable());
  // Without --count or --once the publisher keeps sending. SIGTERM must end it with a normal exit
  // and status 0, not as a process killed by the signal.
  test_support::ChildProcess pub({TARNWICK_PUB, "--rate", "50", topic(), "std_msgs/msg/String"});
  ASSERT_TRUE(spin_until([&] { return received().size() >= 3; }));
  ::kill(pub.pid(), SIGTERM);
  ASSERT_TRUE(test_support::wait_until([&] { return !pub.running(); }, kLimit));
  const int status = pub.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(PubDelivery, list_prints_each_topic_with_its_types) {
  // The publisher is kept in a variable so the topic stays in the graph for the whole test. Each
  // attempt runs a fresh --list and is repeated until its output shows the topic line or kLimit
  // passes.
  auto publisher = node_->create_generic_publisher(topic(), "sensor_msgs/msg/Imu", rclcpp::QoS(1));
  // A fresh participant needs a while to see the graph; each run watches it for 1 s.
  tools_test::ProgramResult result;
  EXPECT_TRUE(test_support::wait_until(
      [&] {
        result = tools_test::run_program({TARNWICK_PUB, "--list", "--discovery-wait", "1"});
        return result.output.find(topic() + " [sensor_msgs/msg/Imu]\n") != std::string::npos;
      },
      kLimit))
      << result.output;
  // This is the status of the last attempt, the one whose output was checked.
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

}  // namespace
