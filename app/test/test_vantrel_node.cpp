// The executable as an operator runs it: start-up errors, and a clean stop on Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

#include "agent_test_support.hpp"
#include "tarnwick/database_manager.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/wait_until.hpp"

namespace {

using agent_test::count_of;
using agent_test::read_logs;
using namespace std::chrono_literals;
using test_support::wait_until;

/// The agent in a child process, its standard error kept in a file.
test_support::ChildProcess start_agent(const std::filesystem::path& dir,
                                       const std::vector<std::string>& parameters,
                                       const std::vector<std::string>& extra_env = {}) {
  // Because of exec, the shell replaces itself with the node, which it gets as $0, and the node's
  // standard error goes to dir/stderr. The child's pid is therefore the node itself, and the kill
  // calls below reach it directly. Since ">" truncates, each start overwrites the previous stderr
  // file in the same directory.
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   "exec \"$0\" \"$@\" 2>\"" + (dir / "stderr").string() + "\"",
                                   VANTREL_NODE, "--ros-args"};
  // Each parameter becomes a "-p" pair after --ros-args.
  for (const auto& parameter : parameters) {
    argv.push_back("-p");
    argv.push_back(parameter);
  }
  return test_support::ChildProcess(argv, extra_env);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

/// The number that follows `label` in a log line, if the line has the label.
std::optional<size_t> number_after(const std::string& line, const std::string& label) {
  const auto at = line.find(label);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  // std::stoul reads the digits that follow the label and throws if none follow.
  return std::stoul(line.substr(at + label.size()));
}

// Allows up to 20 s for the agent to end and records a failure otherwise. It then returns stop()'s
// result, which the callers read as a wait status.
int wait_for_exit(test_support::ChildProcess& agent) {
  EXPECT_TRUE(wait_until([&] { return !agent.running(); }, 20s));
  return agent.stop();
}

TEST(VantrelNode, reports_a_start_up_error_in_one_line_and_exits_with_status_1) {
  test_support::TempDir dir;
  auto agent = start_agent(
      dir.path(), {"action_type:=Example",
                   "log_directory:=" + (std::filesystem::path(dir.path()) / "logs").string()});
  const int status = wait_for_exit(agent);
  ASSERT_TRUE(WIFEXITED(status)) << "no abort, no core dump";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(std::filesystem::path(dir.path()) / "stderr"),
            "vantrel_node: Unknown action type: Example\n");

  // A value of the wrong type for a parameter. This start reuses the same directory, so the stderr
  // read below holds only this run's message.
  auto typed = start_agent(std::filesystem::path(dir.path()), {"persistence_expire_secs:=soon"});
  const int typed_status = wait_for_exit(typed);
  ASSERT_TRUE(WIFEXITED(typed_status));
  EXPECT_EQ(WEXITSTATUS(typed_status), 1);
  const std::string message = read_file(std::filesystem::path(dir.path()) / "stderr");
  // rfind starting at position 0 tests whether the message begins with the prefix.
  EXPECT_EQ(message.rfind("vantrel_node: ", 0), 0u) << message;
  EXPECT_NE(message.find("persistence_expire_secs"), std::string::npos) << message;
  // Exactly one newline means the whole error fits on one line.
  EXPECT_EQ(count_of(message, "\n"), 1u) << message;
}

TEST(VantrelNode, refuses_to_start_with_its_files_in_a_directory_others_can_write) {
  struct Case {
    const char* name;
    const char* log_directory;  // relative to the temp dir
    const char* database;
  };
  // Each case puts just one of the two paths under "open", so each check is tested alone.
  const Case cases[] = {{"log directory", "open/logs", "private/store.db"},
                        {"database directory", "private/logs", "open/store.db"}};
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    test_support::TempDir dir;
    const std::filesystem::path root(dir.path());
    std::filesystem::create_directory(root / "open");
    // perms::all is 0777 with no sticky bit, which is the mode the expected message reports.
    std::filesystem::permissions(root / "open", std::filesystem::perms::all);
    auto agent = start_agent(root,
                             {"log_directory:=" + (root / entry.log_directory).string(),
                              "persistence_file_path:=" + (root / entry.database).string()},
                             {"ROS_DOMAIN_ID=230"});
    const int status = wait_for_exit(agent);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_file(root / "stderr"),
              "vantrel_node: Unsafe directory " + (root / "open").string() +
                  ": writable by group or others without the sticky bit (mode 0777)\n");
    // The refusal comes before anything is created inside the open directory.
    EXPECT_FALSE(std::filesystem::exists(root / "open/logs"));
    EXPECT_FALSE(std::filesystem::exists(root / "open/store.db"));
  }
}

TEST(VantrelNode, stops_on_sigint_with_status_0_keeping_every_record_it_took_in) {
  test_support::TempDir dir;
  agent_test::RuleEngine rule_engine;
  rule_engine.set_topics({"/chatter"});
  // Every message post is answered 503, so nothing leaves the database.
  rule_engine.set_messages_status(503);  // nothing is delivered: all must be in the database
  agent_test::Publisher publisher(dir.path(), "/chatter", "std_msgs/msg/String",
                                  agent_test::string_message_hex("kept"), "reliable", "volatile",
                                  20);
  const auto logs = std::filesystem::path(dir.path()) / "logs";
  const auto database = std::filesystem::path(dir.path()) / "store.db";
  auto agent = start_agent(
      dir.path(), {"action_type:=common", "log_level:=Debug", "log_directory:=" + logs.string(),
                   "persistence_file_path:=" + database.string()});
  // Twenty cache-size lines mean the agent has taken messages in before the signal is sent.
  ASSERT_TRUE(
      wait_until([&] { return count_of(read_logs(logs), "message cache size: ") >= 20; }, 30s));

  ASSERT_EQ(::kill(agent.pid(), SIGINT), 0);
  const int status = wait_for_exit(agent);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Every write logs how many records it wrote; the last one, at the stop, must have written
  // all that the cache held after the last message.
  std::istringstream lines(read_logs(logs));
  size_t written = 0;
  size_t cached = 0;
  size_t last_write = 0;
  // A cache-size line resets last_write to 0, and a later write sets it. For example, "message
  // cache size: 3" followed by "Successfully inserted 3" gives cached 3 and last_write 3. If a
  // cache line is the last one, last_write stays 0 and the check fails.
  for (std::string line; std::getline(lines, line);) {
    if (const auto size = number_after(line, "message cache size: ")) {
      cached = *size;
      last_write = 0;
    } else if (const auto count = number_after(line, "Successfully inserted ")) {
      written += *count;
      last_write = *count;
    }
  }
  EXPECT_GT(cached, 0u);
  EXPECT_EQ(last_write, cached) << "the cache was written at the stop";
  tarnwick::DatabaseManager store;
  ASSERT_TRUE(store.init(database.string(), 3600));
  // Nothing was delivered, so the stored rows must equal the sum of every logged write.
  EXPECT_EQ(store.get_all_messages().size(), written);
  EXPECT_TRUE(rule_engine.accepted().empty());
}

TEST(VantrelNode, a_batch_post_held_by_the_rule_engine_does_not_hold_up_the_stop) {
  test_support::TempDir dir;
  agent_test::RuleEngine rule_engine;
  rule_engine.set_topics({"/chatter"});
  // Batch posts are accepted but never answered.
  rule_engine.hold_batches(true);
  agent_test::Publisher publisher(dir.path(), "/chatter", "std_msgs/msg/String",
                                  agent_test::string_message_hex("held"), "reliable", "volatile",
                                  20);
  const auto database = std::filesystem::path(dir.path()) / "store.db";
  auto agent = start_agent(
      dir.path(), {"action_type:=common",
                   "log_directory:=" + (std::filesystem::path(dir.path()) / "logs").string(),
                   "persistence_file_path:=" + database.string()});
  // The agent is stopped only once a post is actually held.
  ASSERT_TRUE(wait_until([&] { return rule_engine.held_count() >= 1; }, 30s));

  // The post's own limit is 30 s; the stop must not wait for it.
  const auto interrupted = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(agent.pid(), SIGINT), 0);
  // Polling for 10 s limits how long the test can wait. The measured time must still stay under 5
  // s.
  ASSERT_TRUE(wait_until([&] { return !agent.running(); }, 10s)) << "still running after 10 s";
  const auto stop_took = std::chrono::steady_clock::now() - interrupted;
  const int status = agent.stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(stop_took, 5s);
  EXPECT_TRUE(rule_engine.accepted().empty());
  tarnwick::DatabaseManager store;
  ASSERT_TRUE(store.init(database.string(), 3600));
  // The held batch was never answered with 200, so its records must still be stored.
  EXPECT_FALSE(store.get_all_messages().empty()) << "the abandoned batch stays stored";
}

}  // namespace
