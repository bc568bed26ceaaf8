/*
 * Tests createDirectory, which creates every prefix of its argument that ends just before a '/'. A
 * final segment without a trailing slash is treated as a file name and left alone. Existing
 * directories, or a file standing where a directory would go, are not errors. A failed creation
 * throws runtime_error naming the whole argument, errno and its text. Each case works inside a
 * fresh TempDir.
 */
#include "tarnwick/create_directory.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::createDirectory;

// argument is appended to the temporary directory; created and absent are paths relative to it
// that must, or must not, exist afterwards.
struct CreateCase {
  const char* argument;              // appended to the temp dir
  std::vector<const char*> created;  // relative paths that exist afterwards
  std::vector<const char*> absent;   // relative paths that do not
};

class CreateDirectoryTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateDirectoryTest, creates_every_prefix_that_ends_before_a_slash) {
  test_support::TempDir dir;
  createDirectory(dir.path() + GetParam().argument);

  for (const char* path : GetParam().created) {
    EXPECT_TRUE(fs::is_directory(dir.path() + path)) << path;
  }
  for (const char* path : GetParam().absent) {
    EXPECT_FALSE(fs::exists(dir.path() + path)) << path;
  }
}

// For example, "/db/ros2.db" creates only /db, because ros2.db has no slash after it. "//a//b/"
// shows that doubled slashes create no extra levels: only /a and /a/b appear.
INSTANTIATE_TEST_SUITE_P(Paths, CreateDirectoryTest,
                         ::testing::Values(CreateCase{"/a/b/c", {"/a", "/a/b"}, {"/a/b/c"}},
                                           CreateCase{"/a/b/c/", {"/a", "/a/b", "/a/b/c"}, {}},
                                           CreateCase{"/db/ros2.db", {"/db"}, {"/db/ros2.db"}},
                                           CreateCase{"//a//b/", {"/a", "/a/b"}, {}}));

TEST(CreateDirectory, existing_directories_are_no_error) {
  test_support::TempDir dir;
  // The second call meets both directories already present and must neither throw nor change them.
  createDirectory(dir.file("x/y/"));
  EXPECT_NO_THROW(createDirectory(dir.file("x/y/")));
  EXPECT_TRUE(fs::is_directory(dir.file("x/y")));
}

TEST(CreateDirectory, an_existing_file_in_place_of_a_directory_is_no_error) {
  test_support::TempDir dir;
  std::ofstream(dir.file("plain")) << "x";
  // The file "plain" is passed over without error and is still a regular file afterwards.
  EXPECT_NO_THROW(createDirectory(dir.file("plain/")));
  EXPECT_TRUE(fs::is_regular_file(dir.file("plain")));
}

TEST(CreateDirectory, a_name_without_inner_slash_creates_nothing) {
  // The only '/' is the first character, so the only prefix is empty and nothing is created. The
  // empty argument likewise does nothing.
  const std::string path = "/tarnwick_create_directory_probe_that_must_not_exist";
  createDirectory(path);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_NO_THROW(createDirectory(""));
}

TEST(CreateDirectory, failure_throws_with_the_whole_argument_errno_and_its_text) {
  test_support::TempDir dir;
  std::ofstream(dir.file("plain")) << "x";
  // Tests run as root, where permissions never fail; a directory under a file fails with ENOTDIR.
  const std::string path = dir.file("plain/sub/leaf");
  try {
    createDirectory(path);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Failed to create log directory: " + path +
                                             " (errno: " + std::to_string(ENOTDIR) + ", " +
                                             std::strerror(ENOTDIR) + ")");
  }
}

}  // namespace
