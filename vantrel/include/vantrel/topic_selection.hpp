#pragma once

#include <optional>
#include <set>
#include <string>

namespace vantrel {

/// The distinct topic names of the rule engine's answer: the string elements of the "topics"
/// array of a JSON object; other elements are skipped. Nothing when the answer has another shape.
/// Throws nlohmann::json::parse_error when the body is not exactly one JSON value.
std::optional<std::set<std::string>> parse_active_topics(const std::string& body);

/// What a discovery pass changes, both in ascending name order.
struct TopicChanges {
  std::set<std::string> to_remove;  ///< subscribed but no longer active
  std::set<std::string> to_add;     ///< active but not subscribed
};

TopicChanges compare_topics(const std::set<std::string>& subscribed,
                            const std::set<std::string>& active);

}  // namespace vantrel
