/*
 * Gives each test a fresh, uniquely named directory under the system temp directory, created on
 * construction and removed with everything in it on destruction, where every filesystem error is
 * swallowed so cleanup cannot throw.
 */
#include "test_support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick_test_XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer.
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only dirs behind (permission tests); make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
