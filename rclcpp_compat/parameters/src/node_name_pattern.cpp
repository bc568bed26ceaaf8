/*
 * Splits names on '/' and matches params-file node keys against fully qualified node names token
 * by token, with "*" taking one token and "**" any number of tokens. Every function goes through
 * split_tokens, so repeated, leading and trailing slashes never change a result.
 */
#include "node_name_pattern.hpp"

#include <cstddef>
#include <vector>

namespace rclcpp_compat {
namespace {

// Empty tokens are dropped: "/ns//node/" gives ["ns", "node"], and "" or "/" gives no tokens.
std::vector<std::string> split_tokens(const std::string& name) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = name.find('/', start);
    const std::size_t stop = end == std::string::npos ? name.size() : end;
    if (stop > start) {
      tokens.push_back(name.substr(start, stop - start));
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return tokens;
}

bool tokens_match(const std::vector<std::string>& pattern, std::size_t p,
                  const std::vector<std::string>& name, std::size_t n) {
  if (p == pattern.size()) {
    return n == name.size();
  }
  if (pattern[p] == "**") {
    // Try every split; names are a handful of tokens deep.
    for (std::size_t skip = n; skip <= name.size(); ++skip) {
      if (tokens_match(pattern, p + 1, name, skip)) {
        return true;
      }
    }
    return false;
  }
  if (n == name.size()) {
    return false;
  }
  if (pattern[p] != "*" && pattern[p] != name[n]) {
    return false;
  }
  return tokens_match(pattern, p + 1, name, n + 1);
}

}  // namespace

// With no tokens the result is the root "/".
std::string to_fully_qualified_node_name(const std::string& name) {
  std::string result;
  for (const auto& token : split_tokens(name)) {
    result += "/" + token;
  }
  return result.empty() ? "/" : result;
}

bool node_name_matches(const std::string& pattern, const std::string& node_fully_qualified_name) {
  return tokens_match(split_tokens(pattern), 0, split_tokens(node_fully_qualified_name), 0);
}

// Only whole tokens count, so "tarn*" is not a wildcard key.
bool is_wildcard_pattern(const std::string& pattern) {
  for (const auto& token : split_tokens(pattern)) {
    if (token == "*" || token == "**") {
      return true;
    }
  }
  return false;
}

}  // namespace rclcpp_compat
