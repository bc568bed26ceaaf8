#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rclcpp/exceptions.hpp"
#include "rclcpp/parameter_value.hpp"
#include "rclcpp_compat/node_parameters.hpp"

namespace rclcpp_compat {

/// Overrides for the nodes one key names ("/**", "/tarnwick", "/ns/node", wildcard tokens "*" and
/// "**"); parameter names are flattened with '.'.
struct ParameterSource {
  std::string node_pattern;  // fully qualified, e.g. "/**" or "/tarnwick"
  std::map<std::string, rclcpp::ParameterValue> parameters;
};

/// One -r/--remap rule: "[node:]from:=to"; `from` is a topic name, "__node" or "__ns".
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
/// --params-file FILE, -r/--remap [node:]from:=to (topic names, "__node:=NAME" renames the node,
/// "__ns:=/NS" moves it to an absolute namespace),
/// -e/--enclave NAME, --log-level [logger:=]LEVEL, --log-config-file FILE and
/// --enable-/--disable- {stdout,rosout,external-lib}-logs (checked, otherwise without effect).
class Arguments {
 public:
  /// No arguments at all.
  Arguments() = default;

  static Arguments parse(int argc, const char* const argv[]);
  static Arguments parse(const std::vector<std::string>& args);

  const std::vector<std::string>& non_ros_arguments() const { return non_ros_arguments_; }

  /// Overrides for one node, as rcl and rclcpp resolve them. One table holds every params-file
  /// entry and every -p value (those without a node prefix under "/**"), keyed by node key;
  /// later values of the same key and name replace earlier ones. Entries with wildcard keys are
  /// applied first, then those naming the node exactly, each group in table order; so an exact
  /// key wins over "/**" whatever the order on the command line. Keys are parameter names.
  std::map<std::string, rclcpp::ParameterValue> parameter_overrides(
      const std::string& node_fully_qualified_name) const;

  /// The node's name after "__node" rules: the first rule without a node prefix or naming
  /// `node_name` wins; nothing when none matches.
  std::optional<std::string> remapped_node_name(const std::string& node_name) const;
  /// The node's namespace after "__ns" rules, matched against its (remapped) name as above.
  std::optional<std::string> remapped_namespace(const std::string& node_name) const;

  /// Topic name after the -r/--remap rules without a node prefix (from:=to); the first matching
  /// rule wins and gives a fully qualified name; unchanged when no rule matches. Relative names
  /// are taken in the root namespace.
  std::string remap_topic(const std::string& topic) const;
  /// As above for one node: its rules ("tarnwick:from:=to") apply too, and relative names are
  /// taken in the node's namespace ("~" is the node itself).
  std::string remap_topic(const std::string& topic,
                          const std::string& node_fully_qualified_name) const;

  /// One entry per node key, in order of first appearance.
  const std::vector<ParameterSource>& parameter_table() const { return parameter_table_; }
  const std::vector<RemapRule>& remap_rules() const { return remap_rules_; }

 private:
  friend class ArgumentParser;

  /// Merges values into the table entry of `source.node_pattern`.
  void add_parameters(const ParameterSource& source);
  std::optional<std::string> remapped(const std::string& from, const std::string& node_name) const;

  std::vector<std::string> non_ros_arguments_;
  std::vector<ParameterSource> parameter_table_;
  std::vector<RemapRule> remap_rules_;
};

}  // namespace rclcpp_compat
