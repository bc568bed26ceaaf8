#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick_test {

/// The whole content of a file, "" when it cannot be read.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The lines of `text`, without their newline characters.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

/// The concatenated text of every "tarnwick_*.log" file in `dir`, oldest day first.
inline std::string read_all_logs(const std::string& dir) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tarnwick_", 0) == 0 && entry.path().extension() == ".log") {
      paths.push_back(entry.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::string text;
  for (const auto& path : paths) {
    text += read_text(path);
  }
  return text;
}

/// Lines the logger appends to the files of `dir` after this object was made.
class LogCapture {
 public:
  explicit LogCapture(std::string dir) : dir_(std::move(dir)), start_(read_all_logs(dir_).size()) {}

  std::vector<std::string> lines() const {
    const std::string text = read_all_logs(dir_);
    return split_lines(text.size() > start_ ? text.substr(start_) : std::string());
  }

  /// Lines that contain `part`.
  std::vector<std::string> lines_with(const std::string& part) const {
    std::vector<std::string> found;
    for (const auto& line : lines()) {
      if (line.find(part) != std::string::npos) {
        found.push_back(line);
      }
    }
    return found;
  }

 private:
  std::string dir_;
  size_t start_;
};

}  // namespace tarnwick_test
