#include "stand_in.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <httplib.h>

namespace e2e_bench {

namespace {

constexpr int kPort = 22524;

httplib::Client client() {
  httplib::Client c("127.0.0.1", kPort);
  // A request that gets no answer within 10 s comes back empty, and records and control turn that
  // into a std::runtime_error.
  c.set_read_timeout(10, 0);
  return c;
}

}  // namespace

StandIn::StandIn(const std::string& program, const std::string& topic, const std::string& out_file,
                 const std::vector<std::string>& env)
    : out_file_(out_file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    process_ = std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{program, "--port", std::to_string(kPort), "--topic", topic,
                                 "--out", out_file},
        env, true);
    std::string line;
    // The rfind(..., 0) == 0 test is a prefix match. A child that printed something else, or
    // nothing within 10 s, is dropped and a new one is started.
    if (process_->read_line(line, std::chrono::seconds(10)) &&
        line.rfind("tarnwick_rule_engine listening", 0) == 0) {
      break;
    }
    process_.reset();  // the port is taken (another build's tests): try again shortly
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the rule-engine stand-in never listened on port 22524");
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // The reader starts only after the listening line has been consumed, so that line can never be
  // counted as a batch.
  reader_ = std::thread([this] { read_progress(); });
}

StandIn::~StandIn() {
  process_->stop();  // ends the output, so the reader returns
  reader_.join();
}

void StandIn::read_progress() {
  std::string line;
  for (;;) {
    // The 1 s timeout lets the loop check on the child. It returns only when a read times out and
    // the process has exited.
    if (!process_->read_line(line, std::chrono::seconds(1))) {
      if (!process_->running()) {
        return;
      }
      continue;
    }
    if (line.rfind("batch ", 0) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      // This is the time this thread read the line, not the time the child accepted the batch.
      // system_clock is used so find_stalls can compare it with the records' "ts" in seconds since
      // the epoch.
      batch_times_.push_back(std::chrono::system_clock::now());
    }
  }
}

long StandIn::records(const std::string& topic) const {
  const auto response = client().Get("/control/status");
  if (!response || response->status != 200) {
    throw std::runtime_error("the stand-in does not answer its status");
  }
  const auto status = nlohmann::json::parse(response->body);
  const auto& records = status.at("records");
  // A topic with no records yet counts as 0, but a status document without "records" makes at()
  // throw.
  return records.contains(topic) ? records.at(topic).get<long>() : 0;
}

void StandIn::control(const nlohmann::json& command) const {
  const auto response = client().Post("/control", command.dump(), "application/json");
  if (!response || response->status != 200) {
    throw std::runtime_error("the stand-in refused " + command.dump());
  }
}

std::vector<SystemTime> StandIn::batch_times() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy taken under the lock lets the caller use it while the reader keeps appending.
  return batch_times_;
}

std::vector<double> StandIn::recorded_timestamps(const std::string& topic, long& offset) const {
  std::ifstream file(out_file_);
  file.seekg(offset);
  std::vector<double> stamps;
  for (std::string line; std::getline(file, line);) {
    // getline sets eof only when the last line has no newline yet. Such a line is left unread and
    // offset is not moved past it.
    if (file.eof()) {
      break;  // a line still being written: read it next time
    }
    // The +1 counts the newline that getline removed. For example, a 120-character line moves
    // offset by 121 bytes.
    offset += static_cast<long>(line.size()) + 1;
    const nlohmann::json batch = nlohmann::json::parse(line);
    for (const auto& record : batch.at("messages")) {
      if (record.at("topic") == topic) {
        stamps.push_back(record.at("ts").get<double>());
      }
    }
  }
  return stamps;
}

long StandIn::file_size() const {
  std::error_code error;
  const auto size = std::filesystem::file_size(out_file_, error);
  // Before the child has created the file, the size reads as 0 instead of throwing.
  return error ? 0 : static_cast<long>(size);
}

}  // namespace e2e_bench
