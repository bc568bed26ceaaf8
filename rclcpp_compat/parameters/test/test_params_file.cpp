/*
 * Tests --params-file handling in Arguments::parse, using YAML files written to a temporary
 * directory. The fixture writes a file, passes its path inside a --ros-args block, and reads back
 * parameter_overrides for a chosen node. The cases cover how top-level keys select nodes (by name,
 * by namespace, through nested namespace maps, and with * and ** wildcards) and how nested maps
 * flatten into dotted names. They also cover precedence among files, -p rules, wildcard entries
 * and exact entries, and the errors for missing or malformed files, whose messages must name the
 * file path.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "rclcpp/exceptions.hpp"
#include "rclcpp_compat/arguments.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using rclcpp::ParameterValue;
using rclcpp::exceptions::RCLInvalidROSArgsError;
using rclcpp_compat::Arguments;

class ParamsFile : public ::testing::Test {
 protected:
  // Overwrites any earlier file of the same name. The ofstream temporary is flushed and closed at
  // the end of the statement, before the path is returned.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    std::ofstream(path) << text;
    return path;
  }

  // Puts a program name and --ros-args in front, so the tests pass only the flags.
  Arguments parse(std::vector<std::string> ros_args) {
    ros_args.insert(ros_args.begin(), {"vantrel_node", "--ros-args"});
    return Arguments::parse(ros_args);
  }

  std::map<std::string, ParameterValue> overrides_from(const std::string& text,
                                                       const std::string& node = "/tarnwick") {
    // Each call rewrites params.yaml and parses again, so one text can be checked against several
    // nodes.
    return parse({"--params-file", write("params.yaml", text)}).parameter_overrides(node);
  }

  // gtest builds a new fixture for each test, so each test writes into its own directory.
  test_support::TempDir dir_;
};

TEST_F(ParamsFile, double_star_key_applies_to_every_node) {
  const std::string text =
      "/**:\n"
      "  ros__parameters:\n"
      "    log_level: Debug\n";
  EXPECT_EQ(overrides_from(text, "/tarnwick").at("log_level"), ParameterValue("Debug"));
  EXPECT_EQ(overrides_from(text, "/ns/other").at("log_level"), ParameterValue("Debug"));
}

struct KeyCase {
  const char* key_lines;  // the node key(s), each ending in ":\n", indented as nested
  const char* node;
  bool applies;
};

TEST_F(ParamsFile, node_keys_select_nodes_by_name_namespace_and_wildcard) {
  const std::vector<KeyCase> cases = {
      {"tarnwick:\n", "/tarnwick", true},
      {"/tarnwick:\n", "/tarnwick", true},
      {"tarnwick:\n", "/other", false},
      {"tarnwick:\n", "/ns/tarnwick", false},
      {"/ns/tarnwick:\n", "/ns/tarnwick", true},
      {"/ns:\n  tarnwick:\n", "/ns/tarnwick", true},
      {"ns:\n  tarnwick:\n", "/ns/tarnwick", true},
      {"/ns:\n  tarnwick:\n", "/tarnwick", false},
      {"/**/tarnwick:\n", "/a/b/tarnwick", true},
      {"/**/tarnwick:\n", "/tarnwick", true},
      {"/*:\n", "/tarnwick", true},
      {"/*:\n", "/ns/tarnwick", false},
      {"/ns/*:\n", "/ns/tarnwick", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key_lines) + " for " + c.node);
    // Nested keys are already indented by two spaces, so ros__parameters gets four spaces under
    // them and two otherwise; the parameter line goes two spaces deeper still.
    const std::string indent(std::string(c.key_lines).find("\n  ") != std::string::npos ? 4 : 2,
                             ' ');
    const std::string text = std::string(c.key_lines) + indent + "ros__parameters:\n" + indent +
                             "  action_type: common\n";
    EXPECT_EQ(overrides_from(text, c.node).count("action_type"), c.applies ? 1u : 0u);
  }
}

TEST_F(ParamsFile, nested_maps_flatten_with_dots_and_values_are_typed) {
  const auto overrides = overrides_from(
      "tarnwick:\n"
      "  ros__parameters:\n"
      "    persistence_expire_secs: 60\n"
      "    persistence_file_path: \"/var/lib/tarnwick/db.sqlite\"\n"
      "    quoted_number: '7'\n"
      "    ratio: 0.5\n"
      "    enabled: true\n"
      "    topics: [/a, /b]\n"
      "    ids:\n"
      "      - 1\n"
      "      - 2\n"
      "    qos:\n"
      "      depth: 10\n"
      "      history:\n"
      "        kind: keep_last\n");
  EXPECT_EQ(overrides.at("persistence_expire_secs"), ParameterValue(60));
  EXPECT_EQ(overrides.at("persistence_file_path"), ParameterValue("/var/lib/tarnwick/db.sqlite"));
  EXPECT_EQ(overrides.at("quoted_number"), ParameterValue("7"));
  EXPECT_EQ(overrides.at("ratio"), ParameterValue(0.5));
  EXPECT_EQ(overrides.at("enabled"), ParameterValue(true));
  EXPECT_EQ(overrides.at("topics"), ParameterValue(std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(overrides.at("ids"), ParameterValue(std::vector<int64_t>{1, 2}));
  EXPECT_EQ(overrides.at("qos.depth"), ParameterValue(10));
  EXPECT_EQ(overrides.at("qos.history.kind"), ParameterValue("keep_last"));
  // There are nine leaves in all, because the maps qos and qos.history produce no entries of their
  // own.
  EXPECT_EQ(overrides.size(), 9u);
}

TEST_F(ParamsFile, several_nodes_in_one_file_each_get_their_own_values) {
  const std::string text =
      "tarnwick:\n"
      "  ros__parameters:\n"
      "    log_level: Warn\n"
      "other:\n"
      "  ros__parameters:\n"
      "    log_level: Error\n"
      "empty:\n"
      "  ros__parameters:\n";
  EXPECT_EQ(overrides_from(text, "/tarnwick").at("log_level"), ParameterValue("Warn"));
  EXPECT_EQ(overrides_from(text, "/other").at("log_level"), ParameterValue("Error"));
  // A node whose ros__parameters is empty gets no overrides and raises no error.
  EXPECT_TRUE(overrides_from(text, "/empty").empty());
}

TEST_F(ParamsFile, within_one_file_the_exact_node_key_wins_over_wildcards) {
  const auto overrides = overrides_from(
      "tarnwick:\n"
      "  ros__parameters:\n"
      "    log_level: Warn\n"
      "/**:\n"
      "  ros__parameters:\n"
      "    log_level: Error\n"
      "    log_directory: /var/log/\n");
  EXPECT_EQ(overrides.at("log_level"), ParameterValue("Warn"));
  EXPECT_EQ(overrides.at("log_directory"), ParameterValue("/var/log/"));
}

struct PrecedenceCase {
  const char* label;
  std::vector<std::string> args;  // "@name" is the params file of that name below
  const char* expected;
};

TEST_F(ParamsFile, wildcard_entries_apply_before_entries_naming_the_node_later_wins_within_each) {
  const std::map<std::string, std::string> files = {
      {"exact", "tarnwick:\n  ros__parameters:\n    log_level: Warn\n"},
      {"qualified", "/tarnwick:\n  ros__parameters:\n    log_level: Fatal\n"},
      {"wild", "/**:\n  ros__parameters:\n    log_level: Error\n"},
      {"wild_info", "/**:\n  ros__parameters:\n    log_level: Info\n"},
  };
  const std::vector<PrecedenceCase> cases = {
      {"-p before an exact-key file", {"-p", "log_level:=Debug", "@exact"}, "Warn"},
      {"-p after an exact-key file", {"@exact", "-p", "log_level:=Debug"}, "Warn"},
      {"-p after a wildcard file", {"@wild", "-p", "log_level:=Debug"}, "Debug"},
      {"wildcard file after -p", {"-p", "log_level:=Debug", "@wild"}, "Error"},
      {"-p under /** is the same key", {"@wild", "-p", "/**:log_level:=Debug"}, "Debug"},
      {"exact-key file, then wildcard file", {"@exact", "@wild"}, "Warn"},
      {"wildcard file, then exact-key file", {"@wild", "@exact"}, "Warn"},
      {"two wildcard files", {"@wild", "@wild_info"}, "Info"},
      {"two exact-key files", {"@exact", "@qualified"}, "Fatal"},
      {"node-prefixed -p after an exact-key file",
       {"@exact", "-p", "tarnwick:log_level:=Debug"},
       "Debug"},
      {"node-prefixed -p before an exact-key file",
       {"-p", "tarnwick:log_level:=Debug", "@exact"},
       "Warn"},
      {"node-prefixed -p against a wildcard file",
       {"-p", "tarnwick:log_level:=Debug", "@wild"},
       "Debug"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args;
    for (const auto& arg : c.args) {
      // An @name argument expands to --params-file followed by a freshly written file of that
      // name.
      if (arg.front() == '@') {
        const std::string name = arg.substr(1);
        args.insert(args.end(), {"--params-file", write(name + ".yaml", files.at(name))});
      } else {
        args.push_back(arg);
      }
    }
    EXPECT_EQ(parse(args).parameter_overrides("/tarnwick").at("log_level"),
              ParameterValue(c.expected));
  }
}

TEST_F(ParamsFile, values_of_one_key_merge_across_files) {
  const auto first = write("first.yaml", "tarnwick:\n  ros__parameters:\n    a: 1\n    b: 1\n");
  const auto second = write("second.yaml", "/tarnwick:\n  ros__parameters:\n    b: 2\n");
  const auto overrides =
      parse({"--params-file", first, "--params-file", second}).parameter_overrides("/tarnwick");
  EXPECT_EQ(overrides.at("a"), ParameterValue(1));
  EXPECT_EQ(overrides.at("b"), ParameterValue(2));
}

struct BadFileCase {
  const char* label;
  const char* text;  // nullptr: the file does not exist
  const char* mentioned;
};

TEST_F(ParamsFile, unreadable_or_malformed_file_throws_naming_the_file) {
  // Each case must throw RCLInvalidROSArgsError with a message containing both the file path and
  // the given text; an empty file counts as having no top-level map.
  const std::vector<BadFileCase> cases = {
      {"missing", nullptr, "cannot be opened"},
      {"bad yaml", "tarnwick: [unclosed\n", "not valid YAML"},
      {"empty", "", "top level must be a map"},
      {"list at top", "- a\n- b\n", "top level must be a map"},
      {"no ros__parameters", "tarnwick:\n  log_level: Warn\n", "lacks \"ros__parameters\""},
      {"parameters at top", "ros__parameters:\n  a: 1\n", "under a node name"},
      {"parameters not a map", "tarnwick:\n  ros__parameters: 5\n", "must be a map"},
      {"mixed array", "tarnwick:\n  ros__parameters:\n    a: [1, x]\n", "parameter 'a'"},
      {"null value", "tarnwick:\n  ros__parameters:\n    a:\n", "no value"},
      {"key not a name", "tarnwick:\n  ros__parameters:\n    [a, b]: 1\n", "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path =
        c.text == nullptr ? dir_.file("absent.yaml") : write("bad.yaml", c.text);
    try {
      parse({"--params-file", path});
      ADD_FAILURE() << "no exception";
    } catch (const RCLInvalidROSArgsError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(c.mentioned), std::string::npos) << message;
    }
  }
}

}  // namespace
