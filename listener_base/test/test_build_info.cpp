/*
 * Checks the compiled build constants. VERSION must equal the version the build passes in.
 * GIT_HASH must be "unknown" when the source directory is not the top of a git checkout, and
 * otherwise a 40-character lowercase hex name of an existing commit. Git is queried through popen
 * from inside the source directory the build defines.
 */
#include "tarnwick/build_info.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct PipeCloser {
  void operator()(std::FILE* pipe) const noexcept { pclose(pipe); }
};

// First output line of a git command run in the source tree; "" when it fails.
std::string git_in_source_tree(const std::string& arguments) {
  // stderr is discarded, so a failing git command yields no output and the helper returns "".
  const std::string command = "git -C '" TARNWICK_SOURCE_DIR "' " + arguments + " 2>/dev/null";
  std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) {
    return "";
  }
  char line[4096] = {};
  if (std::fgets(line, sizeof(line), pipe.get()) == nullptr) {
    return "";
  }
  std::string text = line;
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

bool source_tree_is_a_git_checkout() {
  const std::string top = git_in_source_tree("rev-parse --show-toplevel");
  // equivalent compares the resolved paths, so a differently spelled path to the same directory
  // matches. A source directory nested inside some other checkout gets a different top-level path
  // and counts as no checkout.
  return !top.empty() && std::filesystem::equivalent(top, TARNWICK_SOURCE_DIR);
}

TEST(BuildInfo, version_is_the_project_version) {
  EXPECT_STREQ(tarnwick::VERSION, TARNWICK_EXPECTED_VERSION);
}

TEST(BuildInfo, git_hash_names_a_commit_of_the_source_tree_or_is_unknown) {
  const std::string hash = tarnwick::GIT_HASH;
  if (!source_tree_is_a_git_checkout()) {
    EXPECT_EQ(hash, "unknown");
    return;
  }
  // Stops here on a wrong length, because the hex check and the git lookup would only add noise.
  ASSERT_EQ(hash.size(), 40u) << hash;
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
  // HEAD may have moved since the build; the commit must still exist.
  EXPECT_EQ(git_in_source_tree("cat-file -t " + hash), "commit") << hash;
}

}  // namespace
