/*
 * Launches the agent binary under --ros-args, passing each parameter as "-p name:=value" and
 * adding log directory, Debug log level and database path unless the caller already set them. The
 * constructor creates dir before the start, and start_program sends the child's output to files in
 * dir. interrupt() and stderr_text() then work through the process handle and those files.
 */
#include "agent_process.hpp"

#include <signal.h>

#include "program_output.hpp"

namespace acceptance {

namespace {

// A parameter counts as an override only when it starts with "name:=", so "log_level:=Info"
// overrides log_level but "log_level_x:=1" does not; rfind at position 0 is a starts-with test.
bool overridden(const std::vector<std::string>& parameters, const std::string& name) {
  for (const auto& parameter : parameters) {
    if (parameter.rfind(name + ":=", 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::filesystem::path AgentProcess::default_database(const std::filesystem::path& dir) {
  return dir.parent_path() / "ros2.db";
}

AgentProcess::AgentProcess(const std::filesystem::path& dir,
                           const std::vector<std::string>& parameters,
                           const std::vector<std::string>& env)
    : dir_(dir), log_(dir / "logs") {
  std::filesystem::create_directories(dir);
  std::vector<std::string> all = parameters;
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"log_directory", (dir / "logs").string()},
      {"log_level", "Debug"},
      {"persistence_file_path", default_database(dir).string()}};
  for (const auto& [name, value] : defaults) {
    if (!overridden(parameters, name)) {
      all.push_back(name + ":=" + value);
    }
  }
  std::vector<std::string> argv = {VANTREL_NODE, "--ros-args"};
  for (const auto& parameter : all) {
    argv.push_back("-p");
    argv.push_back(parameter);
  }
  process_ = start_program(argv, dir / "stdout", dir / "stderr", env);
}

int AgentProcess::interrupt(std::chrono::milliseconds timeout) {
  // Only a live process is signalled, but wait_for_exit runs in every case, so the process is
  // reaped and -1 comes back when it outlives timeout.
  if (process_->running()) {
    ::kill(process_->pid(), SIGINT);
  }
  return wait_for_exit(*process_, timeout);
}

std::string AgentProcess::stderr_text() const { return read_file(dir_ / "stderr"); }

}  // namespace acceptance
