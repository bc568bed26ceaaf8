#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace acceptance {

/// The complete lines written so far to a file, or to all files of a directory (a daily log),
/// read incrementally: each call reads only what was appended since the last one, so polling a
/// log of many megabytes stays cheap. A line still being written is held back until its newline.
class TextWatch {
 public:
  explicit TextWatch(std::filesystem::path path);

  /// Everything read so far, after reading what was appended.
  const std::string& text();
  /// Lines appended since the last call to new_lines(), without their newlines.
  std::vector<std::string> new_lines();
  /// How often `needle` occurs in text(); only the new text is searched.
  size_t count(const std::string& needle);
  /// The sum of the numbers that follow `label` ("Successfully inserted " 12 ...) in text().
  long long sum_after(const std::string& label);
  /// The number after the last occurrence of `label`, or -1.
  long long last_after(const std::string& label);

 private:
  struct Tally {
    size_t scanned = 0;  ///< where the next search starts
    size_t count = 0;
    long long sum = 0;
  };

  void refresh();
  Tally& tally(const std::string& label);

  std::filesystem::path path_;
  std::map<std::filesystem::path, std::uintmax_t> offsets_;
  std::map<std::filesystem::path, std::string> partial_;
  std::string text_;
  size_t lines_returned_ = 0;  ///< offset in text_ up to which new_lines() has gone
  std::map<std::string, Tally> tallies_;
};

}  // namespace acceptance
