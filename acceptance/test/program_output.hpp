#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support/child_process.hpp"

namespace acceptance {

/// Starts `argv` (argv[0] a path) with its standard output appended to `out` and its standard
/// error to `err`; `env` ("NAME=value") is added to the test's environment. The returned process
/// is the program itself (the shell that redirects execs it), so its PID is the program's.
std::unique_ptr<test_support::ChildProcess> start_program(const std::vector<std::string>& argv,
                                                          const std::filesystem::path& out,
                                                          const std::filesystem::path& err,
                                                          const std::vector<std::string>& env = {});

/// The whole content of a file, or "" when it does not exist.
std::string read_file(const std::filesystem::path& path);

/// Waits up to `timeout` for the process to end by itself; returns its wait status, or -1 when
/// it was still running (it is then ended with SIGTERM).
int wait_for_exit(test_support::ChildProcess& process, std::chrono::milliseconds timeout);

/// True when a wait status says the program called exit(0).
bool exited_with_0(int status);

}  // namespace acceptance
