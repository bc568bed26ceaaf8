#include "rclcpp_compat/arguments.hpp"

#include "argument_parser.hpp"
#include "node_name_pattern.hpp"

namespace rclcpp_compat {
namespace {

// The node's own name: the last token of its fully qualified name.
std::string base_name(const std::string& fully_qualified_name) {
  return fully_qualified_name.substr(fully_qualified_name.rfind('/') + 1);
}

std::string namespace_of(const std::string& fully_qualified_name) {
  const auto slash = fully_qualified_name.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : fully_qualified_name.substr(0, slash);
}

// A remap rule names the node by its name (as rcl matches it) or by its fully qualified name.
bool rule_names_node(const std::string& rule_node, const std::string& node_fqn) {
  return rule_node == base_name(node_fqn) || to_fully_qualified_node_name(rule_node) == node_fqn;
}

// Relative names in `ns`; "~" is the node itself. Without a node, "~" names are left alone.
std::string expand_topic(const std::string& name, const std::string& ns,
                         const std::string& node_fqn) {
  if (name.empty() || name[0] == '/') {
    return name;
  }
  if (name[0] == '~') {
    return node_fqn.empty() ? name : node_fqn + name.substr(1);
  }
  return (ns == "/" ? "/" : ns + "/") + name;
}

}  // namespace

Arguments Arguments::parse(int argc, const char* const argv[]) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  return parse(args);
}

Arguments Arguments::parse(const std::vector<std::string>& args) {
  return ArgumentParser(args).parse();
}

std::map<std::string, rclcpp::ParameterValue> Arguments::parameter_overrides(
    const std::string& node_fully_qualified_name) const {
  const std::string node = to_fully_qualified_node_name(node_fully_qualified_name);
  std::map<std::string, rclcpp::ParameterValue> overrides;
  auto apply = [&overrides](const ParameterSource& source) {
    for (const auto& [name, value] : source.parameters) {
      overrides[name] = value;
    }
  };
  // Each file in turn: its wildcard keys first, so a key naming the node exactly wins within it.
  for (std::size_t begin = 0; begin < params_files_.size();) {
    std::size_t end = begin;
    while (end < params_files_.size() && params_files_[end].file == params_files_[begin].file) {
      ++end;
    }
    for (bool wildcard : {true, false}) {
      for (std::size_t i = begin; i < end; ++i) {
        const auto& source = params_files_[i];
        if (is_wildcard_pattern(source.node_pattern) == wildcard &&
            node_name_matches(source.node_pattern, node)) {
          apply(source);
        }
      }
    }
    begin = end;
  }
  for (const auto& rule : parameter_rules_) {
    if (rule.node_name.empty() ||
        node_name_matches(to_fully_qualified_node_name(rule.node_name), node)) {
      overrides[rule.name] = rule.value;
    }
  }
  return overrides;
}

std::string Arguments::remap_topic(const std::string& topic) const {
  for (const auto& rule : remap_rules_) {
    if (rule.node_name.empty() &&
        expand_topic(rule.from, "/", "") == expand_topic(topic, "/", "")) {
      return expand_topic(rule.to, "/", "");
    }
  }
  return topic;
}

std::string Arguments::remap_topic(const std::string& topic,
                                   const std::string& node_fully_qualified_name) const {
  const std::string node = to_fully_qualified_node_name(node_fully_qualified_name);
  const std::string ns = namespace_of(node);
  const std::string expanded = expand_topic(topic, ns, node);
  for (const auto& rule : remap_rules_) {
    if ((rule.node_name.empty() || rule_names_node(rule.node_name, node)) &&
        expand_topic(rule.from, ns, node) == expanded) {
      return expand_topic(rule.to, ns, node);
    }
  }
  return topic;
}

}  // namespace rclcpp_compat
