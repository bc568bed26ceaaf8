#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tarnwick/format_string.hpp"
#include "tarnwick/log_level.hpp"

namespace tarnwick {

/// The process-wide log: one file per local day ("tarnwick_YYYY-MM-DD.log") in a directory.
/// Shared by the executable and both libraries; every operation is thread-safe.
///
/// The directory is created (mode 0750) and checked by createDirectory when it is set, or at the
/// first line when it never was; the files are created with mode 0640. A log file that is a
/// symbolic link is never written through: the logger says so once on standard error and drops
/// the lines, as it does when the file cannot be opened at all.
class Logger {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  /// The single instance; constructed on first use.
  static Logger& getInstance();

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  /// Sets the directory (a '/' is appended when missing) and creates it; throws the exception of
  /// createDirectory when it cannot be created or is unsafe, and then keeps the directory it had.
  /// An open file stays in use until the date changes.
  void set_log_dir(const std::string& dir);
  void set_log_level(LogLevel level);
  /// Writes one line when `level` is at least the threshold; drops it when no file can be opened.
  void log(LogLevel level, const std::string& message);

  /// Test only: replaces the wall clock behind line times, file dates and the clean-up age.
  /// An empty function restores the system clock.
  void set_clock_for_testing(Clock clock);
  /// Test only: closes the open file and forgets its date, as a restarted process would.
  void reset_for_testing();

 private:
  using TimePoint = std::chrono::system_clock::time_point;

  struct FileCloser {
    void operator()(std::FILE* file) const;
  };

  Logger() = default;
  ~Logger() = default;

  static bool should_log(LogLevel level, LogLevel threshold);
  static std::string get_current_time_str(TimePoint now);
  static std::string get_current_date_str(TimePoint now);
  static std::string get_level_string(LogLevel level);
  std::string get_log_file_name(const std::string& date) const;
  void check_and_rotate_log(TimePoint now);
  void open_log_file(const std::string& path);
  /// Writes `problem` to standard error unless it was the last one written.
  void report_once(const std::string& problem);
  void clean_old_logs(TimePoint now) const;
  TimePoint now() const;

  std::string log_dir = "/tmp/tarnwick/logs/";
  std::mutex mutex;
  std::unique_ptr<std::FILE, FileCloser> log_file;  // null: no day's file is open
  std::string current_date;
  bool log_dir_checked = false;  // createDirectory passed for log_dir
  std::string reported_problem;  // the last text report_once wrote; cleared by an open
  LogLevel threshold = LogLevel::INFO;
  Clock clock;  // empty: the system clock
};

}  // namespace tarnwick

/// Logs through the process-wide logger with the calling file and line as prefix.
#define TARNWICK_LOG(level, ...)         \
  ::tarnwick::Logger::getInstance().log( \
      (level), ::tarnwick::detail::format_string(__FILE__, __LINE__, __VA_ARGS__))
