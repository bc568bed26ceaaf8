#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

/// A program started with posix_spawn and ended by its PID when the object goes: SIGTERM, up to
/// 5 s to exit, then SIGKILL. Header-only so benchmark programs can use it without GoogleTest.
/// With `talk` set, the child's stdin and stdout are pipes: `write_line` and `read_line` speak to
/// it line by line; otherwise it shares the parent's.
class ChildProcess {
 public:
  /// Starts `argv[0]` (a path) with `argv`; `extra_env` ("NAME=value") is added to the parent's
  /// environment, overriding entries of the same name. Throws std::runtime_error when spawn fails.
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::vector<std::string>& extra_env = {}, bool talk = false) {
    std::vector<std::string> args(argv);
    std::vector<std::string> env = merged_environment(extra_env);
    std::vector<char*> argv_ptrs = pointers(args);
    std::vector<char*> env_ptrs = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};
    if (talk) {
      if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        close_all({to_child[0], to_child[1], from_child[0], from_child[1]});
        throw std::runtime_error("pipe failed: " + std::string(std::strerror(errno)));
      }
      posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    }
    const int rc =
        ::posix_spawn(&pid_, argv_ptrs[0], &actions, nullptr, argv_ptrs.data(), env_ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    close_all({to_child[0], from_child[1]});
    stdin_ = to_child[1];
    stdout_ = from_child[0];
    if (rc != 0) {
      pid_ = -1;
      close_all({stdin_, stdout_});
      throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
  }

  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  /// True while the child has not exited.
  bool running() {
    if (pid_ <= 0 || exited_) {
      return false;
    }
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
    }
    return !exited_;
  }

  /// Ends the child (SIGTERM, then SIGKILL after 5 s) and returns its wait status.
  int stop() {
    close_all({stdin_});
    stdin_ = -1;
    if (pid_ > 0 && running()) {
      ::kill(pid_, SIGTERM);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        exited_ = true;
      }
    }
    close_all({stdout_});
    stdout_ = -1;
    return status_;
  }

  /// Writes `line` and a newline to the child's stdin. Returns false when the pipe is gone (the
  /// caller ignores SIGPIPE if the child may have died).
  bool write_line(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
      if (n <= 0) {
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  /// Reads one line (without its newline) from the child's stdout, waiting up to `timeout`.
  /// Returns false on timeout or end of output.
  bool read_line(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{stdout_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char chunk[4096];
      const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) {
        return false;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  static std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env(extra);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string text(*entry);
      const std::string name = text.substr(0, text.find('=') + 1);
      bool overridden = false;
      for (const std::string& e : extra) {
        overridden = overridden || e.compare(0, name.size(), name) == 0;
      }
      if (!overridden) {
        env.push_back(text);
      }
    }
    return env;
  }

  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) {
      result.push_back(&s[0]);
    }
    result.push_back(nullptr);
    return result;
  }

  static void close_all(std::initializer_list<int> fds) {
    for (const int fd : fds) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
};

}  // namespace test_support
