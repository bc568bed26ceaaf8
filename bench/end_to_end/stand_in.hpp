#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <test_support/child_process.hpp>

namespace e2e_bench {

using SystemTime = std::chrono::system_clock::time_point;

/// The rule-engine stand-in (tarnwick_rule_engine) on 127.0.0.1:22524 listing one topic and
/// recording every batch to a JSON Lines file. A thread reads its progress lines and keeps the
/// time each "batch N:" line arrived (the stand-in prints one per batch it accepted).
class StandIn {
 public:
  /// Starts the program; waits (up to 2 min) for the port while another program holds it.
  /// Throws std::runtime_error when it never listens.
  StandIn(const std::string& program, const std::string& topic, const std::string& out_file,
          const std::vector<std::string>& env);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  /// Records the stand-in has accepted for `topic` so far.
  long records(const std::string& topic) const;
  /// Sends a fault-control document ({"mode":"fail500",...}); throws when it is refused.
  void control(const nlohmann::json& command) const;
  /// Arrival times of the batch lines read so far.
  std::vector<SystemTime> batch_times() const;
  /// The records' "ts" of `topic` in the batches recorded since byte `offset` of the file, in
  /// the order they were delivered; moves `offset` past what was read.
  std::vector<double> recorded_timestamps(const std::string& topic, long& offset) const;
  /// Bytes the batch file holds now.
  long file_size() const;

 private:
  void read_progress();

  std::string out_file_;
  std::unique_ptr<test_support::ChildProcess> process_;
  mutable std::mutex mutex_;
  std::vector<SystemTime> batch_times_;  // guarded by mutex_
  std::thread reader_;
};

}  // namespace e2e_bench
