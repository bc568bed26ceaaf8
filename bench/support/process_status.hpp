#pragma once

// Memory and CPU of a process (this one or a child) as Linux reports them in /proc.

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace bench_support {

inline std::string proc_path(pid_t pid, const char* file) {
  return pid <= 0 ? std::string("/proc/self/") + file : "/proc/" + std::to_string(pid) + "/" + file;
}

/// A "Vm..." value of /proc/<pid>/status (0 or less: this process) in KiB; -1 when unreadable.
inline double status_kib(const std::string& key, pid_t pid = 0) {
  std::ifstream status(proc_path(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) {
      return std::stod(line.substr(key.size() + 1));
    }
  }
  return -1;
}

/// Resets VmHWM to the current resident size, so the next peak belongs to what follows.
/// False when the kernel refused (another user's process, or an old kernel).
inline bool reset_peak_memory(pid_t pid = 0) {
  std::ofstream clear_refs(proc_path(pid, "clear_refs"));
  clear_refs << "5";
  clear_refs.flush();
  return static_cast<bool>(clear_refs);
}

/// User plus system CPU time of the process so far, in seconds; -1 when unreadable.
inline double cpu_seconds(pid_t pid = 0) {
  std::ifstream stat_file(proc_path(pid, "stat"));
  std::string text;
  std::getline(stat_file, text);
  // The command name may hold spaces; the fields after it are space-separated.
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) {
    return -1;
  }
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int index = 3; fields >> field; ++index) {  // field 3 is the state
    if (index == 14) {
      utime = std::stoull(field);
    } else if (index == 15) {
      stime = std::stoull(field);
      return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
  }
  return -1;
}

/// The machine's load averages as `uptime` shows them ("1.23 0.98 0.75").
inline std::string load_average() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace bench_support
