// The files the agent writes stay out of other local users' reach: no link is followed, what
// the agent creates is private, and a directory another user controls is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "log_files.hpp"
#include "tarnwick/create_directory.hpp"
#include "tarnwick/database_manager.hpp"
#include "tarnwick/logger.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using tarnwick::Logger;
using tarnwick::LogLevel;
using tarnwick_test::read_text;
namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;

/// The owner given to entries of "another user" (nobody on Debian).
constexpr uid_t kOtherUid = 65534;

// Creates or truncates `path` and writes `text` unchanged in binary mode; the stream is a
// temporary, so it is closed at the end of this statement and the text is on disk before the
// caller reads or links the file.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// mkdir's mode is cut by the umask and may drop the setgid and sticky bits, so the directory is
// made private first and then given the exact `mode`, such as 01777 or 02770, by chmod.
void make_dir(const std::string& path, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << std::strerror(errno);  // past the umask
}

// lchown changes the entry itself, so for a symbolic link the link, not its target, gets the other
// owner; this needs root, which is why such cases are skipped without it.
void give_to_other_user(const std::string& path) {
  ASSERT_EQ(::lchown(path.c_str(), kOtherUid, kOtherUid), 0) << std::strerror(errno);
}

// lstat reports a link's own mode, and the mask keeps the permission, setuid, setgid and sticky
// bits without the file type, so a directory made with 0750 yields 0750, not 040750; if lstat
// fails the zeroed status gives 0.
mode_t mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path << ": " << std::strerror(errno);
  return status.st_mode & 07777;
}

/// Sets the process umask for the life of the object.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, which the destructor puts back so later tests keep the
  // process's own umask.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// Builds local noon of the given day; tm_isdst of -1 lets mktime decide on daylight saving, and
// noon keeps the date the same after that shift, so noon(2026, 3, 14) makes the logger name
// today's file tarnwick_2026-03-14.log.
TimePoint noon(int year, int month, int day) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = 12;
  fields.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

// A fresh temp dir, the logger closed and at threshold DEBUG on a fixed day.
class FileSafetyTest : public ::testing::Test {
 protected:
  // The logger is a process-wide singleton, so each test starts from a reset one with a fixed day,
  // making today's file name known in advance.
  void SetUp() override {
    logger().reset_for_testing();
    logger().set_log_level(LogLevel::DEBUG);
    logger().set_clock_for_testing([] { return noon(2026, 3, 14); });
  }
  // Resets the logger and passes an empty clock function so the fixed noon does not stay on the
  // shared singleton after this test.
  void TearDown() override {
    logger().reset_for_testing();
    logger().set_clock_for_testing({});
  }
  static Logger& logger() { return Logger::getInstance(); }

  test_support::TempDir dir;
};

// Two messages are logged through the link but only one line reaches stderr; once the link is
// gone, the new regular file holds only the later line, so neither earlier message was kept and
// written later.
TEST_F(FileSafetyTest, a_link_as_todays_log_file_is_not_written_and_is_reported_once) {
  const std::string target = dir.file("target");
  write_text(target, "untouched\n");
  make_dir(dir.file("logs"), 0750);
  logger().set_log_dir(dir.file("logs"));
  const std::string today = dir.file("logs/tarnwick_2026-03-14.log");
  fs::create_symlink(target, today);

  ::testing::internal::CaptureStderr();
  logger().log(LogLevel::INFO, "first");
  logger().log(LogLevel::ERROR, "second");
  const std::string reported = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(read_text(target), "untouched\n");
  EXPECT_EQ(reported, "tarnwick: not writing the log file " + today + ": it is a symbolic link\n");
  fs::remove(today);
  logger().log(LogLevel::INFO, "after the link went");
  const auto lines = tarnwick_test::split_lines(read_text(today));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("after the link went"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(today)));
}

// Both the target and the link carry the date of an old log file, the link through
// AT_SYMLINK_NOFOLLOW, so age-based removal of old files sees the link as old; the target must
// still hold its text afterwards.
TEST_F(FileSafetyTest, a_link_named_like_an_old_log_file_never_removes_its_target) {
  make_dir(dir.file("logs"), 0750);
  logger().set_log_dir(dir.file("logs"));
  const std::string target = dir.file("target_2026-01-01.log");
  write_text(target, "someone else's file\n");
  const std::time_t old = std::chrono::system_clock::to_time_t(noon(2026, 1, 1));
  // The first entry is the access time and the second the modification time.
  const timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
  const std::string link = dir.file("logs/tarnwick_2026-01-01.log");
  fs::create_symlink(target, link);
  ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

  logger().log(LogLevel::INFO, "opens today's file and cleans up");

  EXPECT_EQ(read_text(target), "someone else's file\n");
  EXPECT_TRUE(fs::exists(dir.file("logs/tarnwick_2026-03-14.log")));
}

// The store must return false from init, leaving the empty target at size 0 and the link in place.
TEST_F(FileSafetyTest, a_link_as_the_database_file_is_not_opened_nor_written_through) {
  const std::string target = dir.file("target.db");
  write_text(target, "");  // an empty file would become a fresh database
  make_dir(dir.file("db"), 0750);
  const std::string database = dir.file("db/ros2.db");
  fs::create_symlink(target, database);

  tarnwick::DatabaseManager store;
  EXPECT_FALSE(store.init(database, 3600));

  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_TRUE(fs::is_symlink(database));
}

// Under umask 022 the default modes would be 0755 for directories and 0644 for files; the expected
// modes are stricter, and a, b and their subdirectories are all created by the logger and the
// store themselves.
TEST_F(FileSafetyTest, what_the_agent_creates_is_private_under_umask_022) {
  const ScopedUmask umask(022);
  logger().set_log_dir(dir.file("a/logs"));
  logger().log(LogLevel::INFO, "creates the file");
  {
    tarnwick::DatabaseManager store;
    ASSERT_TRUE(store.init(dir.file("b/store/ros2.db"), 3600));
  }

  const std::vector<std::pair<std::string, mode_t>> expected = {
      {"a", 0750}, {"a/logs", 0750},  {"a/logs/tarnwick_2026-03-14.log", 0640},
      {"b", 0750}, {"b/store", 0750}, {"b/store/ros2.db", 0600}};
  for (const auto& [path, mode] : expected) {
    // std::oct affects only the output that follows, so the actual mode is printed in octal after
    // the "0".
    EXPECT_EQ(mode_of(dir.file(path)), mode)
        << path << " is 0" << std::oct << mode_of(dir.file(path));
  }
}

struct DirectoryCase {
  const char* name;
  // Cases that set this are skipped unless the effective uid is 0.
  bool needs_root;                                      // chown to another user
  std::function<void(const std::string& dir)> prepare;  // makes what `argument` names
  const char* argument;                                 // relative to the temp dir
  // The refused directory can be a parent of `argument`, as "shared" is for "shared/logs".
  const char* refused;                                  // relative; nullptr: accepted
  const char* reason;
};

void PrintTo(const DirectoryCase& param, std::ostream* out) { *out << param.name; }

class UnsafeDirectoryTest : public FileSafetyTest,
                            public ::testing::WithParamInterface<DirectoryCase> {};

// Built the same way as the runtime_error text the logger and the store must throw.
std::string unsafe_message(const std::string& dir, const std::string& reason) {
  return "Unsafe directory " + dir + ": " + reason;
}

// Each case runs against the logger and then the store; a refusal must come as a runtime_error
// with the exact message, and the database file must not exist afterwards, checked after both the
// logger and the store.
TEST_P(UnsafeDirectoryTest, logger_and_store_refuse_a_directory_another_user_controls) {
  const DirectoryCase& param = GetParam();
  if (param.needs_root && ::geteuid() != 0) {
    GTEST_SKIP() << "giving a directory to another user needs root";
  }
  param.prepare(dir.path());
  const std::string log_dir = dir.file(param.argument);
  const std::string database = dir.file(std::string(param.argument) + "/ros2.db");

  std::vector<std::pair<const char*, std::function<void()>>> users = {
      {"logger", [&] { logger().set_log_dir(log_dir); }}, {"store", [&] {
                                                             // The store lives only inside this lambda, so a
                                                             // store that was accepted is destroyed before the
                                                             // next check.
                                                             tarnwick::DatabaseManager store;
                                                             store.init(database, 3600);
                                                           }}};
  for (const auto& [user, start] : users) {
    SCOPED_TRACE(user);
    if (param.refused == nullptr) {
      EXPECT_NO_THROW(start());
      continue;
    }
    try {
      start();
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), unsafe_message(dir.file(param.refused), param.reason));
    }
    EXPECT_FALSE(fs::exists(database));
  }
}

// The case name also serves as the test name suffix; the reason prints the mode without its
// leading zero, including the setgid bit, as in "mode 2770", while 01777 with the sticky bit is
// accepted like /tmp.
INSTANTIATE_TEST_SUITE_P(
    Directories, UnsafeDirectoryTest,
    ::testing::Values(
        DirectoryCase{"world_writable", false,
                      [](const std::string& dir) { make_dir(dir + "/open", 0777); }, "open", "open",
                      "writable by group or others without the sticky bit (mode 0777)"},
        DirectoryCase{"group_writable_parent", false,
                      [](const std::string& dir) { make_dir(dir + "/shared", 02770); },
                      "shared/logs", "shared",
                      "writable by group or others without the sticky bit (mode 2770)"},
        DirectoryCase{"world_writable_with_sticky_bit", false,
                      [](const std::string& dir) { make_dir(dir + "/tmp", 01777); }, "tmp/logs",
                      nullptr, ""},
        DirectoryCase{"another_users", true,
                      [](const std::string& dir) {
                        make_dir(dir + "/theirs", 0755);
                        give_to_other_user(dir + "/theirs");
                      },
                      "theirs", "theirs", "owned by uid 65534, not by this user or root"},
        DirectoryCase{"another_users_parent", true,
                      [](const std::string& dir) {
                        make_dir(dir + "/theirs", 0755);
                        make_dir(dir + "/theirs/logs", 0750);
                        give_to_other_user(dir + "/theirs");
                      },
                      "theirs/logs", "theirs", "owned by uid 65534, not by this user or root"},
        DirectoryCase{"another_users_link_to_a_private_directory", true,
                      [](const std::string& dir) {
                        // The link points to this user's private directory, yet it is refused
                        // because the link itself belongs to another user.
                        make_dir(dir + "/mine", 0750);
                        ::symlink((dir + "/mine").c_str(), (dir + "/link").c_str());
                        give_to_other_user(dir + "/link");
                      },
                      "link", "link",
                      "a symbolic link owned by uid 65534, not by this user or root"}),
    [](const ::testing::TestParamInfo<DirectoryCase>& info) { return info.param.name; });

}  // namespace
