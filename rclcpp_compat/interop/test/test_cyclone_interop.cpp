// The client layer against Cyclone DDS: a foreign vendor's std_msgs/msg/String publisher appears in
// the graph with its ROS type and QoS, and its exact CDR bytes reach a serialized subscription;
// a generic publisher's message reaches a Cyclone reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

// Passed as text to each Cyclone helper program as its DOMAIN argument, so every child started in
// this file joins the same DDS domain.
constexpr const char* kDomain = "140";

[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RosEnvironment());

// Starts the helper that writes `text` every 20 ms on DDS topic "rt" + topic, so "/cyclone_graph"
// becomes "rt/cyclone_graph"; `topic` must begin with '/', or the helper prints its usage and
// exits with 2.
test_support::ChildProcess start_cyclone_publisher(const std::string& topic,
                                                   const std::string& text) {
  return test_support::ChildProcess({CYCLONE_STRING_PUBLISHER, kDomain, topic, text, "20"});
}

class CycloneInterop : public NodeFixture {
 protected:
  // True only when the node's graph lists `topic` with `type` among its types; a missing topic, or
  // one seen only under another type, gives false, so spin_until keeps polling until discovery
  // reaches the node.
  bool graph_lists(const std::string& topic, const std::string& type) {
    const auto topics = node_->get_topic_names_and_types();
    const auto found = topics.find(topic);
    return found != topics.end() &&
           std::find(found->second.begin(), found->second.end(), type) != found->second.end();
  }
};

TEST_F(CycloneInterop, graph_lists_cyclone_topic_with_its_ros_type) {
  auto publisher = start_cyclone_publisher("/cyclone_graph", "graph");

  // The Cyclone writer uses DDS name "rt/cyclone_graph" and type "std_msgs::msg::dds_::String_",
  // so passing requires the layer to map both back to their ROS names.
  EXPECT_TRUE(spin_until([&] { return graph_lists("/cyclone_graph", kStringType); }))
      << "the Cyclone writer on rt/cyclone_graph never appeared as std_msgs/msg/String";
}

TEST_F(CycloneInterop, publishers_info_reports_cyclone_writer_qos) {
  auto publisher = start_cyclone_publisher("/cyclone_qos", "qos");
  ASSERT_TRUE(spin_until([&] { return node_->count_publishers("/cyclone_qos") == 1; }));

  const auto infos = node_->get_publishers_info_by_topic("/cyclone_qos");

  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].topic_type(), kStringType);
  EXPECT_EQ(infos[0].endpoint_type(), rclcpp::EndpointType::Publisher);
  const rmw_qos_profile_t& qos = infos[0].qos_profile().get_rmw_qos_profile();
  EXPECT_EQ(qos.reliability, RMW_QOS_POLICY_RELIABILITY_RELIABLE);
  EXPECT_EQ(qos.durability, RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL);
  EXPECT_EQ(qos.depth, 0u) << "discovery carries no history depth";
}

/// Texts whose CDR lengths (with NUL) leave 0, 1, 2 and 3 bytes of padding to the next multiple
/// of 4, which Cyclone counts in the encapsulation options.
class CycloneBytes : public CycloneInterop, public ::testing::WithParamInterface<std::string> {};

TEST_P(CycloneBytes, serialized_subscription_receives_cyclone_cdr_bytes) {
  const std::string text = GetParam();
  // Each parameter gets its own topic from the text length, "abc" on "/cyclone_bytes_3" and "" on
  // "/cyclone_bytes_0", so no instance receives another instance's samples.
  const std::string topic = "/cyclone_bytes_" + std::to_string(text.size());
  std::vector<std::vector<uint8_t>> received;
  auto subscription = node_->create_generic_subscription(
      topic, kStringType, rclcpp::QoS(rclcpp::KeepLast(10)).reliable(),
      [&](std::shared_ptr<rclcpp::SerializedMessage> message) {
        received.push_back(bytes_of(*message));
      });
  auto publisher = start_cyclone_publisher(topic, text);

  ASSERT_TRUE(spin_until([&] { return !received.empty(); })) << "nothing arrived on " << topic;

  const std::vector<uint8_t>& bytes = received.front();
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x01) << "classic CDR, little endian";
  uint32_t length = 0;
  // Bytes 4 to 7 hold the CDR string length that follows the 4-byte encapsulation header, copied
  // in host byte order.
  std::memcpy(&length, bytes.data() + 4, 4);
  ASSERT_EQ(length, text.size() + 1) << "string length counts the NUL";
  ASSERT_GE(bytes.size(), 8u + length);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 8 + text.size()), text);
  EXPECT_EQ(bytes[8 + text.size()], 0x00);
  // The low two bits of the options byte give the trailing padding: "abc" has length 4 and 12
  // bytes with padding 0, "ab" length 3 plus 1, "hello cyclone" length 14 plus 2, and "" length 1
  // plus 3, so every total is a multiple of 4.
  const size_t padding = bytes[3] & 0x03u;
  EXPECT_EQ(bytes.size(), 8u + length + padding) << "body plus the padding the options announce";
  EXPECT_EQ(bytes.size() % 4, 0u);
}

// Instance names come from the text length: length_3, length_13, length_2 and length_0.
INSTANTIATE_TEST_SUITE_P(AllPaddings, CycloneBytes,
                         ::testing::Values(std::string("abc"), std::string("hello cyclone"),
                                           std::string("ab"), std::string("")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return "length_" + std::to_string(info.param.size());
                         });

TEST_F(CycloneInterop, cyclone_reader_receives_generic_publisher_message) {
  test_support::ChildProcess reader({CYCLONE_STRING_READER, kDomain, "/layer_to_cyclone"}, {},
                                    true);
  std::string line;
  // The reader prints its "reading rt/layer_to_cyclone" line only after its reader and waitset
  // exist, so reading that line confirms the child is ready.
  ASSERT_TRUE(reader.read_line(line, 10s)) << "the Cyclone reader did not start";
  auto publisher = node_->create_generic_publisher("/layer_to_cyclone", kStringType,
                                                   rclcpp::QoS(rclcpp::KeepLast(10)).reliable());
  ASSERT_TRUE(test_support::wait_until([&] { return publisher->get_subscription_count() == 1; },
                                       kDiscoveryLimit));
  rclcpp::SerializedMessage message;
  const std::vector<uint8_t> bytes = string_message_bytes("from the layer");
  message.reserve(bytes.size());
  std::memcpy(message.get_rcl_serialized_message().buffer, bytes.data(), bytes.size());
  // buffer_length is set by hand because memcpy fills the raw buffer and does not update the
  // message's length.
  message.get_rcl_serialized_message().buffer_length = bytes.size();

  // Matched on our side does not yet mean matched on the reader's: publish until one arrives.
  const bool arrived = test_support::wait_until(
      [&] {
        publisher->publish(message);
        // Each poll publishes again and waits up to 50 ms for a printed line; the reader may print
        // several copies, and only the first line read is checked.
        return reader.read_line(line, 50ms);
      },
      kDiscoveryLimit);

  ASSERT_TRUE(arrived) << "the Cyclone reader printed nothing";
  EXPECT_EQ(line, "from the layer");
}

}  // namespace
