/*
 * Tests the one per-process Logger by reading back its daily file tarnwick_<date>.log. Before each
 * case the fixture resets the logger, points it at a fresh temporary directory, sets threshold
 * DEBUG and installs a fixed local clock. The cases cover the line shape: local time to
 * milliseconds, a padded level label and the [file:line] prefix TARNWICK_LOG adds. They also cover
 * level filtering, appending across restarts, the switch of file at midnight, directory creation
 * and its error text, and dropping unwritable lines. The rest check cleanup of old log files when
 * a file opens and whole lines under concurrent writers.
 */
#include "tarnwick/logger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log_files.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using tarnwick::Logger;
using tarnwick::LogLevel;
using tarnwick_test::read_text;
using tarnwick_test::split_lines;
using TimePoint = std::chrono::system_clock::time_point;
namespace fs = std::filesystem;

// Builds the time from local calendar fields through mktime, so expected strings match the
// logger's local-time output in any zone; tm_isdst -1 lets mktime decide daylight saving, and the
// fraction is added afterwards since tm holds whole seconds.
TimePoint local_time(int year, int month, int day, int hour, int minute, int second,
                     std::chrono::microseconds fraction = {}) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&fields)) + fraction;
}

// Sets access and modification time to the same whole second; a failure records a fatal failure
// and returns from this helper only, not from the calling test.
void set_mtime(const std::string& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
}

// Creates or truncates the file with one byte; the temporary stream closes at the end of the
// statement.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

// Every test starts from a closed file, a fresh directory, threshold DEBUG and a fixed clock.
class LoggerTest : public ::testing::Test {
 protected:
  // The reset comes first so a file left open by an earlier test is closed before the directory
  // changes; the clock lambda reads fake_now at every call, so a test moves time just by assigning
  // fake_now between lines.
  void SetUp() override {
    logger().reset_for_testing();
    logger().set_log_dir(dir.path());
    logger().set_log_level(LogLevel::DEBUG);
    logger().set_clock_for_testing([this] { return fake_now; });
  }
  // Runs before dir and fake_now are destroyed: the file is closed while its directory still
  // exists, and the clock that captures this fixture is dropped.
  void TearDown() override {
    logger().reset_for_testing();
    logger().set_clock_for_testing({});
  }

  static Logger& logger() { return Logger::getInstance(); }
  std::string log_path(const std::string& date) const {
    return dir.file("tarnwick_" + date + ".log");
  }
  std::vector<std::string> lines_of(const std::string& date) const {
    return split_lines(read_text(log_path(date)));
  }

  test_support::TempDir dir;
  // Every expected "2026-03-14 13:45:07.042" line below comes from this value unless a test
  // reassigns it.
  TimePoint fake_now = local_time(2026, 3, 14, 13, 45, 7, std::chrono::milliseconds(42));
};

TEST_F(LoggerTest, writes_local_time_level_and_message_as_one_line) {
  // Taken once so the expected prefix holds the same number that is passed to format_string.
  const int line = __LINE__;
  logger().log(LogLevel::WARN, tarnwick::detail::format_string(__FILE__, line, "x=%d", 5));

  EXPECT_EQ(lines_of("2026-03-14"),
            std::vector<std::string>{"2026-03-14 13:45:07.042 [ WARN] [test_logger.cpp:" +
                                     std::to_string(line) + "] x=5"});
}

TEST_F(LoggerTest, macro_prefixes_the_calling_file_and_line) {
  TARNWICK_LOG(LogLevel::ERROR, "%s has %zu items", "batch", size_t{3});
  // No arguments, so "100%" must come through as written.
  TARNWICK_LOG(LogLevel::INFO, "100% plain");

  const auto lines = lines_of("2026-03-14");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"(2026-03-14 13:45:07\.042 \[ERROR\] \[test_logger\.cpp:\d+\] )"
                           R"(batch has 3 items)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(.* \[ INFO\] \[test_logger\.cpp:\d+\] )"
                                                    R"(100% plain)")))
      << lines[1];
}

TEST_F(LoggerTest, system_clock_lines_have_the_documented_shape) {
  // An empty function restores the real clock, so the date is unknown and the file is found by
  // reading every log in the directory.
  logger().set_clock_for_testing({});
  logger().log(LogLevel::INFO, "hello");

  const auto lines = split_lines(tarnwick_test::read_all_logs(dir.path()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[ INFO\] hello)")))
      << lines[0];
}

struct LevelCase {
  LogLevel threshold;
  LogLevel level;
  const char* expected_line;  // nullptr: nothing written
};

class LoggerLevelTest : public LoggerTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LoggerLevelTest, writes_levels_at_or_above_the_threshold_with_their_label) {
  logger().set_log_level(GetParam().threshold);
  logger().log(GetParam().level, "text");

  const auto lines = lines_of("2026-03-14");
  if (GetParam().expected_line == nullptr) {
    EXPECT_TRUE(lines.empty());
  } else {
    EXPECT_EQ(lines, std::vector<std::string>{GetParam().expected_line});
  }
}

// A line is written when its level is at or above the threshold; the unnamed value 3 is written
// under INFO with the label UNKNOWN but dropped under WARN, so it ranks at or above INFO and below
// WARN.
INSTANTIATE_TEST_SUITE_P(
    Levels, LoggerLevelTest,
    ::testing::Values(
        LevelCase{LogLevel::WARN, LogLevel::DEBUG, nullptr},
        LevelCase{LogLevel::WARN, LogLevel::INFO, nullptr},
        LevelCase{LogLevel::WARN, LogLevel::WARN, "2026-03-14 13:45:07.042 [ WARN] text"},
        LevelCase{LogLevel::WARN, LogLevel::ERROR, "2026-03-14 13:45:07.042 [ERROR] text"},
        LevelCase{LogLevel::DEBUG, LogLevel::DEBUG, "2026-03-14 13:45:07.042 [DEBUG] text"},
        LevelCase{LogLevel::INFO, LogLevel::INFO, "2026-03-14 13:45:07.042 [ INFO] text"},
        LevelCase{LogLevel::INFO, static_cast<LogLevel>(3),
                  "2026-03-14 13:45:07.042 [UNKNOWN] text"},
        LevelCase{LogLevel::WARN, static_cast<LogLevel>(3), nullptr},
        LevelCase{LogLevel::ERROR, LogLevel::WARN, nullptr}));

struct MillisecondsCase {
  std::chrono::microseconds fraction;
  const char* expected_time;
};

class LoggerMillisecondsTest : public LoggerTest,
                               public ::testing::WithParamInterface<MillisecondsCase> {};

TEST_P(LoggerMillisecondsTest, milliseconds_are_always_three_digits) {
  fake_now = local_time(2026, 3, 14, 8, 5, 9, GetParam().fraction);
  logger().log(LogLevel::INFO, "m");

  EXPECT_EQ(lines_of("2026-03-14"),
            std::vector<std::string>{std::string(GetParam().expected_time) + " [ INFO] m"});
}

// Extra digits are cut, not rounded: 42999 µs gives .042 and 999999 µs gives .999, never the next
// second; 5000 µs checks the zero padding .005.
INSTANTIATE_TEST_SUITE_P(
    Fractions, LoggerMillisecondsTest,
    ::testing::Values(MillisecondsCase{std::chrono::microseconds(0), "2026-03-14 08:05:09.000"},
                      MillisecondsCase{std::chrono::microseconds(5000), "2026-03-14 08:05:09.005"},
                      MillisecondsCase{std::chrono::microseconds(42999), "2026-03-14 08:05:09.042"},
                      MillisecondsCase{std::chrono::microseconds(999999),
                                       "2026-03-14 08:05:09.999"}));

TEST_F(LoggerTest, line_below_threshold_creates_no_file) {
  logger().set_log_level(LogLevel::WARN);
  logger().log(LogLevel::INFO, "quiet");

  // No line passed the threshold, so not even an empty file may exist.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The reopened file must keep the day's earlier lines, so it is appended to, not truncated.
TEST_F(LoggerTest, lines_of_one_day_append_to_one_file_also_after_a_restart) {
  logger().log(LogLevel::INFO, "first");
  logger().log(LogLevel::INFO, "second");
  logger().reset_for_testing();  // a new process on the same day
  logger().log(LogLevel::INFO, "third");

  const auto lines = lines_of("2026-03-14");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("first"), std::string::npos);
  EXPECT_NE(lines[1].find("second"), std::string::npos);
  EXPECT_NE(lines[2].find("third"), std::string::npos);
}

// Each line's own date picks its file, so going from 23:59:59.999 to 00:00:00.005 sends the second
// line to the next day's file.
TEST_F(LoggerTest, first_line_after_midnight_goes_to_the_new_days_file) {
  fake_now = local_time(2026, 3, 14, 23, 59, 59, std::chrono::milliseconds(999));
  logger().log(LogLevel::INFO, "before");
  fake_now = local_time(2026, 3, 15, 0, 0, 0, std::chrono::milliseconds(5));
  logger().log(LogLevel::INFO, "after");

  EXPECT_EQ(lines_of("2026-03-14"),
            std::vector<std::string>{"2026-03-14 23:59:59.999 [ INFO] before"});
  EXPECT_EQ(lines_of("2026-03-15"),
            std::vector<std::string>{"2026-03-15 00:00:00.005 [ INFO] after"});
}

TEST_F(LoggerTest, set_log_dir_without_trailing_slash_creates_all_parents) {
  const std::string nested = dir.file("a/b/logs");
  logger().set_log_dir(nested);
  logger().log(LogLevel::INFO, "nested");

  EXPECT_TRUE(fs::is_directory(dir.file("a/b")));
  EXPECT_EQ(split_lines(read_text(nested + "/tarnwick_2026-03-14.log")).size(), 1u);
}

// The open file stays in use until the date changes, so "two" still lands in the first directory;
// moving fake_now on by 24 hours opens the new day's file in second_dir.
TEST_F(LoggerTest, set_log_dir_after_a_file_was_opened_takes_effect_at_the_next_date) {
  const std::string second_dir = dir.file("second");
  logger().log(LogLevel::INFO, "one");
  logger().set_log_dir(second_dir);
  logger().log(LogLevel::INFO, "two");

  EXPECT_EQ(lines_of("2026-03-14").size(), 2u);
  EXPECT_TRUE(fs::is_empty(second_dir));

  fake_now += std::chrono::hours(24);
  logger().log(LogLevel::INFO, "three");
  const auto moved = split_lines(read_text(second_dir + "/tarnwick_2026-03-15.log"));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_NE(moved[0].find("three"), std::string::npos);
}

// A directory below a regular file cannot be made (ENOTDIR, 20 on Linux); the message shows the
// path with a slash appended.
TEST_F(LoggerTest, set_log_dir_failure_throws_with_path_and_errno) {
  touch(dir.file("plain"));
  const std::string under_file = dir.file("plain") + "/logs";
  try {
    logger().set_log_dir(under_file);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Failed to create log directory: " + under_file +
                                             "/ (errno: 20, " + std::strerror(ENOTDIR) + ")");
  }
}

/// Lets this process write no byte past the start of a file (a full disk, for the logger), as
/// long as the object lives.
class NoRoomToWrite {
 public:
  // SIGXFSZ is ignored first, so a write past the limit fails instead of ending the process; only
  // the soft limit drops to 0, leaving the hard limit so the destructor can raise it back.
  NoRoomToWrite() : previous_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit none = previous_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  // The limit goes back before the default signal action does, so no write meets the zero limit
  // with that action in place.
  ~NoRoomToWrite() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  NoRoomToWrite(const NoRoomToWrite&) = delete;
  NoRoomToWrite& operator=(const NoRoomToWrite&) = delete;

 private:
  void (*previous_handler_)(int);
  rlimit previous_{};
};

// Each obstacle is removed again after the first line; the next line must reach the file.
TEST_F(LoggerTest, drops_lines_it_cannot_write_and_retries_with_the_next) {
  const std::string path = log_path("2026-03-14");
  {
    SCOPED_TRACE("a directory where the file should be");
    // A directory with the file's name makes the open fail and "lost" is dropped; removing it lets
    // a later open succeed.
    fs::create_directory(path);
    logger().log(LogLevel::INFO, "lost");
    fs::remove(path);
  }
  {
    SCOPED_TRACE("a full disk");
    // Makes the next line open the file again while the zero size limit is in force.
    logger().reset_for_testing();
    const NoRoomToWrite full;
    logger().log(LogLevel::INFO, "lost");
    // The open creates the file, but writing its first byte fails, so it stays empty.
    EXPECT_EQ(fs::file_size(path), 0u);
  }
  // With the limit lifted this line must be written, and neither lost line may appear.
  logger().log(LogLevel::INFO, "kept");

  const auto lines = lines_of("2026-03-14");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("kept"), std::string::npos);
}

TEST_F(LoggerTest, opening_a_file_removes_only_own_log_files_seven_days_old_or_more) {
  // Whole seconds, so every age below is an exact count of seconds before now.
  fake_now = local_time(2026, 3, 14, 12, 0, 0);
  const std::time_t now = std::chrono::system_clock::to_time_t(fake_now);
  const std::time_t day = 86400;
  struct Entry {
    std::string name;
    std::time_t age;
    bool removed;
  };
  // 8640 seconds is a tenth of a day, putting that file just under the seven-day cut; the others
  // test name, suffix and age separately.
  const std::vector<Entry> entries = {
      {"tarnwick_2026-03-07.log", 7 * day, true},
      {"tarnwick_2026-02-01.log", 40 * day, true},
      {"tarnwick_2026-03-08.log", 7 * day - 8640, false},  // 6.9 days
      {"notes.txt", 40 * day, false},
      {"tarnwick_backup.log", 40 * day, false},
      {"tarnwick_2026-02-02.log.gz", 40 * day, false},
  };
  for (const auto& entry : entries) {
    touch(dir.file(entry.name));
    set_mtime(dir.file(entry.name), now - entry.age);
  }
  // A directory with a matching name and a great age must be left alone.
  fs::create_directory(dir.file("tarnwick_2026-02-03.log"));
  set_mtime(dir.file("tarnwick_2026-02-03.log"), now - 40 * day);

  logger().log(LogLevel::INFO, "opens today's file");

  for (const auto& entry : entries) {
    EXPECT_EQ(fs::exists(dir.file(entry.name)), !entry.removed) << entry.name;
  }
  EXPECT_TRUE(fs::is_directory(dir.file("tarnwick_2026-02-03.log")));
  EXPECT_TRUE(fs::exists(log_path("2026-03-14")));
}

// Four threads write 250 lines each; a torn write would change the count of lines or break the
// pattern.
TEST_F(LoggerTest, lines_from_concurrent_threads_never_interleave) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        TARNWICK_LOG(LogLevel::INFO, "thread %d line %d", t, i);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }

  const auto lines = lines_of("2026-03-14");
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesPerThread));
  const std::regex shape(
      R"(2026-03-14 13:45:07\.042 \[ INFO\] \[test_logger\.cpp:\d+\] thread \d line \d+)");
  for (const auto& line : lines) {
    ASSERT_TRUE(std::regex_match(line, shape)) << line;
  }
}

}  // namespace
