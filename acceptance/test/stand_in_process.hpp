#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support/child_process.hpp"
#include "text_watch.hpp"

namespace acceptance {

/// One batch the stand-in recorded: the parsed document and the size of its body.
struct Batch {
  nlohmann::json document;
  size_t body_bytes = 0;
};

/// `tarnwick_rule_engine` on 127.0.0.1:22524 in its own process, listing topics from a file in
/// `dir` that can be rewritten while it runs, recording batches in `dir`/batches.jsonl. It can
/// be stopped and started again; what it recorded survives in the file across its runs.
class StandInProcess {
 public:
  /// Starts the stand-in and waits until it listens; while another program holds the port, up
  /// to 3 minutes for it to be free. Throws when the stand-in cannot start.
  StandInProcess(const std::filesystem::path& dir, const std::vector<std::string>& topics);
  ~StandInProcess();
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  /// Replaces the topic list; the next active-topics request gets it.
  void set_topics(const std::vector<std::string>& topics);
  /// POST /control with `request` ({"mode":"fail500",...}); throws unless it is accepted.
  void control(const nlohmann::json& request);
  /// GET /control/status of the running process; throws when it does not answer.
  nlohmann::json status() const;
  /// Violations and rejected bodies of all runs so far.
  size_t problems();

  /// Ends the process (SIGTERM) and returns its wait status; the port is then closed.
  int stop();
  /// Starts the process again after stop(), with the same files.
  void start();
  bool running() const { return process_ != nullptr; }

  /// Every batch recorded so far by all runs, in arrival order (new ones parsed once each).
  const std::vector<Batch>& batches();
  /// How many entries of `topic` all batches so far hold.
  size_t count(const std::string& topic);
  /// The latest entry of `topic`, or null; valid until the next call.
  const nlohmann::json* last(const std::string& topic);
  /// The entries of `topic` in all batches so far, in arrival order.
  std::vector<nlohmann::json> records(const std::string& topic);
  /// What the stand-in printed on standard error (violations among it).
  std::string errors() const;

 private:
  void launch();

  std::filesystem::path dir_;
  std::filesystem::path topics_file_;
  std::unique_ptr<test_support::ChildProcess> process_;
  TextWatch stdout_;
  TextWatch out_;
  std::vector<Batch> batches_;
  size_t earlier_problems_ = 0;  ///< of the runs that ended
};

}  // namespace acceptance
