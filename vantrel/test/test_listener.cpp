// The node with real DDS traffic from other processes and a real rule engine on
// 127.0.0.1:22524.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <rclcpp/rclcpp.hpp>

#include "agent_test_support.hpp"
#include "tarnwick/database_manager.hpp"
#include "tarnwick/logger.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/wait_until.hpp"
#include "vantrel/listener.hpp"

namespace {

using agent_test::count_of;
using agent_test::Publisher;
using agent_test::read_logs;
using agent_test::RuleEngine;
using agent_test::string_message_hex;
using namespace std::chrono_literals;
using test_support::wait_until;

// Each test starts a vantrel::Listener itself through start_node and runs it against rule_engine_.
// rule_engine_ answers with configurable statuses and records the batches it accepts. Tests either
// spin the node on spinner_ or call its methods directly. TearDown always stops the node so the
// next test can initialize rclcpp again.
class ListenerTest : public ::testing::Test {
 protected:
  // The logger is one per process and keeps its day's file open, so all tests log into one
  // directory and each reads what was added since it started.
  static void SetUpTestSuite() {
    // log_root_ is static so one directory outlives every test. The logger is pointed at it before
    // any node starts.
    log_root_ = new test_support::TempDir();
    tarnwick::Logger::getInstance().set_log_dir(log_dir().string());
  }
  static void TearDownTestSuite() {
    delete log_root_;
    log_root_ = nullptr;
  }
  // The current length of all logs is the offset where logs() starts, so text written by earlier
  // tests in the shared files is skipped.
  void SetUp() override { log_start_ = read_logs(log_dir()).size(); }
  static std::filesystem::path log_dir() {
    return std::filesystem::path(log_root_->path()) / "logs";
  }
  // dir_ is per test, so each test gets a fresh database path, which fill_store may fill before
  // the node starts.
  std::string database() const {
    return (std::filesystem::path(dir_.path()) / "db" / "store.db").string();
  }
  std::string logs() const { return read_logs(log_dir()).substr(log_start_); }

  /// Starts ROS 2 and the node with these parameter overrides (besides the temp paths).
  void start_node(const std::vector<std::string>& parameters) {
    // argv[0] is the program name that rclcpp::init expects. Each override, including the fixed
    // database and log paths, gets its own -p flag.
    std::vector<std::string> args = {"test_listener",
                                     "--ros-args",
                                     "-p",
                                     "persistence_file_path:=" + database(),
                                     "-p",
                                     "log_directory:=" + log_dir().string()};
    for (const auto& parameter : parameters) {
      args.push_back("-p");
      args.push_back(parameter);
    }
    // These pointers borrow from the strings in args, so args must stay unchanged while argv is
    // used.
    std::vector<const char*> argv;
    for (const auto& arg : args) {
      argv.push_back(arg.c_str());
    }
    // Each start_node initializes rclcpp again, so stop_node must run between two calls. The log
    // level test does exactly that in its loop.
    rclcpp::init(static_cast<int>(argv.size()), argv.data());
    // If the constructor throws, node_ is never assigned and stays null, which the action type
    // test checks.
    node_ = std::make_shared<vantrel::Listener>();
  }

  void spin() {
    // The thread captures its own copy of the node pointer, so node_.reset() in stop_node cannot
    // destroy the node while spin still uses it.
    spinner_ = std::thread([node = node_]() { rclcpp::spin(node); });
  }

  bool graph_lists(const std::string& topic) {
    // The map is keyed by topic name, so a count of 1 means the topic has appeared. Discovery of
    // other processes can take seconds, so the wait allows up to 20 s.
    return wait_until([&] { return node_->get_topic_names_and_types().count(topic) == 1; }, 20s);
  }

  // Shutdown makes rclcpp::spin return, so it must come before the join, or the join would block
  // forever. joinable() is false when the test never spun the node.
  void stop_node() {
    rclcpp::shutdown();
    if (spinner_.joinable()) {
      spinner_.join();
    }
    node_.reset();
  }

  void TearDown() override { stop_node(); }

  static test_support::TempDir* log_root_;
  size_t log_start_ = 0;
  test_support::TempDir dir_;
  RuleEngine rule_engine_;
  std::shared_ptr<vantrel::Listener> node_;
  std::thread spinner_;
};

test_support::TempDir* ListenerTest::log_root_ = nullptr;

// With action_type common, each received message is forwarded as a record in a batch. Waiting for
// 10 records proves the full path works before the start-up lines are checked.
TEST_F(ListenerTest, logs_the_start_up_lines_and_delivers_a_publishers_messages_as_batches) {
  rule_engine_.set_topics({"/chatter"});
  Publisher publisher(dir_.path(), "/chatter", "std_msgs/msg/String", string_message_hex("hello"));
  start_node({"action_type:=common"});
  spin();

  ASSERT_TRUE(wait_until([&] { return rule_engine_.accepted_records().size() >= 10; }, 30s))
      << logs();
  const std::string text = logs();
  EXPECT_NE(text.find("[ INFO] [listener.cpp:"), std::string::npos) << text;
  const std::vector<std::string> expected_lines = {
      "Tarnwick - ROS2, version: 0.1.0, git hash: ", "log directory: " + log_dir().string(),
      "action_type: common", "persistence_file: " + database() + ", expire_secs: 3600",
      "add topic [/chatter] to subscriptions list success."};
  for (const auto& line : expected_lines) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }

  // previous starts at 0, so the first record always passes. After that, ts must never decrease
  // across records and batches in arrival order, and must stay within 60 s of this test's clock.
  double previous = 0;
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (const auto& body : rule_engine_.accepted()) {
    const auto document = nlohmann::json::parse(body);
    // nlohmann::json keeps object members sorted by name, and dump() without an indent is compact.
    // A body that re-dumps to itself is therefore already in that form.
    EXPECT_EQ(document.dump(), body) << "compact, members in name order";
    for (const auto& record : document.at("messages")) {
      EXPECT_EQ(record.at("msg"), nlohmann::json({{"data", "hello"}}));
      EXPECT_EQ(record.at("msgType"), "std_msgs/msg/String");
      EXPECT_EQ(record.at("topic"), "/chatter");
      const double ts = record.at("ts").get<double>();
      EXPECT_GE(ts, previous);
      EXPECT_LT(std::fabs(now - ts), 60.0);
      previous = ts;
    }
  }
}

// The steps check several rules. Duplicates in the answer collapse, since "/a", "/b", "/a" gives 2
// topics. An unchanged list logs the skip line. Failing statuses keep the subscriptions. A changed
// list removes topics before adding them. An unparsable 200 body drops every subscription.
TEST_F(ListenerTest, follows_the_topic_list_and_keeps_subscriptions_while_the_request_fails) {
  const auto hex = string_message_hex("x");
  Publisher a(dir_.path(), "/a", "std_msgs/msg/String", hex);
  Publisher b(dir_.path(), "/b", "std_msgs/msg/String", hex);
  Publisher c(dir_.path(), "/c", "std_msgs/msg/String", hex);
  start_node({"log_level:=Debug"});
  // The publishers must be in the graph before the passes run. Each check_active_topics call runs
  // one pass in this thread.
  ASSERT_TRUE(graph_lists("/a") && graph_lists("/b") && graph_lists("/c"));

  rule_engine_.set_topics({"/a", "/b", "/a"});
  node_->check_active_topics();
  EXPECT_EQ(count_of(logs(), "add topic [/a] to subscriptions list success."), 1u);
  EXPECT_EQ(count_of(logs(), "add topic [/b] to subscriptions list success."), 1u);
  EXPECT_NE(logs().find("Received 2 active topics from server"), std::string::npos);

  // The skip line is counted before and after, so the check only needs exactly one new occurrence.
  const size_t skipped = count_of(logs(), "no topic was missing or added, skip.");
  node_->check_active_topics();
  EXPECT_EQ(count_of(logs(), "no topic was missing or added, skip."), skipped + 1);

  for (int status : {500, 404}) {
    rule_engine_.set_topics_answer(status, "{}");
    node_->check_active_topics();
  }
  EXPECT_EQ(count_of(logs(), "remove topic ["), 0u) << "a failed request changes nothing";

  rule_engine_.set_topics({"/b", "/c"});
  node_->check_active_topics();
  std::string text = logs();
  const auto removed = text.find("remove topic [/a] from subscriptions list.");
  const auto added = text.find("add topic [/c] to subscriptions list success.");
  ASSERT_NE(removed, std::string::npos) << text;
  ASSERT_NE(added, std::string::npos) << text;
  // Positions in the log text give the order in which the two lines were written.
  EXPECT_LT(removed, added) << "removals come before additions";
  EXPECT_EQ(count_of(text, "add topic [/b]"), 1u) << "/b is untouched";

  // The parse failure is logged as an error, and both remaining topics are then removed.
  rule_engine_.set_topics_answer(200, "not json");
  node_->check_active_topics();
  text = logs();
  EXPECT_NE(text.find("[ERROR] [listener.cpp:"), std::string::npos);
  EXPECT_NE(text.find("Failed to parse JSON response: "), std::string::npos);
  EXPECT_EQ(count_of(text, "remove topic [/b] from subscriptions list."), 1u);
  EXPECT_EQ(count_of(text, "remove topic [/c] from subscriptions list."), 1u);

  // A listed topic nobody publishes: no line, and it is tried again later.
  rule_engine_.set_topics({"/nobody"});
  // /nobody has no publisher, so nothing about it is logged, neither an add nor a failure.
  node_->check_active_topics();
  EXPECT_EQ(count_of(logs(), "/nobody"), 0u);
}

// Only the publisher's AMENT_PREFIX_PATH includes the fixture package, so the node cannot load its
// type support. Two passes must each log the failure, which shows the topic is retried rather than
// dropped. No add line may appear.
TEST_F(ListenerTest, logs_and_retries_a_type_whose_package_is_not_installed) {
  // Only the publisher's process knows the user's package.
  Publisher heartbeat(dir_.path(), "/heartbeat", "fixture_msgs/msg/Heartbeat", "0001000007000000",
                      "reliable", "volatile", 50,
                      {"AMENT_PREFIX_PATH=" FIXTURE_PREFIX ":" ROS_AMENT_PREFIX_PATH});
  rule_engine_.set_topics({"/heartbeat"});
  start_node({});
  ASSERT_TRUE(graph_lists("/heartbeat"));
  node_->check_active_topics();
  node_->check_active_topics();
  const std::string text = logs();
  EXPECT_GE(count_of(text, "Failed to subscribe to topic '/heartbeat': "), 2u) << text;
  EXPECT_NE(text.find("fixture_msgs"), std::string::npos) << text;
  EXPECT_EQ(count_of(text, "add topic [/heartbeat]"), 0u);
}

// One publisher on /mixed is reliable and one is best effort, so the node must choose best effort
// to hear both. One is volatile and one is transient local, so it must choose volatile. Each mixed
// policy logs a warning. Remote depths are unknown and count as 10 each, giving 20. /latched has a
// single publisher, so its policies are kept and its depth is 10.
TEST_F(ListenerTest, chooses_the_qos_that_reaches_every_real_publisher) {
  const auto hex = string_message_hex("q");
  Publisher reliable(dir_.path(), "/mixed", "std_msgs/msg/String", hex, "reliable", "volatile");
  Publisher best_effort(dir_.path(), "/mixed", "std_msgs/msg/String", hex, "best_effort",
                        "transient_local");
  Publisher latched(dir_.path(), "/latched", "std_msgs/msg/String", hex, "reliable",
                    "transient_local");
  start_node({});
  // Waiting for both publishers ensures get_qos_from_topic sees every endpoint.
  ASSERT_TRUE(wait_until([&] { return node_->count_publishers("/mixed") == 2; }, 20s));
  ASSERT_TRUE(wait_until([&] { return node_->count_publishers("/latched") == 1; }, 20s));

  const auto mixed = node_->get_qos_from_topic("/mixed").get_rmw_qos_profile();
  EXPECT_EQ(mixed.reliability, RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT);
  EXPECT_EQ(mixed.durability, RMW_QOS_POLICY_DURABILITY_VOLATILE);
  EXPECT_EQ(mixed.depth, 20u) << "remote depths are unknown and count ROS 2's default of 10 each";
  const std::string text = logs();
  EXPECT_NE(text.find("Some, but not all, publishers on topic '/mixed' are offering "
                      "QoSReliabilityPolicy.RELIABLE."),
            std::string::npos);
  EXPECT_NE(text.find("Some, but not all, publishers on topic '/mixed' are offering "
                      "QoSDurabilityPolicy.TRANSIENT_LOCAL."),
            std::string::npos);

  const auto latched_qos = node_->get_qos_from_topic("/latched").get_rmw_qos_profile();
  EXPECT_EQ(latched_qos.reliability, RMW_QOS_POLICY_RELIABILITY_RELIABLE);
  EXPECT_EQ(latched_qos.durability, RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL);
  EXPECT_EQ(latched_qos.depth, 10u);
}

/// Writes `count` records of /backlog into the database, `age` seconds old, numbered from
/// `first`.
void fill_store(const std::string& path, int first, int count, double age) {
  // The database is opened directly with a 3600 s expiry before the node starts, so the node finds
  // these records already stored.
  tarnwick::DatabaseManager store;
  ASSERT_TRUE(store.init(path, 3600));
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (int i = first; i < first + count; ++i) {
    tarnwick::MessageCache record;
    record.topic = "/backlog";
    record.message = nlohmann::json{{"i", i}}.dump();
    record.datatype = "test/msg/Counter";
    // Timestamps rise by 1 ms per i, so i gives the oldest-first order. For example, with first=0
    // and age=600, record 0 is stamped now-600 and record 1 now-599.999.
    record.timestamp = now - age + i * 1e-3;
    store.insert_message(record);
  }
}

// 25000 records must all arrive exactly once, in i order, with no batch larger than
// kMaxBatchRecords. The first attempt is refused with 500, which must be logged as a failure.
TEST_F(ListenerTest, sends_the_backlog_in_bounded_batches_oldest_first_once_the_engine_is_back) {
  constexpr int kRecords = 25000;
  fill_store(database(), 0, kRecords, 600);
  // The 500 status is set before the node starts so that the very first send fails.
  rule_engine_.set_messages_status(500);
  start_node({"action_type:=common"});
  spin();
  ASSERT_TRUE(wait_until([&] { return rule_engine_.refused_count() >= 1; }, 20s));
  rule_engine_.set_messages_status(200);
  ASSERT_TRUE(wait_until(
      [&] { return rule_engine_.accepted_records().size() >= static_cast<size_t>(kRecords); },
      30s));

  // expected runs across all accepted bodies in acceptance order, so a record that is resent,
  // skipped or reordered breaks the sequence.
  int expected = 0;
  for (const auto& body : rule_engine_.accepted()) {
    const auto records = nlohmann::json::parse(body).at("messages");
    EXPECT_LE(records.size(), vantrel::Listener::kMaxBatchRecords);
    for (const auto& record : records) {
      EXPECT_EQ(record.at("msg").at("i"), expected++) << "oldest first, each once";
    }
  }
  EXPECT_EQ(expected, kRecords);
  EXPECT_NE(logs().find("Failed to send messages"), std::string::npos);
}

TEST_F(ListenerTest, drops_expired_records_unsent) {
  // With persistence_expire_secs 60, the five records stamped 120 s ago are expired, while the
  // five 1 s old records, numbered from 100, are fresh.
  fill_store(database(), 0, 5, 120);
  fill_store(database(), 100, 5, 1);
  start_node({"action_type:=common", "persistence_expire_secs:=60"});
  spin();
  ASSERT_TRUE(wait_until([&] { return rule_engine_.accepted_records().size() >= 5; }, 20s));
  // All ten fit in one batch, so a stale record would have come with the fresh ones.
  const auto records = rule_engine_.accepted_records();
  ASSERT_EQ(records.size(), 5u) << nlohmann::json(records).dump();
  for (const auto& record : records) {
    EXPECT_GE(record.at("msg").at("i").get<int>(), 100);
  }
}

// Per the table, only the exact name "Debug" enables DEBUG lines. "Warn" and "Error" suppress
// INFO. Other spellings and unknown names such as "verbose" behave like "Info".
TEST_F(ListenerTest, takes_the_log_level_only_from_its_exact_names) {
  struct Case {
    const char* level;
    bool start_up_lines;  // INFO passes
    bool debug_lines;     // the first discovery pass logs at DEBUG that nothing changed
  };
  for (const Case& c :
       {Case{"Debug", true, true}, Case{"debug", true, false}, Case{"DEBUG", true, false},
        Case{"Info", true, false}, Case{"Warn", false, false}, Case{"Error", false, false},
        Case{"verbose", true, false}}) {
    // Each case measures its own slice of the logs and stops the node without spinning it. The
    // lines checked must therefore come from start-up alone.
    const size_t start = read_logs(log_dir()).size();
    start_node({std::string("log_level:=") + c.level});
    stop_node();
    const std::string text = read_logs(log_dir()).substr(start);
    EXPECT_EQ(text.find("Tarnwick - ROS2, version: ") != std::string::npos, c.start_up_lines)
        << c.level;
    EXPECT_EQ(text.find("no topic was missing or added, skip.") != std::string::npos, c.debug_lines)
        << c.level;
  }
}

// The inner catch checks the text and then rethrows, so EXPECT_THROW still sees the exception
// type. make_shared threw before node_ was assigned, so node_ stays null. TearDown still runs
// stop_node, because rclcpp was initialized.
TEST_F(ListenerTest, refuses_to_start_with_an_unknown_action_type) {
  EXPECT_THROW(
      {
        try {
          start_node({"action_type:=Example"});
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Unknown action type: Example");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(node_, nullptr);
}

}  // namespace
