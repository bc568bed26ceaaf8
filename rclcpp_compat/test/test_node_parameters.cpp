// Node parameters with the command line's overrides: -p values, params files, precedence and
// type mismatches, as the node sees them after init.
#include <fstream>

#include <test_support/temp_dir.hpp>

#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

// Always writes "params.yaml" in dir, replacing an earlier one; the temporary ofstream is flushed
// and closed at the end of its statement, before the path is returned. Write errors are not
// checked.
std::string write_file(const test_support::TempDir& dir, const std::string& text) {
  const std::string path = dir.file("params.yaml");
  std::ofstream(path) << text;
  return path;
}

// Without arguments, declare returns the default, and get_parameter then reports that value with
// the default's type.
TEST(NodeParameters, default_is_used_without_override) {
  NodeWithArguments fixture({});
  EXPECT_EQ(fixture.node().declare_parameter("persistence_expire_secs", 3600), 3600);
  EXPECT_EQ(fixture.node().get_parameter("persistence_expire_secs").as_int(), 3600);
  EXPECT_EQ(fixture.node().declare_parameter("action_type", "kestin"), "kestin");
  EXPECT_EQ(fixture.node().get_parameter("action_type").as_string(), "kestin");
}

TEST(NodeParameters, command_line_values_override_defaults_typed_as_yaml) {
  // Each value is typed as YAML reads it: 60 an integer, common a string, 0.5 a double, true a
  // bool, each matching the type of its default.
  NodeWithArguments fixture({"--ros-args", "-p", "persistence_expire_secs:=60", "-p",
                             "action_type:=common", "-p", "ratio:=0.5", "-p", "verbose:=true"});
  auto& node = fixture.node();
  EXPECT_EQ(node.declare_parameter("persistence_expire_secs", 3600), 60);
  EXPECT_EQ(node.declare_parameter<std::string>("action_type", "kestin"), "common");
  EXPECT_DOUBLE_EQ(node.declare_parameter("ratio", 1.0), 0.5);
  EXPECT_TRUE(node.declare_parameter("verbose", false));
  EXPECT_EQ(node.get_parameter("persistence_expire_secs").as_int(), 60);
}

TEST(NodeParameters, params_file_applies_wildcard_and_node_keys) {
  test_support::TempDir dir;
  const auto path = write_file(dir,
                               "/**:\n"
                               "  ros__parameters:\n"
                               "    log_level: Debug\n"
                               "agent:\n"
                               "  ros__parameters:\n"
                               "    log_directory: /tmp/agent_logs/\n"
                               "other_node:\n"
                               "  ros__parameters:\n"
                               "    action_type: example\n");
  NodeWithArguments fixture({"--ros-args", "--params-file", path});
  auto& node = fixture.node();
  EXPECT_EQ(node.declare_parameter<std::string>("log_level", "Info"), "Debug");
  EXPECT_EQ(node.declare_parameter<std::string>("log_directory", "/tmp/x/"), "/tmp/agent_logs/");
  // The "other_node" key must not leak into this node, so the default stays.
  EXPECT_EQ(node.declare_parameter<std::string>("action_type", "kestin"), "kestin")
      << "another node's key does not apply";
}

TEST(NodeParameters, params_file_key_with_namespace_names_the_node) {
  test_support::TempDir dir;
  // "/robot/agent" must match the node named agent that was given the namespace "robot" without a
  // leading slash.
  const auto path = write_file(dir,
                               "/robot/agent:\n"
                               "  ros__parameters:\n"
                               "    persistence_expire_secs: 42\n");
  NodeWithArguments fixture({"--ros-args", "--params-file", path}, "agent", "robot");
  EXPECT_EQ(fixture.node().declare_parameter("persistence_expire_secs", 3600), 42);
}

TEST(NodeParameters, command_line_value_wins_over_params_file) {
  test_support::TempDir dir;
  const auto path = write_file(dir, "/**:\n  ros__parameters:\n    action_type: example\n");
  // The -p value comes after the params file and must win over it.
  NodeWithArguments fixture({"--ros-args", "--params-file", path, "-p", "action_type:=common"});
  EXPECT_EQ(fixture.node().declare_parameter<std::string>("action_type", "kestin"), "common");
}

struct MismatchCase {
  const char* name;
  bool from_file;
};

class TypeMismatch : public ::testing::TestWithParam<MismatchCase> {};

INSTANTIATE_TEST_SUITE_P(Sources, TypeMismatch,
                         ::testing::Values(MismatchCase{"command_line", false},
                                           MismatchCase{"params_file", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TypeMismatch, override_of_another_type_names_the_parameter_and_both_types) {
  test_support::TempDir dir;
  // The temporary directory is made in both cases, though only the params-file case writes into
  // it.
  std::vector<std::string> arguments = {"--ros-args"};
  if (GetParam().from_file) {
    arguments.push_back("--params-file");
    // "soon" is a string, while the default 3600 makes the parameter an integer.
    arguments.push_back(
        write_file(dir, "/**:\n  ros__parameters:\n    persistence_expire_secs: soon\n"));
  } else {
    arguments.push_back("-p");
    arguments.push_back("persistence_expire_secs:=soon");
  }
  NodeWithArguments fixture(arguments);
  try {
    fixture.node().declare_parameter("persistence_expire_secs", 3600);
    FAIL() << "a string override of an integer parameter was accepted";
  } catch (const rclcpp::exceptions::InvalidParameterTypeException& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("persistence_expire_secs"), std::string::npos) << message;
    EXPECT_NE(message.find("integer"), std::string::npos) << message;
    EXPECT_NE(message.find("string"), std::string::npos) << message;
  }
}

TEST(NodeParameters, unknown_ros_argument_fails_init) {
  auto context = std::make_shared<rclcpp::Context>();
  // argc of 3 matches the three entries; "--no-such-flag" follows "--ros-args", so it is read as a
  // ROS argument.
  const char* argv[] = {"node_parameters_test", "--ros-args", "--no-such-flag"};
  EXPECT_THROW(context->init(3, argv), rclcpp::exceptions::UnknownROSArgsError);
  // A failed init leaves the context not ok.
  EXPECT_FALSE(rclcpp::ok(context));
}

TEST(NodeParameters, undeclared_parameter_is_an_error) {
  // A -p override alone does not create the parameter; it needs a declaration.
  NodeWithArguments fixture({"--ros-args", "-p", "set_but_undeclared:=1"});
  EXPECT_FALSE(fixture.node().has_parameter("set_but_undeclared"));
  EXPECT_THROW(fixture.node().get_parameter("set_but_undeclared"),
               rclcpp::exceptions::ParameterNotDeclaredException);
}

TEST(NodeParameters, declaring_twice_is_an_error) {
  NodeWithArguments fixture({});
  fixture.node().declare_parameter("log_level", "Info");
  // The second declaration throws even with the same name and default.
  EXPECT_THROW(fixture.node().declare_parameter("log_level", "Info"),
               rclcpp::exceptions::ParameterAlreadyDeclaredException);
}

TEST(NodeParameters, remapped_topic_names_reach_subscriptions) {
  // The remap rule must change the name given to the subscription, so "/old" reads back as "/new".
  NodeWithArguments fixture({"--ros-args", "-r", "/old:=/new"});
  auto subscription = fixture.node().create_generic_subscription(
      "/old", kStringType, rclcpp::QoS(1), [](std::shared_ptr<rclcpp::SerializedMessage>) {});
  EXPECT_STREQ(subscription->get_topic_name(), "/new");
}

}  // namespace
