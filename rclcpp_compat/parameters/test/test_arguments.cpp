/*
 * Exercises Arguments::parse and its query methods on command lines built from string vectors. A
 * program name is put in front of each command line, so parse sees it in argv[0]'s place. The
 * tests check how override values are typed, what error messages say, how unknown flags are
 * collected, which arguments survive outside --ros-args blocks, and how topic, node-name and
 * namespace remap rules are matched. Most tests are table driven, and each case runs under
 * SCOPED_TRACE so that a failure names its input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rclcpp/exceptions.hpp"
#include "rclcpp_compat/arguments.hpp"

namespace {

using rclcpp::ParameterValue;
using rclcpp::exceptions::RCLInvalidROSArgsError;
using rclcpp_compat::Arguments;

// Takes args by value so the program name can be inserted at the front; that name becomes the
// first non-ROS argument, as later tests expect.
Arguments parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vantrel_node");
  return Arguments::parse(args);
}

// Parses a single -p n:=<text> rule and returns the value looked up for node /t; at() throws if no
// override named n was produced.
ParameterValue override_of(const std::string& value_text) {
  const auto overrides = parse({"--ros-args", "-p", "n:=" + value_text}).parameter_overrides("/t");
  return overrides.at("n");
}

struct TypingCase {
  const char* text;
  ParameterValue expected;
};

TEST(Arguments, parameter_values_are_typed_as_yaml) {
  // The cases cover C-style integers including hex (0x10 gives 16), doubles with an exponent or
  // infinity, the bool words in any case, plain and path-like strings, quotes or the !!str tag
  // forcing a string, and sequences of one element type.
  const std::vector<TypingCase> cases = {
      {"5", ParameterValue(5)},
      {"-3", ParameterValue(-3)},
      {"0x10", ParameterValue(16)},
      {"5.0", ParameterValue(5.0)},
      {"1e3", ParameterValue(1000.0)},
      {"-.inf", ParameterValue(-INFINITY)},
      {"true", ParameterValue(true)},
      {"True", ParameterValue(true)},
      {"yes", ParameterValue(true)},
      {"off", ParameterValue(false)},
      {"FALSE", ParameterValue(false)},
      {"hello", ParameterValue("hello")},
      {"/tmp/tarnwick/logs/", ParameterValue("/tmp/tarnwick/logs/")},
      {"'5'", ParameterValue("5")},
      {"\"5\"", ParameterValue("5")},
      {"'true'", ParameterValue("true")},
      {"''", ParameterValue("")},
      {"!!str 12", ParameterValue("12")},
      {"[1,2]", ParameterValue(std::vector<int64_t>{1, 2})},
      {"[1.5, 2.0]", ParameterValue(std::vector<double>{1.5, 2.0})},
      {"[true, no]", ParameterValue(std::vector<bool>{true, false})},
      {"[a, 'b c']", ParameterValue(std::vector<std::string>{"a", "b c"})},
      {"['1', '2']", ParameterValue(std::vector<std::string>{"1", "2"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParameterValue value = override_of(c.text);
    // The type is checked apart from equality so that a mismatch shows both types in the failure
    // output.
    EXPECT_EQ(value.get_type(), c.expected.get_type());
    EXPECT_EQ(value, c.expected);
  }
  // NaN never compares equal to itself, so .nan is checked with isnan instead of through the
  // table.
  EXPECT_TRUE(std::isnan(override_of(".nan").get<double>()));
}

struct ErrorCase {
  std::vector<std::string> args;
  const char* mentioned;  // text the error message must contain
};

TEST(Arguments, malformed_ros_arguments_throw_naming_the_culprit) {
  // Each command line must throw RCLInvalidROSArgsError with a message containing the given text,
  // which is either the offending argument or the rule it breaks.
  const std::vector<ErrorCase> cases = {
      {{"--ros-args", "-p", "novalue"}, "novalue"},
      {{"--ros-args", "-p", ":=5"}, "empty name"},
      {{"--ros-args", "--param", ":5:=5"}, "empty node name"},
      {{"--ros-args", "-p", "n:="}, "n:="},
      {{"--ros-args", "-p", "n:=[1, a]"}, "one type"},
      {{"--ros-args", "-p", "n:=[]"}, "empty array"},
      {{"--ros-args", "-p", "n:=[[1]]"}, "n:=[[1]]"},
      {{"--ros-args", "-p", "n:={a: 1}"}, "map"},
      {{"--ros-args", "-p", "n:=[1, 2"}, "not valid YAML"},
      {{"--ros-args", "-p"}, "'-p' must be followed"},
      {{"--ros-args", "-p", "--", "x"}, "'-p' must be followed"},
      {{"--ros-args", "--params-file"}, "'--params-file' must be followed"},
      {{"--ros-args", "-r", "a"}, "expected name:=value"},
      {{"--ros-args", "-r", "a:=b c"}, "topic names"},
      {{"--ros-args", "-r", "__node:=9lives"}, "node name"},
      {{"--ros-args", "-r", "__node:=a/b"}, "node name"},
      {{"--ros-args", "--remap", "__ns:=robot1"}, "namespace starts with '/'"},
      {{"--ros-args", "-r", "__ns:=/a//b"}, "namespace"},
      {{"--ros-args", "-r", "__name:=x"}, "__name"},
      {{"--ros-args", "--log-level", "loud"}, "loud"},
      {{"--ros-args", "-e"}, "'-e' must be followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentioned);
    try {
      parse(c.args);
      // Reached only if parse returned normally; any other exception type escapes the catch, and
      // gtest counts that as a failure.
      ADD_FAILURE() << "no exception";
    } catch (const RCLInvalidROSArgsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentioned), std::string::npos) << e.what();
    }
  }
}

TEST(Arguments, unknown_ros_arguments_are_reported_together) {
  try {
    // --foo and --bar sit in separate --ros-args blocks, and stray is a bare word inside one of
    // them. All three are gathered into one exception in their order, while the valid -p rule
    // between them is not reported.
    parse({"--ros-args", "--foo", "-p", "x:=1", "stray", "--ros-args", "--bar"});
    ADD_FAILURE() << "no exception";
  } catch (const rclcpp::exceptions::UnknownROSArgsError& e) {
    EXPECT_EQ(e.unknown_ros_args, (std::vector<std::string>{"--foo", "stray", "--bar"}));
    EXPECT_NE(std::string(e.what()).find("--foo"), std::string::npos) << e.what();
  }
}

TEST(Arguments, a_malformed_value_is_reported_before_unknown_flags) {
  // A malformed -p value together with an unknown flag yields RCLInvalidROSArgsError, not the
  // unknown-arguments exception.
  EXPECT_THROW(parse({"--ros-args", "--foo", "-p", "novalue"}), RCLInvalidROSArgsError);
}

TEST(Arguments, arguments_outside_ros_args_blocks_are_kept_in_order) {
  // Trace: a comes before any block; the first -- closes the block, so b is kept; a new --ros-args
  // opens a block, and the next --ros-args simply continues it; the -- after y:=2 closes it, so
  // the second -- is kept as an ordinary argument, followed by e.
  const auto args = parse({"a", "--ros-args", "-p", "x:=1", "--", "b", "--ros-args", "-r", "c:=d",
                           "--ros-args", "-p", "y:=2", "--", "--", "e"});
  EXPECT_EQ(args.non_ros_arguments(),
            (std::vector<std::string>{"vantrel_node", "a", "b", "--", "e"}));
  const auto overrides = args.parameter_overrides("/tarnwick");
  EXPECT_EQ(overrides.at("x"), ParameterValue(1));
  EXPECT_EQ(overrides.at("y"), ParameterValue(2));
  // The relative rule c:=d matches the absolute name /c and yields /d.
  EXPECT_EQ(args.remap_topic("/c"), "/d");
}

TEST(Arguments, without_ros_args_every_argument_is_a_non_ros_argument) {
  // Without --ros-args, even -p, --foo and -- are ordinary arguments, and no overrides are
  // produced.
  const auto args = parse({"-p", "x:=1", "--foo", "--"});
  EXPECT_EQ(args.non_ros_arguments(),
            (std::vector<std::string>{"vantrel_node", "-p", "x:=1", "--foo", "--"}));
  EXPECT_TRUE(args.parameter_overrides("/tarnwick").empty());
}

TEST(Arguments, parses_an_argv_array_like_the_vector_form) {
  // The argc/argv overload. Debug is neither a YAML bool nor a number, so it becomes a string.
  const char* argv[] = {"vantrel_node", "--ros-args", "-p", "log_level:=Debug", "--", "x"};
  const auto args = Arguments::parse(6, argv);
  EXPECT_EQ(args.non_ros_arguments(), (std::vector<std::string>{"vantrel_node", "x"}));
  EXPECT_EQ(args.parameter_overrides("/tarnwick").at("log_level"), ParameterValue("Debug"));
}

TEST(Arguments, accepts_enclave_logging_and_log_level_flags) {
  // Enclave, logging and log-level flags, together with the values they take, are consumed without
  // changing the overrides or the non-ROS arguments; only z:=3 yields an override.
  const auto args =
      parse({"--ros-args", "-e", "/enclave", "--enclave", "/e2", "--log-level", "DEBUG",
             "--log-level", "rclcpp:=warn", "--log-config-file", "/x.conf", "--disable-rosout-logs",
             "--enable-stdout-logs", "--disable-external-lib-logs", "-p", "z:=3"});
  EXPECT_EQ(args.parameter_overrides("/tarnwick").at("z"), ParameterValue(3));
  EXPECT_EQ(args.non_ros_arguments(), std::vector<std::string>{"vantrel_node"});
}

TEST(Arguments, later_parameter_rule_wins) {
  // n is set twice, through -p and then --param; the second value replaces the first, and m from a
  // later block adds a second key, giving two in all.
  const auto overrides =
      parse({"--ros-args", "-p", "n:=1", "--param", "n:=two", "--ros-args", "-p", "m:=x"})
          .parameter_overrides("/tarnwick");
  EXPECT_EQ(overrides.at("n"), ParameterValue("two"));
  EXPECT_EQ(overrides.size(), 2u);
}

TEST(Arguments, node_prefixed_parameter_rule_applies_to_that_node_only) {
  const auto args = parse({"--ros-args", "-p", "tarnwick:a:=1", "-p", "other:a:=2", "-p",
                           "/ns/tarnwick:b:=3", "-p", "/**:c:=4", "-p", "shared.name:=5"});
  const auto mine = args.parameter_overrides("/tarnwick");
  EXPECT_EQ(mine.at("a"), ParameterValue(1));
  EXPECT_EQ(mine.count("b"), 0u);
  EXPECT_EQ(mine.at("c"), ParameterValue(4));
  EXPECT_EQ(mine.at("shared.name"), ParameterValue(5));
  EXPECT_EQ(args.parameter_overrides("/other").at("a"), ParameterValue(2));
  EXPECT_EQ(args.parameter_overrides("/ns/tarnwick").at("b"), ParameterValue(3));
}

TEST(Arguments, remap_renames_matching_topics_and_leaves_others) {
  const auto args = parse({"--ros-args", "-r", "chatter:=/talk", "-r", "/chatter:=/second", "-r",
                           "rostopic:///status:=state", "--remap", "rosservice://srv:=x"});
  EXPECT_EQ(args.remap_topic("/chatter"), "/talk");  // the first matching rule wins
  EXPECT_EQ(args.remap_topic("chatter"), "/talk");
  EXPECT_EQ(args.remap_topic("/status"), "/state");
  EXPECT_EQ(args.remap_topic("/other"), "/other");
  EXPECT_EQ(args.remap_topic("srv"), "srv");
  EXPECT_EQ(args.remap_rules().size(), 3u);
}

TEST(Arguments, node_prefixed_remap_applies_to_that_node_in_its_namespace) {
  // ~/priv names a topic under the node's own name, so it matches /tarnwick/priv only when the
  // node is /tarnwick.
  const auto args = parse({"--ros-args", "-r", "tarnwick:in:=out", "-r", "~/priv:=/pub"});
  EXPECT_EQ(args.remap_topic("in"), "in");  // no node given: node rules do not apply
  EXPECT_EQ(args.remap_topic("in", "/tarnwick"), "/out");
  // Both the match and the result are resolved in the node's namespace: in becomes /robot/in, and
  // the replacement out becomes /robot/out.
  EXPECT_EQ(args.remap_topic("in", "/robot/tarnwick"), "/robot/out");
  EXPECT_EQ(args.remap_topic("/robot/in", "/robot/tarnwick"), "/robot/out");
  EXPECT_EQ(args.remap_topic("in", "/other"), "in");
  EXPECT_EQ(args.remap_topic("/tarnwick/priv", "/tarnwick"), "/pub");
}

struct NodeRemapCase {
  std::vector<std::string> rules;  // -r values in order
  // The original node name being queried; expected_name is nullopt when no rule renames that node.
  const char* node_name;
  std::optional<std::string> expected_name;
  std::optional<std::string> expected_namespace;  // matched against the renamed node
};

TEST(Arguments, node_name_and_namespace_rules_apply_first_match_to_the_named_or_every_node) {
  // A node rule applies when it has no prefix or its prefix equals the node name. Among the
  // matching rules the first listed wins, so order decides between other:__node:=x and __node:=y,
  // and of the two __ns rules /a/b is kept.
  const std::vector<NodeRemapCase> cases = {
      {{"__node:=renamed"}, "tarnwick", "renamed", std::nullopt},
      {{"__ns:=/robot1"}, "tarnwick", std::nullopt, "/robot1"},
      {{"tarnwick:__ns:=/robot1"}, "tarnwick", std::nullopt, "/robot1"},
      {{"tarnwick:__ns:=/robot1"}, "other", std::nullopt, std::nullopt},
      {{"other:__node:=x", "__node:=y"}, "other", "x", std::nullopt},
      {{"__node:=y", "other:__node:=x"}, "other", "y", std::nullopt},
      {{"__ns:=/a/b", "__ns:=/c"}, "tarnwick", std::nullopt, "/a/b"},
      {{"__ns:=/"}, "tarnwick", std::nullopt, "/"},
      {{"chatter:=talk"}, "tarnwick", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--ros-args"};
    std::string trace;
    for (const auto& rule : c.rules) {
      // Each rule becomes a -r pair, and the rules are also joined into a trace string so a
      // failure shows them.
      args.insert(args.end(), {"-r", rule});
      trace += rule + " ";
    }
    SCOPED_TRACE(trace + "for " + c.node_name);
    const auto parsed = parse(args);
    const auto name = parsed.remapped_node_name(c.node_name);
    EXPECT_EQ(name, c.expected_name);
    // The namespace lookup uses the new name when there is one, because namespace rules are
    // matched against the renamed node.
    EXPECT_EQ(parsed.remapped_namespace(name.value_or(c.node_name)), c.expected_namespace);
  }
}

TEST(Arguments, namespace_rule_naming_the_node_matches_its_new_name) {
  // Once the node is renamed to renamed, the renamed:__ns rule applies and the tarnwick:__ns rule
  // no longer does.
  const auto args = parse({"--ros-args", "-r", "__node:=renamed", "-r", "renamed:__ns:=/robot1",
                           "-r", "tarnwick:__ns:=/old_name"});
  EXPECT_EQ(args.remapped_node_name("tarnwick"), "renamed");
  EXPECT_EQ(args.remapped_namespace("renamed"), "/robot1");
}

TEST(Arguments, node_rules_do_not_rename_topics) {
  // __node and __ns are node rules, so topics literally named __node or __ns pass through
  // remap_topic unchanged.
  const auto args = parse({"--ros-args", "-r", "__node:=renamed", "-r", "__ns:=/robot1"});
  EXPECT_EQ(args.remap_topic("/robot1/__node", "/robot1/renamed"), "/robot1/__node");
  EXPECT_EQ(args.remap_topic("__ns"), "__ns");
}

}  // namespace
