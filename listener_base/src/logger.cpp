/*
 * Writes timestamped lines to one log file per local day in a configurable directory, through a
 * single process-wide Logger whose members one mutex guards. Each log call applies the level
 * threshold, then calls check_and_rotate_log. On a new date or a closed file, that step creates
 * the directory if it was never checked, opens the day's file for appending, and removes this
 * logger's own files that are a week old. Problems that stop logging go to stderr, each printed
 * once while it repeats. A test clock can replace system_clock to drive rotation.
 */
#include "tarnwick/logger.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <memory>
#include <sstream>

#include "tarnwick/create_directory.hpp"

namespace tarnwick {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// A file is deleted once its modification time is 7 × 86400 seconds or more before the current log
// time.
constexpr double kMaxLogAgeDays = 7.0;

struct DirCloser {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::tm local_time(std::time_t seconds) {
  std::tm fields{};
  localtime_r(&seconds, &fields);
  return fields;
}

std::string format_local(std::time_t seconds, const char* format) {
  const std::tm fields = local_time(seconds);
  char buffer[64];
  // strftime returns 0 when the result does not fit in 64 bytes, so the string is then empty.
  const size_t length = std::strftime(buffer, sizeof(buffer), format, &fields);
  return std::string(buffer, length);
}

// Only this system's own files: "tarnwick_" + YYYY-MM-DD + ".log". The directory may be shared
// with unrelated data (/tmp, a home directory), which must survive the clean-up.
bool is_daily_log_name(const std::string& name) {
  const std::string prefix = "tarnwick_";
  const std::string suffix = ".log";
  const size_t date_length = 10;
  // The name must be exactly 9 + 10 + 4 = 23 characters, so extra text before the suffix or a
  // shorter date fails here.
  if (name.size() != prefix.size() + date_length + suffix.size() ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  for (size_t i = 0; i < date_length; ++i) {
    const char c = name[prefix.size() + i];
    // Positions 4 and 7 of the date must be '-' and the rest digits. Whether the digits form a
    // real date is not checked.
    const bool separator = (i == 4 || i == 7);
    if (separator ? c != '-' : !std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace

Logger& Logger::getInstance() {
  // Defined here, in the shared library, so the executable and both libraries share one object.
  static Logger instance;
  return instance;
}

void Logger::FileCloser::operator()(std::FILE* file) const { std::fclose(file); }

void Logger::set_log_dir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex);
  std::string with_slash = dir;
  // The trailing slash lets get_log_file_name concatenate directly. An empty dir becomes "/".
  if (with_slash.empty() || with_slash.back() != '/') {
    with_slash += '/';
  }
  createDirectory(with_slash);  // throws before a refused directory is taken
  log_dir = with_slash;
  // An already open file is not closed, so the new directory takes effect at the next date change
  // or reopen.
  log_dir_checked = true;
}

void Logger::set_log_level(LogLevel level) {
  std::lock_guard<std::mutex> lock(mutex);
  threshold = level;
}

void Logger::log(LogLevel level, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex);
  // The level is checked before the clock is read, so filtered lines never trigger rotation or
  // clean-up.
  if (!should_log(level, threshold)) {
    return;
  }
  const TimePoint time = now();
  check_and_rotate_log(time);
  if (!log_file) {
    return;
  }
  const std::string line =
      get_current_time_str(time) + " [" + get_level_string(level) + "] " + message + '\n';
  std::fwrite(line.data(), 1, line.size(), log_file.get());
  if (std::fflush(log_file.get()) != 0 || std::ferror(log_file.get()) != 0) {
    // A failed write (a full disk) leaves the stream refusing every later line; closing it makes
    // the next line open the file again.
    log_file.reset();
  }
}

void Logger::set_clock_for_testing(Clock test_clock) {
  std::lock_guard<std::mutex> lock(mutex);
  clock = std::move(test_clock);
}

void Logger::reset_for_testing() {
  std::lock_guard<std::mutex> lock(mutex);
  log_file.reset();
  // Clearing current_date forces the next line to reopen the file. Clearing reported_problem lets
  // the same problem print again.
  current_date.clear();
  reported_problem.clear();
}

bool Logger::should_log(LogLevel level, LogLevel threshold) {
  // Compares the enumerators' integer values: a level passes when it is at or above the threshold.
  return static_cast<int>(level) >= static_cast<int>(threshold);
}

std::string Logger::get_current_time_str(TimePoint now) {
  const auto since_epoch = now.time_since_epoch();
  // floor keeps the fraction non-negative even before the epoch. For example, 12.3456 s gives 12 s
  // and 345600 µs, printed as ".345".
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch - seconds);
  std::ostringstream text;
  text << format_local(static_cast<std::time_t>(seconds.count()), "%Y-%m-%d %H:%M:%S") << '.'
       << std::setw(3) << std::setfill('0') << micros.count() / 1000;
  return text.str();
}

std::string Logger::get_current_date_str(TimePoint now) {
  return format_local(std::chrono::system_clock::to_time_t(now), "%Y-%m-%d");
}

std::string Logger::get_level_string(LogLevel level) {
  switch (level) {
    case LogLevel::DEBUG:
      return "DEBUG";
    case LogLevel::INFO:
      // INFO and WARN carry a leading space so that every level is five characters wide.
      return " INFO";
    case LogLevel::WARN:
      return " WARN";
    case LogLevel::ERROR:
      return "ERROR";
  }
  return "UNKNOWN";
}

std::string Logger::get_log_file_name(const std::string& date) const {
  return log_dir + "tarnwick_" + date + ".log";
}

void Logger::check_and_rotate_log(TimePoint time) {
  const std::string today = get_current_date_str(time);
  // A new date closes the old file. The same date with no open file, after a failed write or open,
  // tries to open it again.
  if (today != current_date) {
    log_file.reset();
  } else if (log_file) {
    return;
  }
  current_date = today;
  if (!log_dir_checked) {
    // The default directory, never set: created and checked here, so that a directory another
    // user made in its place stops the log only, not a process that logs elsewhere.
    try {
      createDirectory(log_dir);
      log_dir_checked = true;
    } catch (const std::runtime_error& error) {
      report_once(std::string("tarnwick: no log file: ") + error.what());
      return;
    }
  }
  // Old files are removed only when a file is being opened, not on every line.
  open_log_file(get_log_file_name(today));
  clean_old_logs(time);
}

void Logger::open_log_file(const std::string& path) {
  // O_NOFOLLOW makes the open fail with ELOOP when the final path component is a symbolic link.
  // Mode 0640 applies only when the file is created, and the umask still narrows it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) {
    if (errno == ELOOP) {
      report_once("tarnwick: not writing the log file " + path + ": it is a symbolic link");
    }
    return;
  }
  // If fdopen fails, the descriptor is not owned by any stream, so it is closed here.
  log_file.reset(::fdopen(fd, "a"));
  if (!log_file) {
    ::close(fd);
    return;
  }
  // A successful open forgets the last problem, so a recurrence is printed again.
  reported_problem.clear();
}

void Logger::report_once(const std::string& problem) {
  // Only consecutive repeats are suppressed: two problems that alternate are each printed every
  // time.
  if (problem != reported_problem) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    reported_problem = problem;
  }
}

void Logger::clean_old_logs(TimePoint time) const {
  DirHandle dir(opendir(log_dir.c_str()));
  if (!dir) {
    return;
  }
  const std::time_t now_seconds = std::chrono::system_clock::to_time_t(time);
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!is_daily_log_name(name)) {
      continue;
    }
    // The entry itself, never what a link names: only regular files go.
    const std::string path = log_dir + name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      continue;
    }
    if (std::difftime(now_seconds, status.st_mtime) / kSecondsPerDay >= kMaxLogAgeDays) {
      ::unlink(path.c_str());
    }
  }
}

// An empty test clock means the system clock.
Logger::TimePoint Logger::now() const { return clock ? clock() : std::chrono::system_clock::now(); }

}  // namespace tarnwick
