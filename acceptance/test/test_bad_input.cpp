// Bad input from outside: corrupt serialized messages on a listed topic, a topic list that is
// not JSON, and a database that cannot be opened. The agent logs each, carries on and keeps
// delivering what it can.
#include <gtest/gtest.h>

#include <fstream>

#include "agent_process.hpp"
#include "program_output.hpp"
#include "publisher_process.hpp"
#include "scenario.hpp"
#include "stand_in_process.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::wait_until;

const std::string kTopic = "/chatter";
const std::string kType = "std_msgs/msg/String";

class BadInput : public ::testing::Test {
 protected:
  BadInput() : root_(dir_.path()) {}

  std::unique_ptr<acceptance::PublisherProcess> good_messages() {
    return std::make_unique<acceptance::PublisherProcess>(
        root_, "good",
        acceptance::numbered_messages(0, 10, kTopic, kType, R"({"data":"good SEQ"})"));
  }

  /// Every record of the topic carries a good message.
  void expect_only_good_records(acceptance::StandInProcess& stand_in) {
    for (const auto& record : stand_in.records(kTopic)) {
      EXPECT_EQ(record.at("msg").at("data").get<std::string>().rfind("good ", 0), 0u)
          << record.dump();
    }
  }

  test_support::TempDir dir_;
  std::filesystem::path root_;
};

TEST_F(BadInput, corrupt_messages_are_logged_and_dropped_while_good_ones_keep_arriving) {
  acceptance::StandInProcess stand_in(root_ / "stand_in", {kTopic});
  auto good = good_messages();
  acceptance::AgentProcess agent(root_ / "agent", {"action_type:=common"});
  auto& log = agent.log();
  ASSERT_TRUE(wait_until([&] { return stand_in.count(kTopic) >= 5; }, 60s)) << log.text();

  // Each a std_msgs/msg/String that cannot be read: header included, as DDS carries it.
  const std::vector<std::string> corrupt = {
      "0001",                              // cut inside the encapsulation header
      "000100000a0000006869000000000000",  // a 10-byte string with 2 bytes present
      "00010000ffffffff4142434400000000",  // a string length of 4 GiB
      "000300000200000061000000",          // an encapsulation that is not classic CDR
  };
  std::vector<std::unique_ptr<acceptance::PublisherProcess>> corrupt_publishers;
  for (const auto& hex : corrupt) {
    corrupt_publishers.push_back(std::make_unique<acceptance::PublisherProcess>(
        root_, "corrupt" + std::to_string(corrupt_publishers.size()),
        std::vector<std::string>{"--count", "3", "--rate", "5", "--wait-matched", "1", "--raw-hex",
                                 hex, kTopic, kType}));
  }
  const std::string error_line = "Error processing message on topic '" + kTopic + "': ";
  ASSERT_TRUE(wait_until([&] { return log.count(error_line) >= corrupt.size(); }, 60s))
      << log.text();
  for (auto& publisher : corrupt_publishers) {
    EXPECT_TRUE(acceptance::exited_with_0(publisher->wait_for_end(20s)));
  }
  const size_t delivered = stand_in.count(kTopic);
  ASSERT_TRUE(wait_until([&] { return stand_in.count(kTopic) >= delivered + 10; }, 30s))
      << "good messages keep arriving";
  EXPECT_TRUE(agent.running());
  expect_only_good_records(stand_in);
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();
  EXPECT_EQ(stand_in.problems(), 0u) << stand_in.errors();
}

TEST_F(BadInput, a_topic_list_that_is_not_json_empties_the_subscriptions_with_an_error_line) {
  acceptance::StandInProcess stand_in(root_ / "stand_in", {kTopic});
  auto good = good_messages();
  acceptance::AgentProcess agent(root_ / "agent", {"action_type:=common"});
  auto& log = agent.log();
  ASSERT_TRUE(wait_until([&] { return stand_in.count(kTopic) > 0; }, 60s)) << log.text();

  stand_in.control({{"mode", "invalid_topics_json"}, {"endpoints", "topics"}});
  ASSERT_TRUE(wait_until([&] { return log.count("remove topic [" + kTopic + "]") == 1; }, 20s))
      << log.text();
  const std::string& text = log.text();
  const size_t error = text.find("[ERROR] ");
  ASSERT_NE(error, std::string::npos) << text;
  EXPECT_NE(text.find("Failed to parse JSON response: ", error), std::string::npos) << text;
  EXPECT_LT(text.find("Failed to parse JSON response: "),
            text.find("remove topic [" + kTopic + "] from subscriptions list."));

  // Subscribed again once the list is JSON again.
  stand_in.control({{"mode", "ok"}});
  ASSERT_TRUE(wait_until(
      [&] { return log.count("add topic [" + kTopic + "] to subscriptions list success.") == 2; },
      20s));
  const size_t delivered = stand_in.count(kTopic);
  ASSERT_TRUE(wait_until([&] { return stand_in.count(kTopic) > delivered; }, 30s));
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();
}

TEST_F(BadInput, a_database_that_cannot_be_opened_leaves_the_agent_running_on_its_cache) {
  // A regular file where the database's directory should be: root cannot write there either.
  const auto occupied = root_ / "occupied";
  std::ofstream(occupied) << "not a directory";
  acceptance::StandInProcess stand_in(root_ / "stand_in", {kTopic});
  auto good = good_messages();
  const auto start = std::chrono::steady_clock::now();
  acceptance::AgentProcess agent(
      root_ / "agent",
      {"action_type:=common", "persistence_file_path:=" + (occupied / "ros2.db").string()});
  auto& log = agent.log();

  const std::string cached = "message cache size: ";
  ASSERT_TRUE(wait_until([&] { return log.last_after(cached) >= 120; }, 60s)) << log.text();
  const auto seconds_up =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_TRUE(agent.running()) << agent.stderr_text();
  // A failed write is tried again only after 5 s, not at every message.
  const size_t failed_writes = log.count("Failed to begin transaction: ");
  EXPECT_GE(failed_writes, 1u) << log.text();
  EXPECT_LE(failed_writes, static_cast<size_t>(seconds_up / 5 + 2)) << log.text();
  EXPECT_EQ(log.count("Successfully inserted "), 0u);
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();
}

}  // namespace
