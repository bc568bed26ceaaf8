#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "tarnwick/format_string.hpp"
#include "tarnwick/log_level.hpp"

namespace tarnwick {

/// The process-wide log: one file per local day ("tarnwick_YYYY-MM-DD.log") in a directory.
/// Shared by the executable and both libraries; every operation is thread-safe.
class Logger {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  /// The single instance; constructed on first use. Throws when the default directory
  /// cannot be created (the next call tries again).
  static Logger& getInstance();

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  /// Sets the directory (a '/' is appended when missing) and creates it; throws on failure.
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

  Logger();
  ~Logger();

  static bool should_log(LogLevel level, LogLevel threshold);
  static std::string get_current_time_str(TimePoint now);
  static std::string get_current_date_str(TimePoint now);
  static std::string get_level_string(LogLevel level);
  std::string get_log_file_name(const std::string& date) const;
  void check_and_rotate_log(TimePoint now);
  void clean_old_logs(TimePoint now) const;
  TimePoint now() const;

  std::string log_dir = "/tmp/tarnwick/logs/";
  std::mutex mutex;
  std::ofstream log_file;
  std::string current_date;
  LogLevel threshold = LogLevel::INFO;
  Clock clock;  // empty: the system clock
};

}  // namespace tarnwick

/// Logs through the process-wide logger with the calling file and line as prefix.
#define TARNWICK_LOG(level, ...)         \
  ::tarnwick::Logger::getInstance().log( \
      (level), ::tarnwick::detail::format_string(__FILE__, __LINE__, __VA_ARGS__))
