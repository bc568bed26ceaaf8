// The rule-engine stand-in as a program, spoken to over HTTP on a free loopback port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <test_support/child_process.hpp>

#include <test_support/temp_dir.hpp>
#include <test_support/wait_until.hpp>
#include "run_program.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Bounds each wait for a stdout line and each wait_until poll at ten seconds, so a program that
// never answers fails the test instead of blocking it.
constexpr auto kLimit = std::chrono::milliseconds(10000);
// Compact JSON with each record's keys in sorted order (msg, msgType, topic, ts) and two records
// on /a and /b; the tests expect it to be accepted with no violations, counted as 2 records and
// written to the --out file byte for byte.
const std::string kBatchA =
    R"({"messages":[{"msg":{"data":"x"},"msgType":"std_msgs/msg/String","topic":"/a","ts":1.5},)"
    R"({"msg":{"data":"y"},"msgType":"std_msgs/msg/String","topic":"/b","ts":2.5}]})";
// One record on /a, so that after kBatchA the total for /a becomes 2; it is also the smallest
// valid body for probing fault modes.
const std::string kBatchB =
    R"({"messages":[{"msg":{"data":"z"},"msgType":"std_msgs/msg/String","topic":"/a","ts":3.0}]})";

/// The stand-in started on a free port; its stdout is read line by line.
class StandIn {
 public:
  // Puts the program path and "--port 0" before the caller's options, so the OS picks a free port.
  // It then waits up to kLimit for the first stdout line, which must start with the listening
  // prefix. The port is parsed from the rest of that line: "...127.0.0.1:41234" gives 41234. Any
  // other first line, or none, throws with whatever was read.
  explicit StandIn(std::vector<std::string> args) {
    args.insert(args.begin(), {TARNWICK_RULE_ENGINE, "--port", "0"});
    process_ = std::make_unique<test_support::ChildProcess>(args, std::vector<std::string>{}, true);
    std::string line;
    const std::string prefix = "tarnwick_rule_engine listening on 127.0.0.1:";
    if (!process_->read_line(line, kLimit) || line.rfind(prefix, 0) != 0) {
      throw std::runtime_error("stand-in did not start: " + line);
    }
    // std::stoi reads the leading digits and ignores any trailing text on the line.
    port_ = std::stoi(line.substr(prefix.size()));
  }

  // Each call makes a new client, so no connection state carries from one request to the next. A
  // test passes a read timeout shorter than the 5 s default when it expects the program to hold a
  // request unanswered.
  std::unique_ptr<httplib::Client> client(std::chrono::milliseconds read_timeout = 5s) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_read_timeout(read_timeout);
    return client;
  }
  // Returns -1 when no response arrives (refused connection or timeout), which cannot be mistaken
  // for any HTTP status.
  int get_status(const std::string& path) const {
    const auto response = client()->Get(path.c_str());
    return response ? response->status : -1;
  }
  // Sends `body` as application/json and, like get_status, returns -1 when there is no response.
  int post(const std::string& path, const std::string& body) const {
    const auto response = client()->Post(path.c_str(), body, "application/json");
    return response ? response->status : -1;
  }
  int port() const { return port_; }
  // Parses /control/status, where the tests read the counters batches, records, violations and
  // rejected, plus the current fault.
  json status() const { return json::parse(client()->Get("/control/status")->body); }
  /// The next stdout line that starts with `prefix`.
  bool read_line_starting(const std::string& prefix, std::string& line) {
    while (process_->read_line(line, kLimit)) {
      if (line.rfind(prefix, 0) == 0) {
        return true;
      }
    }
    return false;
  }
  test_support::ChildProcess& process() { return *process_; }

 private:
  std::unique_ptr<test_support::ChildProcess> process_;
  int port_ = 0;
};

// A file that cannot be opened gives an empty vector.
std::vector<std::string> lines_of(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The --topic values come first and the file's entries follow. Because the file is read again for
// each request, /a disappears after the rewrite. Lines starting with '#' and blank lines are
// skipped, and surrounding spaces are trimmed, so "  /c  " becomes "/c".
TEST(RuleEngineStandIn, lists_given_topics_and_rereads_the_topics_file_on_each_request) {
  test_support::TempDir dir;
  const std::string file = dir.file("topics");
  std::ofstream(file) << "/a\n";
  StandIn stand_in({"--topic", "/fixed", "--topics-file", file});
  auto response = stand_in.client()->Get("/ruleEngine/activeTopics");
  ASSERT_TRUE(response);
  EXPECT_EQ(json::parse(response->body), json::parse(R"({"topics":["/fixed","/a"]})"));
  // Opening the ofstream truncates the file, so only the new lines remain.
  std::ofstream(file) << "/b\n# a comment\n\n  /c  \n";
  response = stand_in.client()->Get("/ruleEngine/activeTopics");
  ASSERT_TRUE(response);
  EXPECT_EQ(json::parse(response->body), json::parse(R"({"topics":["/fixed","/b","/c"]})"));
}

TEST(RuleEngineStandIn, appends_each_batch_as_one_line_and_counts_records_per_topic) {
  test_support::TempDir dir;
  const std::string out = dir.file("batches.jsonl");
  StandIn stand_in({"--out", out});
  EXPECT_EQ(stand_in.post("/ruleEngine/messages", kBatchA), 200);
  std::string line;
  // The summary counts this batch alone: 2 records, one per topic, listed in topic order.
  ASSERT_TRUE(stand_in.read_line_starting("batch 1:", line));
  EXPECT_EQ(line, "batch 1: 2 records | /a 1 | /b 1");
  EXPECT_EQ(stand_in.post("/ruleEngine/messages", kBatchB), 200);
  // Each accepted body is appended as one line, unchanged, in arrival order.
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{kBatchA, kBatchB}));
  const json status = stand_in.status();
  EXPECT_EQ(status["batches"], 2);
  // Record counts add up per topic across batches: /a gets 1 from kBatchA and 1 from kBatchB,
  // giving 2.
  EXPECT_EQ(status["records"], json::parse(R"({"/a":2,"/b":1})"));
  EXPECT_EQ(status["violations"], 0);
}

// Bodies that parse but break the format are still answered 200 and stored: keys out of order
// (topic before msg), whitespace after a colon, and an unexpected "id" key. The truncated body is
// answered 400. The expected totals, 4 violations against 3 batches and 1 rejected body, show that
// the rejected body adds to violations but not to batches.
TEST(RuleEngineStandIn, counts_each_violation_and_rejects_a_body_that_is_not_json) {
  StandIn stand_in({});
  const std::string unsorted = R"({"messages":[{"topic":"/a","msg":{},"msgType":"t","ts":1.5}]})";
  const std::string not_compact = R"({"messages": []})";
  const std::string extra =
      R"({"messages":[{"id":1,"msg":{},"msgType":"t","topic":"/a","ts":1.5}]})";
  for (const auto& body : {unsorted, not_compact, extra}) {
    EXPECT_EQ(stand_in.post("/ruleEngine/messages", body), 200) << body;
  }
  EXPECT_EQ(stand_in.post("/ruleEngine/messages", "{\"messages\":["), 400);
  const json status = stand_in.status();
  EXPECT_EQ(status["violations"], 4);
  EXPECT_EQ(status["batches"], 3);
  EXPECT_EQ(status["rejected"], 1);
}

// While fail500 lasts, both endpoints answer 500. Polling until a post succeeds waits out the one
// second. Records end at /a 1, so the batch answered 500 was not stored.
TEST(RuleEngineStandIn, answers_500_while_told_to_fail_and_normally_once_the_time_is_up) {
  StandIn stand_in({});
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"fail500","seconds":1})"), 200);
  EXPECT_EQ(stand_in.get_status("/ruleEngine/activeTopics"), 500);
  EXPECT_EQ(stand_in.post("/ruleEngine/messages", kBatchB), 500);
  EXPECT_TRUE(test_support::wait_until(
      [&] { return stand_in.post("/ruleEngine/messages", kBatchB) == 200; }, kLimit));
  EXPECT_EQ(stand_in.status()["records"], json::parse(R"({"/a":1})"));
}

TEST(RuleEngineStandIn, fails_only_the_endpoints_it_is_told_to) {
  StandIn stand_in({});
  // With "endpoints":"messages" only the message endpoint fails. No "seconds" is given, and the
  // fault still takes effect.
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"fail500","endpoints":"messages"})"), 200);
  EXPECT_EQ(stand_in.get_status("/ruleEngine/activeTopics"), 200);
  EXPECT_EQ(stand_in.post("/ruleEngine/messages", kBatchB), 500);
}

// --fail500-for starts the program already failing; posting mode "ok" ends the fault before its 60
// seconds are up.
TEST(RuleEngineStandIn, starts_failing_for_the_seconds_given_on_the_command_line) {
  StandIn stand_in({"--fail500-for", "60"});
  EXPECT_EQ(stand_in.get_status("/ruleEngine/activeTopics"), 500);
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"ok"})"), 200);
  EXPECT_EQ(stand_in.get_status("/ruleEngine/activeTopics"), 200);
}

// During a hang the program holds the request with no answer. The 500 ms client gives up with no
// response, and batches stays 0 while /control/status still answers. Once the 3 seconds pass, a
// post succeeds and batches becomes 1.
TEST(RuleEngineStandIn, holds_requests_unanswered_during_a_hang_and_records_none_of_them) {
  StandIn stand_in({});
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"hang","seconds":3})"), 200);
  const auto started = std::chrono::steady_clock::now();
  const auto response =
      stand_in.client(500ms)->Post("/ruleEngine/messages", kBatchB, "application/json");
  EXPECT_FALSE(response);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_EQ(stand_in.status()["batches"], 0);
  EXPECT_TRUE(test_support::wait_until(
      [&] { return stand_in.post("/ruleEngine/messages", kBatchB) == 200; }, kLimit));
  EXPECT_EQ(stand_in.status()["batches"], 1);
}

TEST(RuleEngineStandIn, answers_after_the_delay_while_slow_and_records_the_batch) {
  StandIn stand_in({});
  // The delay applies only to the message endpoint and is reported back under fault.delay_ms; a
  // negative delay is refused with 400.
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"slow","delay_ms":700,"endpoints":"messages"})"),
            200);
  EXPECT_EQ(stand_in.status()["fault"]["delay_ms"], 700);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(stand_in.post("/ruleEngine/messages", kBatchB), 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 700ms);
  EXPECT_EQ(stand_in.status()["batches"], 1);
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(stand_in.get_status("/ruleEngine/activeTopics"), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 700ms) << "the topic list is not slowed";
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"slow","delay_ms":-5})"), 400);
}

// Only the topic list is spoiled: it still answers 200, but its body does not parse, while posting
// messages keeps working.
TEST(RuleEngineStandIn, answers_the_topic_list_with_invalid_json_when_told_to) {
  StandIn stand_in({"--topic", "/a"});
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"invalid_topics_json"})"), 200);
  const auto response = stand_in.client()->Get("/ruleEngine/activeTopics");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  // With exceptions turned off, a body that fails to parse gives a discarded value instead of
  // throwing.
  EXPECT_TRUE(json::parse(response->body, nullptr, false).is_discarded()) << response->body;
  EXPECT_EQ(stand_in.post("/ruleEngine/messages", kBatchB), 200);
}

// An unknown mode and a negative duration are each refused with 400, and the fault stays "ok".
TEST(RuleEngineStandIn, refuses_an_unknown_fault_mode) {
  StandIn stand_in({});
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"explode"})"), 400);
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"hang","seconds":-1})"), 400);
  EXPECT_EQ(stand_in.status()["fault"]["mode"], "ok");
}

// A hang with no seconds holds the second batch in another thread. The test waits for the
// program's "fault:" line before sending SIGINT. The summary counts only kBatchA (1 batch, 2
// records), and the program must exit normally with status 0. The held request is bounded by its
// 30 s timeout and joined last.
TEST(RuleEngineStandIn, sigint_ends_it_during_a_hang_with_a_summary_and_status_0) {
  StandIn stand_in({});
  EXPECT_EQ(stand_in.post("/ruleEngine/messages", kBatchA), 200);
  EXPECT_EQ(stand_in.post("/control", R"({"mode":"hang"})"), 200);
  std::thread held(
      [&] { stand_in.client(30s)->Post("/ruleEngine/messages", kBatchB, "application/json"); });
  std::string line;
  ASSERT_TRUE(stand_in.read_line_starting("fault:", line));
  ::kill(stand_in.process().pid(), SIGINT);
  ASSERT_TRUE(stand_in.read_line_starting("summary:", line));
  EXPECT_EQ(line, "summary: 1 batches, 2 records, 0 violations, 0 rejected bodies");
  ASSERT_TRUE(test_support::wait_until([&] { return !stand_in.process().running(); }, kLimit));
  // stop returns the wait status, which is decoded with WIFEXITED and WEXITSTATUS.
  const int status = stand_in.process().stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  held.join();
}

TEST(RuleEngineStandIn, refuses_a_port_another_server_listens_on) {
  // Two servers sharing a port would split the agent's requests between them.
  StandIn first({});
  // A second instance given the first one's port must exit with status 1 and name the address in
  // its output, while the first keeps answering.
  const auto second =
      tools_test::run_program({TARNWICK_RULE_ENGINE, "--port", std::to_string(first.port())});
  EXPECT_EQ(second.exit_status, 1) << second.output;
  EXPECT_NE(second.output.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << second.output;
  EXPECT_EQ(first.get_status("/control/status"), 200);
}

}  // namespace
