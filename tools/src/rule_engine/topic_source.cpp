#include "rule_engine/topic_source.hpp"

#include <fstream>
#include <utility>

namespace tarnwick_tools {

namespace {

// Strips spaces, tabs, CR and LF from both ends, and returns an empty string for a line of blanks
// only. For "  /a\r", first is 2 and the last non-blank is 3, so substr(2, 2) gives "/a".
std::string trimmed(const std::string& line) {
  const char* blanks = " \t\r\n";
  const size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos) {
    return "";
  }
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

}  // namespace

TopicSource::TopicSource(std::vector<std::string> fixed, std::optional<std::string> file)
    : fixed_(std::move(fixed)), file_(std::move(file)) {}

std::vector<std::string> TopicSource::topics(std::string* problem) const {
  // Starts from the fixed topics, so an unreadable file still yields them. A topic found in both
  // sources is listed twice.
  std::vector<std::string> topics = fixed_;
  if (!file_) {
    return topics;
  }
  std::ifstream in(*file_);
  if (!in) {
    if (problem != nullptr) {
      *problem = "cannot read topics file " + *file_;
    }
    return topics;
  }
  for (std::string line; std::getline(in, line);) {
    const std::string topic = trimmed(line);
    // The '#' test comes after trimming, so an indented "  # note" is skipped too.
    if (!topic.empty() && topic[0] != '#') {
      topics.push_back(topic);
    }
  }
  return topics;
}

}  // namespace tarnwick_tools
