/*
 * Helpers for test child processes: start a program under a shell that appends its output to
 * files, read a file whole, and turn a bounded wait into a wait status.
 */
#include "program_output.hpp"

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "test_support/wait_until.hpp"

namespace acceptance {

std::unique_ptr<test_support::ChildProcess> start_program(const std::vector<std::string>& argv,
                                                          const std::filesystem::path& out,
                                                          const std::filesystem::path& err,
                                                          const std::vector<std::string>& env) {
  // The items after the script become the shell's $0 and $@, so "$0" "$@" is argv itself; exec
  // replaces the shell, and >> appends, so a restarted program keeps the earlier output.
  std::vector<std::string> shell = {
      "/bin/sh", "-c", "exec \"$0\" \"$@\" >>\"" + out.string() + "\" 2>>\"" + err.string() + "\""};
  shell.insert(shell.end(), argv.begin(), argv.end());
  return std::make_unique<test_support::ChildProcess>(shell, env);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int wait_for_exit(test_support::ChildProcess& process, std::chrono::milliseconds timeout) {
  // stop() runs whether or not the wait succeeded, so the process is always reaped; its status is
  // discarded when it had not ended within timeout.
  const bool ended = test_support::wait_until([&] { return !process.running(); }, timeout);
  const int status = process.stop();
  return ended ? status : -1;
}

bool exited_with_0(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace acceptance
