/*
 * Reads a list of topic names from a JSON body and works out which subscriptions to drop and which
 * to add. parse_active_topics yields a sorted set, and compare_topics diffs it against the
 * subscribed set; std::set_difference needs both ranges sorted, which std::set guarantees.
 */
#include "vantrel/topic_selection.hpp"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

namespace vantrel {

std::optional<std::set<std::string>> parse_active_topics(const std::string& body) {
  // nlohmann::json::parse throws on text that is not JSON; only well-formed JSON of the wrong
  // shape gives nullopt.
  const auto document = nlohmann::json::parse(body);
  if (!document.is_object()) {
    return std::nullopt;
  }
  const auto topics = document.find("topics");
  if (topics == document.end() || !topics->is_array()) {
    return std::nullopt;
  }
  std::set<std::string> active;
  // Non-string elements are skipped and duplicates collapse, so {"topics":["/a",3,"/a"]} gives
  // {"/a"}.
  for (const auto& element : *topics) {
    if (element.is_string()) {
      active.insert(element.get<std::string>());
    }
  }
  return active;
}

TopicChanges compare_topics(const std::set<std::string>& subscribed,
                            const std::set<std::string>& active) {
  TopicChanges changes;
  // Example: subscribed {/a,/b} and active {/b,/c} give to_remove {/a} and to_add {/c}.
  std::set_difference(subscribed.begin(), subscribed.end(), active.begin(), active.end(),
                      std::inserter(changes.to_remove, changes.to_remove.end()));
  std::set_difference(active.begin(), active.end(), subscribed.begin(), subscribed.end(),
                      std::inserter(changes.to_add, changes.to_add.end()));
  return changes;
}

}  // namespace vantrel
