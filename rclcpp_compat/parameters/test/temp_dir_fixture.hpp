/*
 * Supplies the TempDir that parameter tests write files into. With TARNWICK_HAVE_TEST_SUPPORT
 * defined it is test_support::TempDir; otherwise it is a small class that makes a unique directory
 * with mkdtemp and deletes it, with its contents, on destruction.
 */
#pragma once

#include <string>

#ifdef TARNWICK_HAVE_TEST_SUPPORT
#include "test_support/temp_dir.hpp"
#else
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <vector>
#endif

namespace rclcpp_compat_test {

#ifdef TARNWICK_HAVE_TEST_SUPPORT
using TempDir = test_support::TempDir;
#else
/// A fresh directory under the system temp dir, removed on destruction (test_support's TempDir
/// when that component is built).
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "params_test_XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's own data.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = buffer.data();
  }
  ~TempDir() {
    // Errors go into an error_code so that a failed removal never throws from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so that only one object owns the directory and removes it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
#endif

}  // namespace rclcpp_compat_test
