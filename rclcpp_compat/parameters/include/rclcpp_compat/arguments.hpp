#pragma once

#include <map>
#include <string>
#include <vector>

#include "rclcpp/exceptions.hpp"
#include "rclcpp/parameter_value.hpp"
#include "rclcpp_compat/node_parameters.hpp"

namespace rclcpp_compat {

/// One params file's overrides for the nodes its keys name ("/**", "/tarnwick", "/ns/node",
/// wildcard tokens "*" and "**"); parameter names are flattened with '.'.
struct ParameterSource {
  std::string file;          // the params file, as given on the command line
  std::string node_pattern;  // fully qualified, e.g. "/**" or "/tarnwick"
  std::map<std::string, rclcpp::ParameterValue> parameters;
};

/// One -r/--remap rule: "[node:]from:=to".
struct RemapRule {
  std::string node_name;  // empty: every node
  std::string from;
  std::string to;
};

/// Parsed ROS 2 command line. Throws rclcpp::exceptions::RCLInvalidROSArgsError on a malformed
/// -p/-r value or a params file that cannot be read/parsed, and
/// rclcpp::exceptions::UnknownROSArgsError naming every unknown argument after --ros-args.
///
/// ROS arguments sit between "--ros-args" and "--" (or the end); there may be several such
/// blocks. Everything else, argv[0] included, is a non-ROS argument and kept as it is.
/// Recognised inside a block: -p/--param [node:]name:=value (value typed as YAML),
/// --params-file FILE, -r/--remap [node:]from:=to (topic names; "__node"/"__ns" are refused),
/// -e/--enclave NAME, --log-level [logger:=]LEVEL, --log-config-file FILE and
/// --enable-/--disable- {stdout,rosout,external-lib}-logs (checked, otherwise without effect).
class Arguments {
 public:
  /// No arguments at all.
  Arguments() = default;

  static Arguments parse(int argc, const char* const argv[]);
  static Arguments parse(const std::vector<std::string>& args);

  const std::vector<std::string>& non_ros_arguments() const { return non_ros_arguments_; }

  /// Overrides for one node: params files in command-line order ("/**" and the node's name or
  /// fully qualified name as keys; within one file, keys naming the node exactly win over
  /// wildcard keys), then -p values in command-line order; later wins. Keys are parameter names.
  std::map<std::string, rclcpp::ParameterValue> parameter_overrides(
      const std::string& node_fully_qualified_name) const;

  /// Topic name after the -r/--remap rules without a node prefix (from:=to); the first matching
  /// rule wins and gives a fully qualified name; unchanged when no rule matches. Relative names
  /// are taken in the root namespace.
  std::string remap_topic(const std::string& topic) const;
  /// As above for one node: its rules ("tarnwick:from:=to") apply too, and relative names are
  /// taken in the node's namespace ("~" is the node itself).
  std::string remap_topic(const std::string& topic,
                          const std::string& node_fully_qualified_name) const;

  const std::vector<ParameterSource>& params_files() const { return params_files_; }
  const std::vector<RemapRule>& remap_rules() const { return remap_rules_; }

 private:
  struct ParameterRule {
    std::string node_name;  // empty: every node
    std::string name;
    rclcpp::ParameterValue value;
  };
  friend class ArgumentParser;

  std::vector<std::string> non_ros_arguments_;
  std::vector<ParameterSource> params_files_;  // one entry per node key, files in order
  std::vector<ParameterRule> parameter_rules_;
  std::vector<RemapRule> remap_rules_;
};

}  // namespace rclcpp_compat
