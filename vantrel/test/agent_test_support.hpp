// What the agent's tests share: a rule engine on the fixed port, publishers in other processes,
// and the agent's log lines.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/child_process.hpp"
#include "test_support/loopback_http_server.hpp"

namespace agent_test {

/// The rule engine on 127.0.0.1:22524: answers the active-topics request from a settable list
/// (or with a settable failure) and keeps every batch it accepted.
class RuleEngine {
 public:
  RuleEngine()
      : server_([this](const httplib::Request& request,
                       httplib::Response& response) { handle(request, response); },
                22524) {}

  void set_topics(const std::vector<std::string>& topics) {
    std::lock_guard<std::mutex> lock(mutex_);
    topics_status_ = 200;
    topics_body_ = nlohmann::json{{"topics", topics}}.dump();
  }
  /// Answers the topic list with `status` and `body` as they are.
  void set_topics_answer(int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    topics_status_ = status;
    topics_body_ = body;
  }
  ~RuleEngine() { hold_batches(false); }

  void set_messages_status(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_status_ = status;
  }
  /// While true, batch posts are held unanswered (then answered 503 and not accepted).
  void hold_batches(bool hold) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hold_batches_ = hold;
    }
    released_.notify_all();
  }
  /// Batch posts that arrived while batches were held.
  size_t held_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  /// Bodies of the batches answered with success, in arrival order.
  std::vector<std::string> accepted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
  }
  size_t refused_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
  }
  /// Records in all accepted batches, in order.
  std::vector<nlohmann::json> accepted_records() const {
    std::vector<nlohmann::json> records;
    for (const auto& body : accepted()) {
      const auto document = nlohmann::json::parse(body);
      for (const auto& record : document.at("messages")) {
        records.push_back(record);
      }
    }
    return records;
  }

 private:
  void handle(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (request.method == "GET" && request.path == "/ruleEngine/activeTopics") {
      response.status = topics_status_;
      response.set_content(topics_body_, "application/json");
    } else if (request.method == "POST" && request.path == "/ruleEngine/messages" &&
               hold_batches_) {
      ++held_;
      released_.wait_for(lock, std::chrono::seconds(60), [this] { return !hold_batches_; });
      response.status = 503;
      ++refused_;
    } else if (request.method == "POST" && request.path == "/ruleEngine/messages") {
      response.status = messages_status_;
      if (messages_status_ >= 200 && messages_status_ < 300) {
        accepted_.push_back(request.body);
      } else {
        ++refused_;
      }
    } else {
      response.status = 404;
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool hold_batches_ = false;
  size_t held_ = 0;
  int topics_status_ = 200;
  std::string topics_body_ = R"({"topics":[]})";
  int messages_status_ = 200;
  std::vector<std::string> accepted_;
  size_t refused_ = 0;
  test_support::LoopbackHttpServer server_;  // last: stops serving before the state goes
};

/// Everything the agent logged into `directory` so far.
inline std::string read_logs(const std::filesystem::path& directory) {
  std::string text;
  if (!std::filesystem::exists(directory)) {
    return text;
  }
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::ifstream file(entry.path());
    std::stringstream content;
    content << file.rdbuf();
    text += content.str();
  }
  return text;
}

inline size_t count_of(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

/// CDR of std_msgs/msg/String (little-endian, with its encapsulation header) as hex.
inline std::string string_message_hex(const std::string& text) {
  std::string bytes = {0, 1, 0, 0};
  const uint32_t length = static_cast<uint32_t>(text.size() + 1);
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<char>((length >> shift) & 0xff));
  }
  bytes += text;
  bytes.push_back('\0');
  std::string hex;
  char digits[3];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    hex += digits;
  }
  return hex;
}

/// A publisher in another process (the client layer's test peer) sending one payload
/// periodically until it is destroyed.
class Publisher {
 public:
  Publisher(const std::filesystem::path& scratch, const std::string& topic, const std::string& type,
            const std::string& hex_payload, const std::string& reliability = "reliable",
            const std::string& durability = "volatile", int period_ms = 50,
            const std::vector<std::string>& env = {})
      : child_(start(scratch, topic, type, hex_payload, reliability, durability, period_ms, env)) {
    std::string line;
    if (!child_.read_line(line, std::chrono::seconds(20)) || line != "ready") {
      throw std::runtime_error("publisher on " + topic + " did not start: " + line);
    }
  }

 private:
  static test_support::ChildProcess start(const std::filesystem::path& scratch,
                                          const std::string& topic, const std::string& type,
                                          const std::string& hex_payload,
                                          const std::string& reliability,
                                          const std::string& durability, int period_ms,
                                          const std::vector<std::string>& env) {
    std::string name = topic;
    for (auto& c : name) {
      c = c == '/' ? '_' : c;
    }
    const auto payload_file = scratch / ("payload" + name + ".hex");
    std::ofstream(payload_file) << hex_payload;
    return test_support::ChildProcess(
        {TEST_PEER, "publish", topic, type, reliability, durability, "10",
         "@" + payload_file.string(), std::to_string(period_ms), "0"},
        env, true);
  }

  test_support::ChildProcess child_;
};

}  // namespace agent_test
