// The ROS graph as discovery reports it: topics with their ROS types, publishers with their QoS,
// own endpoints, and endpoints that go away.
#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RosEnvironment());

// The map is searched with find rather than indexed, so a missing topic gives false; otherwise the
// type must be one of the types listed for that topic.
bool lists(const std::map<std::string, std::vector<std::string>>& topics, const std::string& topic,
           const std::string& type) {
  const auto found = topics.find(topic);
  return found != topics.end() &&
         std::find(found->second.begin(), found->second.end(), type) != found->second.end();
}

// reliability and durability are the strings handed to the peer; the expected_ fields are the rmw
// enum values the graph must report for them.
struct OfferCase {
  const char* name;
  const char* reliability;
  const char* durability;
  rmw_qos_reliability_policy_t expected_reliability;
  rmw_qos_durability_policy_t expected_durability;
};

class RemotePublisher : public NodeFixture, public ::testing::WithParamInterface<OfferCase> {};

INSTANTIATE_TEST_SUITE_P(
    Offers, RemotePublisher,
    ::testing::Values(OfferCase{"reliable_transient_local", "reliable", "transient_local",
                                RMW_QOS_POLICY_RELIABILITY_RELIABLE,
                                RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL},
                      OfferCase{"best_effort_volatile", "best_effort", "volatile",
                                RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT,
                                RMW_QOS_POLICY_DURABILITY_VOLATILE}),
    [](const auto& info) { return std::string(info.param.name); });

// The depth of 7 is set only to show below that discovery reports a depth of 0 whatever the peer
// used.
TEST_P(RemotePublisher, graph_lists_the_topic_with_its_ros_type_and_the_publisher_qos) {
  PeerPublication publication;
  publication.topic = unique_topic("graph");
  publication.reliability = GetParam().reliability;
  publication.durability = GetParam().durability;
  publication.depth = 7;
  publication.payload = string_message_bytes("graph");
  auto peer = start_peer(publication);

  // The topic is looked up by its ROS name and ROS type, so this also checks that the DDS names
  // seen in discovery are converted back.
  ASSERT_TRUE(test_support::wait_until(
      [&] { return lists(node_->get_topic_names_and_types(), publication.topic, kStringType); },
      kDiscoveryLimit));
  const auto publishers = node_->get_publishers_info_by_topic(publication.topic);
  // Exactly one publisher: the peer's, since this test's node creates no endpoints.
  ASSERT_EQ(publishers.size(), 1u);
  EXPECT_EQ(publishers[0].topic_type(), kStringType);
  EXPECT_EQ(publishers[0].endpoint_type(), rclcpp::EndpointType::Publisher);
  const auto& qos = publishers[0].qos_profile().get_rmw_qos_profile();
  EXPECT_EQ(qos.reliability, GetParam().expected_reliability);
  EXPECT_EQ(qos.durability, GetParam().expected_durability);
  EXPECT_EQ(qos.history, RMW_QOS_POLICY_HISTORY_UNKNOWN) << "discovery does not carry the history";
  EXPECT_EQ(qos.depth, 0u) << "discovery does not carry the history depth";
  EXPECT_EQ(node_->count_publishers(publication.topic), 1u);
}

class Graph : public NodeFixture {};

TEST_F(Graph, publisher_that_ends_leaves_the_graph) {
  PeerPublication publication;
  publication.topic = unique_topic("leaving");
  publication.payload = string_message_bytes("bye");
  auto peer = start_peer(publication);
  ASSERT_TRUE(test_support::wait_until(
      [&] { return node_->count_publishers(publication.topic) == 1; }, kDiscoveryLimit));

  // Stopping the peer must remove both its publisher count and, once no endpoint is left, the
  // topic from the names and types.
  EXPECT_EQ(peer->stop(), 0);
  EXPECT_TRUE(test_support::wait_until(
      [&] { return node_->count_publishers(publication.topic) == 0; }, kDiscoveryLimit));
  EXPECT_FALSE(lists(node_->get_topic_names_and_types(), publication.topic, kStringType));
}

TEST_F(Graph, own_endpoints_appear_and_disappear) {
  const std::string topic = unique_topic("own");
  auto publisher = node_->create_generic_publisher(topic, kStringType, rclcpp::QoS(5));
  auto subscription = node_->create_generic_subscription(
      topic, kStringType, rclcpp::QoS(5), [](std::shared_ptr<rclcpp::SerializedMessage>) {});
  // No limit is passed here, so wait_until's default applies; own endpoints are waited for too, as
  // they reach the graph asynchronously.
  ASSERT_TRUE(test_support::wait_until(
      [&] { return node_->count_publishers(topic) == 1 && node_->count_subscribers(topic) == 1; }));
  EXPECT_TRUE(lists(node_->get_topic_names_and_types(), topic, kStringType));

  // Both endpoints are dropped, so afterwards no endpoint of this node remains on the topic.
  publisher.reset();
  subscription.reset();
  EXPECT_TRUE(test_support::wait_until(
      [&] { return node_->count_publishers(topic) == 0 && node_->count_subscribers(topic) == 0; }));
}

TEST_F(Graph, no_mangle_query_takes_and_reports_dds_names) {
  const std::string topic = unique_topic("mangled");
  auto publisher = node_->create_generic_publisher(topic, kStringType, rclcpp::QoS(5));
  ASSERT_TRUE(test_support::wait_until([&] { return node_->count_publishers(topic) == 1; }));

  // The topic starts with "/", so "rt" + topic is the DDS spelling, such as "rt/x"; with no_mangle
  // set to true the name is used as given and the type comes back in DDS form.
  const auto publishers = node_->get_publishers_info_by_topic("rt" + topic, true);
  ASSERT_EQ(publishers.size(), 1u);
  EXPECT_EQ(publishers[0].topic_type(), "std_msgs::msg::dds_::String_");
  // Without no_mangle, "rt/x" is taken as a relative ROS name, resolves to another topic, and
  // finds no publisher.
  EXPECT_TRUE(node_->get_publishers_info_by_topic("rt" + topic).empty())
      << "without no_mangle the name is a ROS name";
}

TEST_F(Graph, relative_topic_names_are_resolved_against_the_node) {
  const std::string topic = unique_topic("resolved");
  auto publisher = node_->create_generic_publisher(topic, kStringType, rclcpp::QoS(5));
  ASSERT_TRUE(test_support::wait_until([&] { return node_->count_publishers(topic) == 1; }));
  // Dropping the leading "/" makes the name relative; it must resolve to the same topic as the
  // absolute name, which holds for a node in the root namespace.
  EXPECT_EQ(node_->count_publishers(topic.substr(1)), 1u);
}

}  // namespace
