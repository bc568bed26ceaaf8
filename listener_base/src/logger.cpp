#include "tarnwick/logger.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <memory>
#include <sstream>

#include "tarnwick/create_directory.hpp"

namespace tarnwick {
namespace {

constexpr double kSecondsPerDay = 86400.0;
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
  const size_t length = std::strftime(buffer, sizeof(buffer), format, &fields);
  return std::string(buffer, length);
}

// Only this system's own files: "tarnwick_" + YYYY-MM-DD + ".log". The directory may be shared
// with unrelated data (/tmp, a home directory), which must survive the clean-up.
bool is_daily_log_name(const std::string& name) {
  const std::string prefix = "tarnwick_";
  const std::string suffix = ".log";
  const size_t date_length = 10;
  if (name.size() != prefix.size() + date_length + suffix.size() ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  for (size_t i = 0; i < date_length; ++i) {
    const char c = name[prefix.size() + i];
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

Logger::Logger() { createDirectory(log_dir); }

Logger::~Logger() {
  if (log_file.is_open()) {
    log_file.close();
  }
}

void Logger::set_log_dir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex);
  log_dir = dir;
  if (log_dir.empty() || log_dir.back() != '/') {
    log_dir += '/';
  }
  createDirectory(log_dir);
}

void Logger::set_log_level(LogLevel level) {
  std::lock_guard<std::mutex> lock(mutex);
  threshold = level;
}

void Logger::log(LogLevel level, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!should_log(level, threshold)) {
    return;
  }
  const TimePoint time = now();
  check_and_rotate_log(time);
  if (!log_file.is_open()) {
    return;
  }
  log_file << get_current_time_str(time) << " [" << get_level_string(level) << "] " << message
           << std::endl;
  log_file.flush();
  if (!log_file) {
    // A failed write (a full disk) leaves the stream open but refusing every later line; closing
    // it makes the next line open the file again.
    log_file.close();
  }
}

void Logger::set_clock_for_testing(Clock test_clock) {
  std::lock_guard<std::mutex> lock(mutex);
  clock = std::move(test_clock);
}

void Logger::reset_for_testing() {
  std::lock_guard<std::mutex> lock(mutex);
  if (log_file.is_open()) {
    log_file.close();
  }
  log_file.clear();
  current_date.clear();
}

bool Logger::should_log(LogLevel level, LogLevel threshold) {
  return static_cast<int>(level) >= static_cast<int>(threshold);
}

std::string Logger::get_current_time_str(TimePoint now) {
  const auto since_epoch = now.time_since_epoch();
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
  if (today != current_date) {
    if (log_file.is_open()) {
      log_file.close();
    }
  } else if (log_file.is_open()) {
    return;
  }
  current_date = today;
  log_file.open(get_log_file_name(today), std::ios::out | std::ios::app);
  if (log_file.is_open()) {
    log_file.clear();
  }
  clean_old_logs(time);
}

void Logger::clean_old_logs(TimePoint time) const {
  DirHandle dir(opendir(log_dir.c_str()));
  if (!dir) {
    return;
  }
  const std::time_t now_seconds = std::chrono::system_clock::to_time_t(time);
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (entry->d_type != DT_REG || !is_daily_log_name(name)) {
      continue;
    }
    const std::string path = log_dir + name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
      continue;
    }
    if (std::difftime(now_seconds, status.st_mtime) / kSecondsPerDay >= kMaxLogAgeDays) {
      std::remove(path.c_str());
    }
  }
}

Logger::TimePoint Logger::now() const { return clock ? clock() : std::chrono::system_clock::now(); }

}  // namespace tarnwick
