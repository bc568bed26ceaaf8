#pragma once

#include <string>

namespace rclcpp_compat {

/// "tarnwick" -> "/tarnwick"; "/ns/node/" -> "/ns/node". Names already absolute keep their form.
std::string to_fully_qualified_node_name(const std::string& name);

/// Whether a params-file node key matches a node's fully qualified name. Keys are compared
/// token by token ('/'-separated): "*" matches one token, "**" any number (none included), so
/// "/**" matches every node and "/**/tarnwick" the node tarnwick in any namespace.
bool node_name_matches(const std::string& pattern, const std::string& node_fully_qualified_name);

/// Whether the key has a "*" or "**" token.
bool is_wildcard_pattern(const std::string& pattern);

}  // namespace rclcpp_compat
