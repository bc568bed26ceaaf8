#pragma once

// Shared pieces of the client layer's tests: the ROS environment, CDR payloads, a peer process
// and spinning until a condition holds.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <rclcpp/rclcpp.hpp>
#include <test_support/child_process.hpp>
#include <test_support/temp_dir.hpp>
#include <test_support/wait_until.hpp>

namespace layer_test {

using namespace std::chrono_literals;

constexpr const char* kStringType = "std_msgs/msg/String";
// Discovery on loopback usually takes 0.1 s but has a tail of seconds.
constexpr auto kDiscoveryLimit = std::chrono::milliseconds(20000);

/// rclcpp::init once per test program (ROS_DOMAIN_ID comes from the test's environment).
class RosEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* argv[] = {"layer_test"};
    rclcpp::init(1, argv);
  }
  void TearDown() override { rclcpp::shutdown(); }
};

/// A context initialised from a command line, and a node in it; shut down at the end.
class NodeWithArguments {
 public:
  explicit NodeWithArguments(std::vector<std::string> arguments, const std::string& name = "agent",
                             const std::string& node_namespace = "") {
    arguments.insert(arguments.begin(), "layer_test");
    std::vector<const char*> argv;
    for (const auto& argument : arguments) {
      argv.push_back(argument.c_str());
    }
    context_ = std::make_shared<rclcpp::Context>();
    context_->init(static_cast<int>(argv.size()), argv.data());
    node_ = std::make_shared<rclcpp::Node>(name, node_namespace,
                                           rclcpp::NodeOptions().context(context_));
  }
  ~NodeWithArguments() { rclcpp::shutdown(context_); }

  rclcpp::Node& node() { return *node_; }
  const rclcpp::Context::SharedPtr& context() const { return context_; }

 private:
  rclcpp::Context::SharedPtr context_;
  rclcpp::Node::SharedPtr node_;
};

/// std_msgs/msg/String as classic little-endian CDR with its encapsulation header, padded to a
/// multiple of 4 with the pad count in the options byte.
inline std::vector<uint8_t> string_message_bytes(const std::string& text) {
  std::vector<uint8_t> bytes = {0x00, 0x01, 0x00, 0x00};
  const auto length = static_cast<uint32_t>(text.size() + 1);
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<uint8_t>((length >> shift) & 0xffu));
  }
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  uint8_t padding = 0;
  while (bytes.size() % 4 != 0) {
    bytes.push_back(0);
    ++padding;
  }
  bytes[3] = padding;
  return bytes;
}

inline std::string to_hex(const std::vector<uint8_t>& bytes) {
  std::string hex;
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    hex += digits;
  }
  return hex;
}

inline std::vector<uint8_t> bytes_of(const rclcpp::SerializedMessage& message) {
  const auto& raw = message.get_rcl_serialized_message();
  return std::vector<uint8_t>(raw.buffer, raw.buffer + raw.buffer_length);
}

inline rclcpp::SerializedMessage message_of(const std::vector<uint8_t>& bytes) {
  rclcpp::SerializedMessage message(bytes.size());
  auto& raw = message.get_rcl_serialized_message();
  std::copy(bytes.begin(), bytes.end(), raw.buffer);
  raw.buffer_length = bytes.size();
  return message;
}

/// How the peer process publishes.
struct PeerPublication {
  std::string topic;
  std::string reliability = "reliable";  // or "best_effort"
  std::string durability = "volatile";   // or "transient_local"
  size_t depth = 10;
  std::vector<uint8_t> payload;
  int period_ms = 20;
  int count = 0;  // 0: until ended
};

/// Starts the peer publisher and waits until it reports its publisher exists. The payload goes
/// through a file: a large one would not fit on a command line.
inline std::unique_ptr<test_support::ChildProcess> start_peer(const PeerPublication& publication) {
  test_support::TempDir dir;
  const std::string payload_file = dir.file("payload.hex");
  std::ofstream(payload_file) << to_hex(publication.payload);
  auto peer = std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{RCLCPP_COMPAT_TEST_PEER, "publish", publication.topic, kStringType,
                               publication.reliability, publication.durability,
                               std::to_string(publication.depth), "@" + payload_file,
                               std::to_string(publication.period_ms),
                               std::to_string(publication.count)},
      std::vector<std::string>{}, true);
  std::string line;
  if (!peer->read_line(line, kDiscoveryLimit) || line != "ready") {
    ADD_FAILURE() << "peer did not start: " << line;
  }
  return peer;
}

/// The current test's name with every character outside [A-Za-z0-9_] replaced by '_'.
inline std::string test_name() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name;
}

/// A node on its own executor; callbacks run on the test's thread inside `spin_until`.
class NodeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = std::make_shared<rclcpp::Node>("layer_test_" + test_name());
    executor_.add_node(node_);
  }

  template <typename Condition>
  bool spin_until(Condition condition, std::chrono::milliseconds limit = kDiscoveryLimit) {
    return test_support::wait_until(
        [&] {
          executor_.spin_some();
          return condition();
        },
        limit);
  }

  /// A topic name of this test alone.
  std::string unique_topic(const std::string& base) const { return "/" + base + "_" + test_name(); }

  rclcpp::Node::SharedPtr node_;
  rclcpp::executors::SingleThreadedExecutor executor_;
};

}  // namespace layer_test
