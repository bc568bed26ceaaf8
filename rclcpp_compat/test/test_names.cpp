// ROS names ↔ DDS names, as every ROS 2 middleware spells them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dds/names.hpp"

namespace {

// The same type in ROS spelling and in DDS spelling.
struct TypeCase {
  const char* ros;
  const char* dds;
};

class TypeNames : public ::testing::TestWithParam<TypeCase> {};

// The pattern is "pkg/kind/Name" against "pkg::kind::dds_::Name_", and underscores inside the
// name, as in "Call_Request", are kept.
INSTANTIATE_TEST_SUITE_P(
    Types, TypeNames,
    ::testing::Values(TypeCase{"std_msgs/msg/String", "std_msgs::msg::dds_::String_"},
                      TypeCase{"sensor_msgs/msg/PointCloud2",
                               "sensor_msgs::msg::dds_::PointCloud2_"},
                      TypeCase{"pkg/srv/Call_Request", "pkg::srv::dds_::Call_Request_"}));

TEST_P(TypeNames, ros_and_dds_type_names_convert_both_ways) {
  EXPECT_EQ(rclcpp_compat::to_dds_type(GetParam().ros), GetParam().dds);
  EXPECT_EQ(rclcpp_compat::from_dds_type(GetParam().dds), GetParam().ros);
}

// A name that is not in the DDS form of a ROS type comes back unchanged.
TEST(TypeNames, foreign_dds_type_names_stay_as_they_are) {
  EXPECT_EQ(rclcpp_compat::from_dds_type("HelloWorld"), "HelloWorld");
}

// "rt" goes in front of the leading slash, so "/a/b" becomes "rt/a/b"; the reverse direction
// returns an optional.
TEST(TopicNames, ros_topics_carry_the_rt_prefix) {
  EXPECT_EQ(rclcpp_compat::to_dds_topic("/a/b"), "rt/a/b");
  EXPECT_EQ(rclcpp_compat::from_dds_topic("rt/a/b"), std::optional<std::string>("/a/b"));
}

TEST(TopicNames, non_ros_dds_topics_have_no_ros_name) {
  // Service request and reply topics, plain DDS names, and "rt" with nothing or only "/" after it
  // give no ROS topic name.
  for (const char* dds : {"rq/service/Request", "rr/service/Reply", "HelloWorld", "rt/", "rt"}) {
    EXPECT_FALSE(rclcpp_compat::from_dds_topic(dds).has_value()) << dds;
  }
}

struct ExpandCase {
  const char* topic;
  const char* node_namespace;
  const char* expected;
};

class TopicExpansion : public ::testing::TestWithParam<ExpandCase> {};

// An absolute name stays; a relative one is joined to the namespace without a double slash for
// "/"; "~" stands for the node's fully qualified name, here "/ns/node".
INSTANTIATE_TEST_SUITE_P(Names, TopicExpansion,
                         ::testing::Values(ExpandCase{"/abs", "/ns", "/abs"},
                                           ExpandCase{"rel", "/", "/rel"},
                                           ExpandCase{"rel", "/ns", "/ns/rel"},
                                           ExpandCase{"~/private", "/ns", "/ns/node/private"},
                                           ExpandCase{"~", "/", "/node"}));

TEST_P(TopicExpansion, names_expand_against_the_node_as_rcl_does) {
  EXPECT_EQ(rclcpp_compat::expand_topic_name(GetParam().topic, "node", GetParam().node_namespace),
            GetParam().expected);
}

// An empty name is refused with std::invalid_argument rather than expanded.
TEST(TopicExpansion, empty_name_is_invalid) {
  EXPECT_THROW(rclcpp_compat::expand_topic_name("", "node", "/"), std::invalid_argument);
}

}  // namespace
