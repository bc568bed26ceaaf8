#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support/child_process.hpp"
#include "text_watch.hpp"

namespace acceptance {

/// `vantrel_node` in its own process, logging at Debug into `dir`/logs, its standard error in
/// `dir`/stderr, and (unless a parameter says otherwise) its database at `dir`/../ros2.db, so a
/// second agent in a sibling directory finds what the first one stored.
class AgentProcess {
 public:
  /// `parameters` are "name:=value" overrides; `env` ("NAME=value") is added to the test's.
  AgentProcess(const std::filesystem::path& dir, const std::vector<std::string>& parameters,
               const std::vector<std::string>& env = {});

  /// The agent's log lines so far.
  TextWatch& log() { return log_; }
  bool running() { return process_->running(); }
  /// Sends SIGINT, as Ctrl-C does, and waits up to `timeout` for the end; returns the wait
  /// status, -1 when the agent had not ended by then.
  int interrupt(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  std::string stderr_text() const;

  /// The database file used unless "persistence_file_path" is given.
  static std::filesystem::path default_database(const std::filesystem::path& dir);

 private:
  std::filesystem::path dir_;
  std::unique_ptr<test_support::ChildProcess> process_;
  TextWatch log_;
};

}  // namespace acceptance
