#pragma once

// Runs a tool to completion and keeps what it printed, for tests of its exit status and text.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <test_support/temp_dir.hpp>

extern char** environ;

namespace tools_test {

struct ProgramResult {
  int exit_status = -1;  ///< -1 when the program did not exit normally
  std::string output;    ///< stdout and stderr together
};

/// Starts `argv[0]` with `argv` (the environment is the test's) and waits for it to end.
inline ProgramResult run_program(const std::vector<std::string>& argv) {
  test_support::TempDir dir;
  const std::string output_file = dir.file("output");
  std::vector<std::string> args(argv);
  std::vector<char*> pointers;
  for (std::string& arg : args) {
    pointers.push_back(&arg[0]);
  }
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(output_file);
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

}  // namespace tools_test
