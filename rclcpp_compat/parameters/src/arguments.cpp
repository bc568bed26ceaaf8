/*
 * Answers queries against the parsed command line held in an Arguments: parameter overrides for a
 * node, node name and namespace remaps, and topic remaps. Parsing is handed to ArgumentParser,
 * which fills the parameter table and the remap rule list that these queries read. Node names are
 * normalized with to_fully_qualified_node_name and params-file keys are matched with
 * node_name_matches, so "tarnwick" and "/tarnwick" are treated alike. Remap lookups scan the rules
 * in stored order, and the first match wins.
 */
#include "rclcpp_compat/arguments.hpp"

#include <algorithm>
#include <iterator>

#include "argument_parser.hpp"
#include "node_name_pattern.hpp"

namespace rclcpp_compat {
namespace {

bool is_node_rule(const RemapRule& rule) {
  return rule.from == kNodeNameRule || rule.from == kNamespaceRule;
}

// The node's own name: the last token of its fully qualified name.
std::string base_name(const std::string& fully_qualified_name) {
  // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned;
  // "/ns/tarnwick" gives "tarnwick".
  return fully_qualified_name.substr(fully_qualified_name.rfind('/') + 1);
}

// A slash at index 0 means the root namespace: "/tarnwick" gives "/" and "/a/b/node" gives "/a/b".
// A name with no slash also gives "/".
std::string namespace_of(const std::string& fully_qualified_name) {
  const auto slash = fully_qualified_name.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : fully_qualified_name.substr(0, slash);
}

// A remap rule names the node by its name (as rcl matches it) or by its fully qualified name.
bool rule_names_node(const std::string& rule_node, const std::string& node_fqn) {
  // The first test lets a rule given as "tarnwick" apply to "/ns/tarnwick"; the second accepts
  // "/ns/tarnwick" or "ns/tarnwick".
  return rule_node == base_name(node_fqn) || to_fully_qualified_node_name(rule_node) == node_fqn;
}

// Relative names in `ns`; "~" is the node itself. Without a node, "~" names are left alone.
std::string expand_topic(const std::string& name, const std::string& ns,
                         const std::string& node_fqn) {
  // Empty and absolute names pass through unchanged.
  if (name.empty() || name[0] == '/') {
    return name;
  }
  if (name[0] == '~') {
    // With node "/ns/n", "~/scan" becomes "/ns/n/scan" and "~" alone becomes "/ns/n".
    return node_fqn.empty() ? name : node_fqn + name.substr(1);
  }
  // In namespace "/a", "chatter" becomes "/a/chatter"; in the root it becomes "/chatter", not
  // "//chatter".
  return (ns == "/" ? "/" : ns + "/") + name;
}

}  // namespace

Arguments Arguments::parse(int argc, const char* const argv[]) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    // A null argv entry becomes an empty string, so the vector keeps all argc entries.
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
  for (bool wildcard : {true, false}) {
    for (const auto& entry : parameter_table_) {
      if (is_wildcard_pattern(entry.node_pattern) == wildcard &&
          node_name_matches(entry.node_pattern, node)) {
        for (const auto& [name, value] : entry.parameters) {
          overrides[name] = value;
        }
      }
    }
  }
  return overrides;
}

void Arguments::add_parameters(const ParameterSource& source) {
  // Keys are compared as written, so "tarnwick" and "/tarnwick" get separate entries. A repeated
  // key merges into its first entry, and later values replace earlier ones of the same name.
  auto entry = std::find_if(parameter_table_.begin(), parameter_table_.end(),
                            [&](const auto& e) { return e.node_pattern == source.node_pattern; });
  if (entry == parameter_table_.end()) {
    parameter_table_.push_back({source.node_pattern, {}});
    entry = std::prev(parameter_table_.end());
  }
  for (const auto& [name, value] : source.parameters) {
    entry->parameters[name] = value;
  }
}

std::optional<std::string> Arguments::remapped(const std::string& from,
                                               const std::string& node_name) const {
  for (const auto& rule : remap_rules_) {
    // A rule without a node name applies to every node; otherwise the node name must equal the
    // rule's exactly, with no normalization.
    if (rule.from == from && (rule.node_name.empty() || rule.node_name == node_name)) {
      return rule.to;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Arguments::remapped_node_name(const std::string& node_name) const {
  return remapped(kNodeNameRule, node_name);
}

std::optional<std::string> Arguments::remapped_namespace(const std::string& node_name) const {
  return remapped(kNamespaceRule, node_name);
}

std::string Arguments::remap_topic(const std::string& topic) const {
  // Only global rules are considered, and both sides are expanded in the root namespace without a
  // node, so a rule for "chatter" matches "/chatter"; "~" names compare only as written. An
  // unmatched topic comes back as given, unexpanded.
  for (const auto& rule : remap_rules_) {
    if (rule.node_name.empty() && !is_node_rule(rule) &&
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
  // Rules for this node and global rules are checked in stored order. With node "/ns/tarnwick",
  // topic "scan" and a rule from "/ns/scan" match, and the rule's target is returned expanded in
  // "/ns".
  for (const auto& rule : remap_rules_) {
    if ((rule.node_name.empty() || rule_names_node(rule.node_name, node)) && !is_node_rule(rule) &&
        expand_topic(rule.from, ns, node) == expanded) {
      return expand_topic(rule.to, ns, node);
    }
  }
  return topic;
}

}  // namespace rclcpp_compat
