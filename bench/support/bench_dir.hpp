#pragma once

// A fresh directory under /tmp for a benchmark program's database files, removed at exit.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench_support {

class BenchDir {
 public:
  BenchDir() {
    char pattern[] = "/tmp/tarnwick_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;

  /// A path that no earlier run used.
  std::string fresh_file(const std::string& stem) {
    return path_ + "/" + stem + "_" + std::to_string(++files_) + ".db";
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int files_ = 0;
};

/// The program's one directory.
inline BenchDir& bench_dir() {
  static BenchDir dir;
  return dir;
}

}  // namespace bench_support
