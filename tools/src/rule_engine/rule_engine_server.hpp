#pragma once

#include <httplib.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "rule_engine/fault_mode.hpp"
#include "rule_engine/topic_source.hpp"

namespace tarnwick_tools {

/// The rule-engine stand-in's HTTP side on 127.0.0.1: the topic list, the message endpoint
/// (checked, appended to a JSON Lines file, counted), and run-time fault control.
class RuleEngineServer {
 public:
  /// `progress` gets a line per batch, `errors` every violation; both are written under the
  /// server's lock and must outlive it. Throws std::runtime_error when `out_file` cannot be
  /// opened for appending.
  RuleEngineServer(TopicSource topics, const std::optional<std::string>& out_file,
                   std::ostream& progress, std::ostream& errors);
  ~RuleEngineServer();
  RuleEngineServer(const RuleEngineServer&) = delete;
  RuleEngineServer& operator=(const RuleEngineServer&) = delete;

  /// Binds 127.0.0.1:`port` (0: any free port), serves on its own thread and returns the port.
  /// Throws std::runtime_error when the bind fails.
  int start(int port);
  /// Releases held requests and stops serving; idempotent.
  void stop();

  FaultMode& faults() { return faults_; }
  /// {"batches":n,"records":{topic:n},"rejected":n,"violations":n,"fault":{...}}
  nlohmann::json status() const;
  /// Totals for the end of a run, several lines.
  std::string summary() const;

 private:
  void serve_topics(httplib::Response& response);
  void serve_messages(const httplib::Request& request, httplib::Response& response);
  void serve_control(const httplib::Request& request, httplib::Response& response);
  /// Answers a request that a fault applies to; false when none does.
  bool answer_fault(bool topics, httplib::Response& response);

  TopicSource topics_;
  FaultMode faults_;
  httplib::Server server_;
  std::thread thread_;

  /// Guards the members below and the two streams; taken before the fault mode's own lock.
  mutable std::mutex mutex_;
  std::ostream& progress_;
  std::ostream& errors_;
  std::ofstream out_;
  size_t batches_ = 0;
  size_t rejected_ = 0;
  size_t violations_ = 0;
  std::map<std::string, size_t> records_;
};

}  // namespace tarnwick_tools
