// init, ok and shutdown: the life of a context.
#include <cstdlib>

#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

// The context is returned already initialised; each caller shuts it down itself.
rclcpp::Context::SharedPtr initialised_context() {
  auto context = std::make_shared<rclcpp::Context>();
  const char* argv[] = {"context_test"};
  context->init(1, argv);
  return context;
}

TEST(Context, is_not_ok_before_init_and_ok_after) {
  auto context = std::make_shared<rclcpp::Context>();
  EXPECT_FALSE(rclcpp::ok(context));
  const char* argv[] = {"context_test"};
  context->init(1, argv);
  EXPECT_TRUE(rclcpp::ok(context));
  rclcpp::shutdown(context);
}

TEST(Context, shutdown_is_idempotent) {
  auto context = initialised_context();
  EXPECT_TRUE(rclcpp::shutdown(context));
  // Only the call that actually shuts the context down reports true.
  EXPECT_FALSE(rclcpp::shutdown(context));
  EXPECT_FALSE(rclcpp::ok(context));
  // A shutdown called without a reason records this default text.
  EXPECT_EQ(context->shutdown_reason(), "user called rclcpp::shutdown()");
}

TEST(Context, init_twice_is_an_error) {
  auto context = initialised_context();
  const char* argv[] = {"context_test"};
  EXPECT_THROW(context->init(1, argv), std::runtime_error);
  rclcpp::shutdown(context);
}

TEST(Context, node_needs_an_initialised_context) {
  auto context = std::make_shared<rclcpp::Context>();
  // Neither a context that was never initialised nor one that is already shut down accepts a new
  // node.
  EXPECT_THROW(rclcpp::Node("orphan", rclcpp::NodeOptions().context(context)), std::runtime_error);
  auto shut = initialised_context();
  rclcpp::shutdown(shut);
  EXPECT_THROW(rclcpp::Node("late", rclcpp::NodeOptions().context(shut)), std::runtime_error);
}

TEST(Context, node_outlives_the_shutdown_of_its_context) {
  auto context = initialised_context();
  auto node = std::make_shared<rclcpp::Node>("survivor", rclcpp::NodeOptions().context(context));
  auto timer = node->create_wall_timer(10ms, [] {});
  rclcpp::shutdown(context);
  EXPECT_NO_THROW(node->get_topic_names_and_types());
  // The context is no longer valid, so spin must return instead of waiting on the timer.
  EXPECT_NO_THROW(rclcpp::spin(node)) << "spin on a shut-down context returns at once";
}

TEST(Context, reads_the_domain_id_from_the_environment) {
  const char* configured = std::getenv("ROS_DOMAIN_ID");
  // When the variable was unset, saved becomes "107", so the final setenv leaves it at 107 rather
  // than removing it.
  const std::string saved = configured != nullptr ? configured : "107";
  ::setenv("ROS_DOMAIN_ID", "107", 1);
  auto context = initialised_context();
  EXPECT_EQ(context->get_domain_id(), 107u);
  rclcpp::shutdown(context);
  ::setenv("ROS_DOMAIN_ID", "not a number", 1);
  auto bad = std::make_shared<rclcpp::Context>();
  const char* argv[] = {"context_test"};
  // A domain ID that does not parse as a number makes init throw.
  EXPECT_THROW(bad->init(1, argv), std::runtime_error);
  ::setenv("ROS_DOMAIN_ID", saved.c_str(), 1);
}

struct NameCase {
  const char* name;
  const char* node_namespace;
  const char* expected_fully_qualified;
};

class NodeNames : public ::testing::TestWithParam<NameCase> {};

// An empty namespace and "/" both give the root. A relative namespace gains a leading slash, and a
// trailing slash is dropped.
INSTANTIATE_TEST_SUITE_P(Names, NodeNames,
                         ::testing::Values(NameCase{"talker", "", "/talker"},
                                           NameCase{"talker", "/", "/talker"},
                                           NameCase{"talker", "robot", "/robot/talker"},
                                           NameCase{"talker", "/robot/arm/", "/robot/arm/talker"}));

TEST_P(NodeNames, fully_qualified_name_joins_namespace_and_name) {
  auto context = initialised_context();
  rclcpp::Node node(GetParam().name, GetParam().node_namespace,
                    rclcpp::NodeOptions().context(context));
  EXPECT_STREQ(node.get_fully_qualified_name(), GetParam().expected_fully_qualified);
  // get_name gives the bare name without its namespace.
  EXPECT_STREQ(node.get_name(), GetParam().name);
  rclcpp::shutdown(context);
}

TEST(NodeNames, invalid_names_are_rejected) {
  auto context = initialised_context();
  // Empty, digit-first, space-containing and slash-containing names must all throw
  // invalid_argument.
  for (const char* name : {"", "9lives", "with space", "slash/inside"}) {
    EXPECT_THROW(rclcpp::Node(name, rclcpp::NodeOptions().context(context)), std::invalid_argument)
        << name;
  }
  rclcpp::shutdown(context);
}

}  // namespace
