#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick_tools {

/// The topics the stand-in lists: those given on the command line, then those of a file read
/// again at every request (one topic per line; blank lines and lines starting with '#' skipped),
/// so the list can change while the stand-in runs.
class TopicSource {
 public:
  TopicSource(std::vector<std::string> fixed, std::optional<std::string> file);

  /// Thread-safe (no shared state). A missing file adds nothing; `problem` then says why.
  std::vector<std::string> topics(std::string* problem = nullptr) const;

 private:
  std::vector<std::string> fixed_;
  std::optional<std::string> file_;
};

}  // namespace tarnwick_tools
