/*
 * Runs the tarnwick_rule_engine binary on a fixed local port and reads back what it records.
 * Startup waits for a new listening line on stdout and retries while another socket holds the
 * port. Topics reach the process through a file swapped in by rename, and the control and status
 * endpoints are reached with a fresh HTTP client per call. Batches are read from a JSONL file that
 * persists across stop() and start(), and the counters of ended runs are added to
 * earlier_problems_, so problems() covers every run.
 */
#include "stand_in_process.hpp"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "program_output.hpp"
#include "test_support/wait_until.hpp"

namespace acceptance {

namespace {

constexpr int kPort = 22524;
// One budget for waiting out a foreign holder of the port across all launch attempts, not per
// attempt.
constexpr auto kPortWait = std::chrono::minutes(3);
const std::string kListening = "tarnwick_rule_engine listening on 127.0.0.1:";

/// Whether some socket listens on 127.0.0.1:kPort (or on any address at that port).
bool port_listened_on() {
  std::ifstream table("/proc/net/tcp");
  char port[8];
  // Formats the port as the local_address column shows it, a colon and four uppercase hex digits,
  // so 22524 becomes ":57FC".
  std::snprintf(port, sizeof(port), ":%04X", kPort);
  for (std::string line; std::getline(table, line);) {
    // "  sl  local_address rem_address   st ...": local 0100007F:5804, state 0A is LISTEN.
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // Only the last five characters are compared, so a listener on any local address at that port
    // counts; the size check keeps compare in range for empty or short fields.
    if (local.size() > 5 && local.compare(local.size() - 5, 5, port) == 0 && state == "0A") {
      return true;
    }
  }
  return false;
}

// Built anew for each request; the timeouts bound each request, so a hung process makes control()
// or status() throw instead of blocking the test.
httplib::Client client() {
  httplib::Client http("127.0.0.1", kPort);
  http.set_connection_timeout(std::chrono::seconds(2));
  http.set_read_timeout(std::chrono::seconds(5));
  return http;
}

size_t problems_of(const nlohmann::json& status) {
  // at() throws when either counter is absent from the status document.
  return status.at("violations").get<size_t>() + status.at("rejected").get<size_t>();
}

}  // namespace

StandInProcess::StandInProcess(const std::filesystem::path& dir,
                               const std::vector<std::string>& topics)
    : dir_(dir),
      topics_file_(dir / "topics.txt"),
      stdout_(dir / "stand_in.out"),
      out_(dir / "batches.jsonl") {
  std::filesystem::create_directories(dir);
  set_topics(topics);
  launch();
}

StandInProcess::~StandInProcess() {
  if (process_) {
    process_->stop();
  }
}

void StandInProcess::set_topics(const std::vector<std::string>& topics) {
  // Written aside and renamed, so a request never reads half a list.
  const auto next = dir_ / "topics.txt.next";
  {
    std::ofstream file(next);
    for (const auto& topic : topics) {
      file << topic << "\n";
    }
  }
  std::filesystem::rename(next, topics_file_);
}

void StandInProcess::launch() {
  // Another program on this machine (a demo, a benchmark) may hold the port for a while; the
  // CTest lock only keeps the project's own tests apart.
  const auto deadline = std::chrono::steady_clock::now() + kPortWait;
  for (;;) {
    // stand_in.out is appended to across runs, so listening lines are counted before this attempt
    // and only a later line counts as this start.
    const size_t started = stdout_.count(kListening);
    process_ =
        start_program({TARNWICK_RULE_ENGINE, "--port", std::to_string(kPort), "--topics-file",
                       topics_file_.string(), "--out", (dir_ / "batches.jsonl").string()},
                      dir_ / "stand_in.out", dir_ / "stand_in.err");
    // Stops waiting as soon as the process exits or prints a new listening line, at most 20 s.
    test_support::wait_until(
        [&] { return !process_->running() || stdout_.count(kListening) > started; },
        std::chrono::seconds(20));
    if (process_->running() && stdout_.count(kListening) > started) {
      return;
    }
    // A failed attempt is reaped, then the loop waits for the port to be free with whatever is
    // left of kPortWait; if it is still taken at the deadline, the error text is thrown.
    process_->stop();
    process_.reset();
    if (!test_support::wait_until([] { return !port_listened_on(); },
                                  std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now()))) {
      throw std::runtime_error("the rule-engine stand-in did not start: " + errors());
    }
  }
}

void StandInProcess::control(const nlohmann::json& request) {
  const auto response = client().Post("/control", request.dump(), "application/json");
  if (!response || response->status != 200) {
    throw std::runtime_error("the stand-in refused " + request.dump());
  }
}

nlohmann::json StandInProcess::status() const {
  const auto response = client().Get("/control/status");
  if (!response || response->status != 200) {
    throw std::runtime_error("the stand-in gave no status");
  }
  return nlohmann::json::parse(response->body);
}

size_t StandInProcess::problems() {
  // After stop(), process_ is null and only the saved counts remain, so status() is not asked of
  // an ended process.
  return earlier_problems_ + (process_ ? problems_of(status()) : 0);
}

// Needs a running process: status() is called and process_ is dereferenced without a check.
int StandInProcess::stop() {
  earlier_problems_ += problems_of(status());  // its counters end with the process
  const int status = process_->stop();
  process_.reset();
  return status;
}

void StandInProcess::start() { launch(); }

const std::vector<Batch>& StandInProcess::batches() {
  // new_lines yields only lines added since the previous call, so each line is parsed once and
  // batches_ grows in arrival order; a line that is not JSON makes parse throw.
  for (const auto& line : out_.new_lines()) {
    batches_.push_back({nlohmann::json::parse(line), line.size()});
  }
  return batches_;
}

size_t StandInProcess::count(const std::string& topic) {
  size_t found = 0;
  for (const auto& batch : batches()) {
    for (const auto& entry : batch.document.at("messages")) {
      // Entries without a "topic" field match nothing; a batch without "messages" makes at()
      // throw.
      found += entry.value("topic", "") == topic ? 1 : 0;
    }
  }
  return found;
}

const nlohmann::json* StandInProcess::last(const std::string& topic) {
  const auto& all = batches();
  // Walks batches and their entries backwards, so the first match is the newest; the pointer
  // refers into batches_, which the next batches() call may reallocate.
  for (auto batch = all.rbegin(); batch != all.rend(); ++batch) {
    const auto& entries = batch->document.at("messages");
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (entry->value("topic", "") == topic) {
        return &*entry;
      }
    }
  }
  return nullptr;
}

std::vector<nlohmann::json> StandInProcess::records(const std::string& topic) {
  std::vector<nlohmann::json> found;
  for (const auto& batch : batches()) {
    for (const auto& entry : batch.document.at("messages")) {
      if (entry.value("topic", "") == topic) {
        found.push_back(entry);
      }
    }
  }
  return found;
}

std::string StandInProcess::errors() const { return read_file(dir_ / "stand_in.err"); }

}  // namespace acceptance
