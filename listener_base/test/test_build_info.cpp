#include "tarnwick/build_info.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Exit status of a shell command run in the source tree.
int run_in_source_tree(const std::string& command) {
  const std::string line = "git -C '" TARNWICK_SOURCE_DIR "' " + command + " >/dev/null 2>&1";
  return std::system(line.c_str());
}

TEST(BuildInfo, version_is_the_project_version) {
  EXPECT_STREQ(tarnwick::VERSION, TARNWICK_EXPECTED_VERSION);
}

TEST(BuildInfo, git_hash_names_a_commit_of_the_source_tree_or_is_unknown) {
  const std::string hash = tarnwick::GIT_HASH;
  if (run_in_source_tree("rev-parse --git-dir") != 0) {
    EXPECT_EQ(hash, "unknown");
    return;
  }
  ASSERT_EQ(hash.size(), 40u) << hash;
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
  // HEAD may have moved since the build; the commit must still exist.
  EXPECT_EQ(run_in_source_tree("cat-file -e " + hash + "^{commit}"), 0) << hash;
}

}  // namespace
