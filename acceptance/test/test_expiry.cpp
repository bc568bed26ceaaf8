// Expiry: while the rule engine refuses every batch, records older than "persistence_expire_secs"
// are deleted unsent; records that come later, once it accepts again, are delivered.
#include <gtest/gtest.h>

#include "agent_process.hpp"
#include "program_output.hpp"
#include "publisher_process.hpp"
#include "scenario.hpp"
#include "stand_in_process.hpp"
#include "stored_rows.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::wait_until;

const std::string kTopic = "/aging";
constexpr int kOld = 20;
constexpr int kFresh = 10;

TEST(Expiry, drops_records_older_than_the_expiry_unsent_and_delivers_the_fresh_ones) {
  test_support::TempDir dir;
  const std::filesystem::path root(dir.path());
  acceptance::StandInProcess stand_in(root / "stand_in", {kTopic});
  stand_in.control({{"mode", "fail500"}, {"endpoints", "messages"}});
  // Longer than a forwarding period (5 s), so a fresh record is sent before it expires.
  acceptance::AgentProcess agent(root / "agent",
                                 {"action_type:=common", "persistence_expire_secs:=7"});
  auto& log = agent.log();

  acceptance::PublisherProcess old_messages(
      root, "old",
      acceptance::numbered_messages(kOld, 20, kTopic, "std_msgs/msg/String",
                                    R"({"data":"old SEQ"})"));
  EXPECT_TRUE(acceptance::exited_with_0(old_messages.wait_for_end(60s)));
  ASSERT_TRUE(wait_until([&] { return log.sum_after("Removing ") >= kOld; }, 30s)) << log.text();
  EXPECT_EQ(log.sum_after("Successfully inserted "), kOld);
  EXPECT_EQ(log.sum_after("Removing "), kOld) << "expired: all of them, once";

  stand_in.control({{"mode", "ok"}});
  acceptance::PublisherProcess fresh_messages(
      root, "fresh",
      acceptance::numbered_messages(kFresh, 20, kTopic, "std_msgs/msg/String",
                                    R"({"data":"fresh SEQ"})"));
  ASSERT_TRUE(wait_until([&] { return stand_in.count(kTopic) >= kFresh; }, 30s)) << log.text();
  EXPECT_TRUE(acceptance::exited_with_0(fresh_messages.wait_for_end(20s)));
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();
  EXPECT_EQ(acceptance::stored_rows(acceptance::AgentProcess::default_database(root / "agent")),
            0u);

  const auto records = stand_in.records(kTopic);
  ASSERT_EQ(records.size(), static_cast<size_t>(kFresh));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_TRUE(
        acceptance::same_json(records[i].at("msg").at("data"), "fresh " + std::to_string(i + 1)));
  }
  EXPECT_EQ(stand_in.problems(), 0u) << stand_in.errors();
}

}  // namespace
