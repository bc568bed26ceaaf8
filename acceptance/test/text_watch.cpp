/*
 * Reads a file, or every file of a directory in sorted name order, into one growing text of
 * complete lines, and answers counts, sums and last numbers about labels in that text. refresh
 * keeps a byte offset and an unfinished tail for each file, and every public call runs it first,
 * so answers cover everything appended up to that call. tally keeps, for each label, where its
 * search stopped, so repeated polling only scans the text added since the last call.
 */
#include "text_watch.hpp"

#include <algorithm>
#include <fstream>

namespace acceptance {

namespace {

// Reads the decimal digits that start at `at` and stops at the first non-digit, so "12 records"
// read from 0 gives 12. If there is no digit at `at`, the result is 0.
long long number_at(const std::string& text, size_t at) {
  long long value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  return value;
}

}  // namespace

TextWatch::TextWatch(std::filesystem::path path) : path_(std::move(path)) {}

void TextWatch::refresh() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  if (std::filesystem::is_directory(path_, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());  // daily files: by date
  } else if (std::filesystem::exists(path_, error)) {
    files.push_back(path_);
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    auto& offset = offsets_[file];
    // Each call opens the file again and skips the bytes that earlier calls already consumed.
    in.seekg(static_cast<std::streamoff>(offset));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset += chunk.size();
    std::string& partial = partial_[file];
    partial += chunk;
    // Only the text up to the last newline moves into text_. For example, "a\nb" appends "a\n" and
    // keeps "b" for a later call.
    const size_t end = partial.rfind('\n');
    if (end != std::string::npos) {
      text_.append(partial, 0, end + 1);
      partial.erase(0, end + 1);
    }
  }
}

const std::string& TextWatch::text() {
  refresh();
  return text_;
}

std::vector<std::string> TextWatch::new_lines() {
  refresh();
  std::vector<std::string> lines;
  // text_ only ever holds complete lines, so find always locates a newline here.
  while (lines_returned_ < text_.size()) {
    const size_t end = text_.find('\n', lines_returned_);
    lines.push_back(text_.substr(lines_returned_, end - lines_returned_));
    lines_returned_ = end + 1;
  }
  return lines;
}

TextWatch::Tally& TextWatch::tally(const std::string& label) {
  refresh();
  Tally& tally = tallies_[label];
  // The scan resumes where this label stopped last time, so each occurrence is counted and summed
  // once.
  for (size_t at = text_.find(label, tally.scanned); at != std::string::npos;
       at = text_.find(label, at + label.size())) {
    ++tally.count;
    tally.sum += number_at(text_, at + label.size());
    tally.scanned = at + label.size();
  }
  // Only complete lines are kept, so a label cannot straddle the end of text_.
  tally.scanned = std::max(tally.scanned, text_.size());
  return tally;
}

size_t TextWatch::count(const std::string& needle) { return tally(needle).count; }

long long TextWatch::sum_after(const std::string& label) { return tally(label).sum; }

// The last occurrence can move on every call, so this searches the whole text with rfind instead
// of using a tally.
long long TextWatch::last_after(const std::string& label) {
  const std::string& all = text();
  const size_t at = all.rfind(label);
  return at == std::string::npos ? -1 : number_at(all, at + label.size());
}

}  // namespace acceptance
