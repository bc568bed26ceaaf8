// The command line's "__node" and "__ns" rules: the node's name and namespace change, relative
// topic names resolve in the new namespace, and the graph shows the names that result.
#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

TEST(NodeRemapping, name_and_namespace_rules_rename_and_move_the_node) {
  // The rules replace the "tarnwick" and "given_namespace" given to the constructor; the -p
  // override is keyed by the new fully qualified name, "/robot1/renamed".
  NodeWithArguments fixture({"--ros-args", "-r", "__node:=renamed", "-r", "__ns:=/robot1", "-p",
                             "/robot1/renamed:answer:=42"},
                            "tarnwick", "given_namespace");
  auto& node = fixture.node();
  EXPECT_STREQ(node.get_name(), "renamed");
  EXPECT_STREQ(node.get_namespace(), "/robot1");
  EXPECT_STREQ(node.get_fully_qualified_name(), "/robot1/renamed");
  // The base interface must report the same fully qualified name as the node.
  EXPECT_STREQ(node.get_node_base_interface()->get_fully_qualified_name(), "/robot1/renamed");
  // 42 instead of the default 0 shows that overrides are matched against the name after renaming.
  EXPECT_EQ(node.declare_parameter("answer", 0), 42) << "overrides follow the new name";
}

TEST(NodeRemapping, node_specific_rules_move_only_the_node_they_name) {
  // "tarnwick:" limits the namespace rule to the node named tarnwick; the "other:" rule names no
  // node that exists here.
  NodeWithArguments fixture(
      {"--ros-args", "-r", "tarnwick:__ns:=/robot1", "-r", "other:__node:=renamed_other"},
      "tarnwick");
  // agent shares the fixture's context, and so its rules, yet keeps the name and namespace it was
  // given.
  const auto agent = std::make_shared<rclcpp::Node>(
      "agent", "/given", rclcpp::NodeOptions().context(fixture.context()));
  EXPECT_STREQ(fixture.node().get_fully_qualified_name(), "/robot1/tarnwick");
  EXPECT_STREQ(agent->get_fully_qualified_name(), "/given/agent");
}

TEST(NodeRemapping, relative_topics_resolve_in_the_new_namespace_and_the_graph_shows_them) {
  NodeWithArguments fixture({"--ros-args", "-r", "tarnwick:__ns:=/robot1"}, "tarnwick");
  auto& node = fixture.node();
  const std::string topic = "chatter_" + test_name();
  auto relative = node.create_generic_subscription(
      topic, kStringType, rclcpp::QoS(1), [](std::shared_ptr<rclcpp::SerializedMessage>) {});
  auto private_topic = node.create_generic_subscription(
      "~/status", kStringType, rclcpp::QoS(1), [](std::shared_ptr<rclcpp::SerializedMessage>) {});
  // A relative name resolves in "/robot1", and "~/status" under the node's fully qualified name.
  EXPECT_EQ(relative->get_topic_name(), "/robot1/" + topic);
  EXPECT_STREQ(private_topic->get_topic_name(), "/robot1/tarnwick/status");

  PeerPublication publication;
  publication.topic = "/robot1/" + topic;
  publication.payload = string_message_bytes("namespaced");
  auto peer = start_peer(publication);
  // The query uses the relative name, which must resolve to "/robot1/" + topic to find the peer.
  ASSERT_TRUE(test_support::wait_until(
      [&] { return node.get_publishers_info_by_topic(topic).size() == 1; }, kDiscoveryLimit));
  const auto topics = node.get_topic_names_and_types();
  const auto listed = topics.find("/robot1/" + topic);
  ASSERT_NE(listed, topics.end());
  EXPECT_EQ(listed->second, std::vector<std::string>{kStringType});
  // Nothing may be listed under the root-namespace spelling of the same topic.
  EXPECT_EQ(topics.count("/" + topic), 0u);
  EXPECT_EQ(peer->stop(), 0);
}

}  // namespace
