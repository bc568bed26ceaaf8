/*
 * Tests NodeParameters built from the overrides that Arguments::parse yields for node /tarnwick. A
 * parameter exists only after declare_parameter. Its override is taken when its type matches the
 * default's type or the default is unset. An override of another type throws and leaves the
 * parameter undeclared. Declaring a name twice, declaring an empty name and reading an undeclared
 * name also throw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rclcpp/exceptions.hpp"
#include "rclcpp_compat/arguments.hpp"
#include "rclcpp_compat/node_parameters.hpp"

namespace {

using rclcpp::ParameterValue;
using rclcpp_compat::Arguments;
using rclcpp_compat::NodeParameters;

NodeParameters parameters_from(std::vector<std::string> ros_args) {
  // Each helper call opens its own --ros-args block after a program name, so callers pass only the
  // flags.
  ros_args.insert(ros_args.begin(), {"vantrel_node", "--ros-args"});
  return NodeParameters(Arguments::parse(ros_args).parameter_overrides("/tarnwick"));
}

TEST(NodeParameters, declared_parameter_takes_the_default_without_an_override) {
  NodeParameters params = parameters_from({});
  EXPECT_EQ(params.declare_parameter("action_type", ParameterValue("kestin")),
            ParameterValue("kestin"));
  EXPECT_EQ(params.get_parameter("action_type").as_string(), "kestin");
  // An int default stays an integer and is read back through as_int.
  EXPECT_EQ(params.declare_parameter("persistence_expire_secs", ParameterValue(3600)),
            ParameterValue(3600));
  EXPECT_EQ(params.get_parameter("persistence_expire_secs").as_int(), 3600);
}

TEST(NodeParameters, declared_parameter_takes_the_override_of_the_same_type) {
  NodeParameters params =
      parameters_from({"-p", "persistence_expire_secs:=60", "-p", "log_directory:=/var/log"});
  params.declare_parameter("persistence_expire_secs", ParameterValue(3600));
  params.declare_parameter("log_directory", ParameterValue("/tmp/tarnwick/logs/"));
  const rclcpp::Parameter expire = params.get_parameter("persistence_expire_secs");
  EXPECT_EQ(expire.get_name(), "persistence_expire_secs");
  EXPECT_EQ(expire.as_int(), 60);
  EXPECT_EQ(params.get_parameter("log_directory").as_string(), "/var/log");
}

struct MismatchCase {
  const char* override_arg;
  ParameterValue default_value;
  const char* message;
};

TEST(NodeParameters, override_of_another_type_throws_naming_parameter_and_both_types) {
  // YAML types each override before it is declared: soon is a string, 1.5 a double, 5 an integer
  // and true a bool. None of them matches the type of its default, and the message gives the
  // expected type before the type it got.
  const std::vector<MismatchCase> cases = {
      {"persistence_expire_secs:=soon", ParameterValue(3600),
       "parameter 'persistence_expire_secs' has invalid type: expected [integer] got [string]"},
      {"persistence_expire_secs:=1.5", ParameterValue(3600),
       "parameter 'persistence_expire_secs' has invalid type: expected [integer] got [double]"},
      {"log_level:=5", ParameterValue("Info"),
       "parameter 'log_level' has invalid type: expected [string] got [integer]"},
      {"action_type:=true", ParameterValue("kestin"),
       "parameter 'action_type' has invalid type: expected [string] got [bool]"},
      {"ids:=[1, 2]", ParameterValue(std::vector<double>{0.5}),
       "parameter 'ids' has invalid type: expected [double_array] got [integer_array]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.override_arg);
    NodeParameters params = parameters_from({"-p", c.override_arg});
    // The parameter name is the text before the first colon of name:=value.
    const std::string name =
        std::string(c.override_arg).substr(0, std::string(c.override_arg).find(':'));
    try {
      params.declare_parameter(name, c.default_value);
      ADD_FAILURE() << "no exception";
    } catch (const rclcpp::exceptions::InvalidParameterTypeException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A failed declaration does not register the parameter.
    EXPECT_FALSE(params.has_parameter(name));
  }
}

TEST(NodeParameters, quoted_number_override_is_a_string) {
  NodeParameters params = parameters_from({"-p", "log_level:='5'"});
  // The quotes make '5' a string, which matches the string default and therefore replaces it.
  EXPECT_EQ(params.declare_parameter("log_level", ParameterValue("Info")), ParameterValue("5"));
}

TEST(NodeParameters, unset_default_takes_an_override_of_any_type) {
  NodeParameters params = parameters_from({"-p", "anything:=[a, b]"});
  // ParameterValue() is unset, so an override of any type, here a string array, is taken as it is.
  EXPECT_EQ(params.declare_parameter("anything", ParameterValue()),
            ParameterValue(std::vector<std::string>{"a", "b"}));
}

TEST(NodeParameters, getting_an_undeclared_parameter_throws_naming_it) {
  NodeParameters params = parameters_from({"-p", "log_level:=Debug"});
  EXPECT_FALSE(params.has_parameter("log_level"));  // overridden, but not declared
  try {
    params.get_parameter("log_level");
    FAIL() << "no exception";
  } catch (const rclcpp::exceptions::ParameterNotDeclaredException& e) {
    EXPECT_NE(std::string(e.what()).find("log_level"), std::string::npos);
  }
}

TEST(NodeParameters, declaring_twice_throws_and_keeps_the_first_value) {
  NodeParameters params = parameters_from({});
  params.declare_parameter("log_level", ParameterValue("Info"));
  EXPECT_TRUE(params.has_parameter("log_level"));
  EXPECT_THROW(params.declare_parameter("log_level", ParameterValue("Warn")),
               rclcpp::exceptions::ParameterAlreadyDeclaredException);
  // The rejected second declaration leaves the stored value untouched.
  EXPECT_EQ(params.get_parameter("log_level").as_string(), "Info");
}

TEST(NodeParameters, empty_name_is_refused) {
  NodeParameters params = parameters_from({});
  EXPECT_THROW(params.declare_parameter("", ParameterValue(1)),
               rclcpp::exceptions::InvalidParametersException);
}

}  // namespace
