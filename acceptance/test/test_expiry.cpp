// Expiry: while the rule engine refuses every batch, records older than "persistence_expire_secs"
// are deleted unsent; records that come later, once it accepts again, are delivered.
#include <gtest/gtest.h>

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
  // Everything the agent stored of them expires unsent, once. (It may miss the first messages
  // while its reader and the publisher still match each other.)
  ASSERT_TRUE(wait_until(
      [&] {
        const long long stored = log.sum_after("Successfully inserted ");
        return stored > 0 && log.sum_after("Removing ") == stored;
      },
      30s))
      << log.text();
  const long long old_stored = log.sum_after("Successfully inserted ");
  EXPECT_GE(old_stored, kOld / 2) << log.text();

  stand_in.control({{"mode", "ok"}});
  acceptance::PublisherProcess fresh_messages(
      root, "fresh",
      acceptance::numbered_messages(0, 20, kTopic, "std_msgs/msg/String",
                                    R"({"data":"fresh SEQ"})"));
  ASSERT_TRUE(wait_until([&] { return stand_in.count(kTopic) >= kFresh; }, 30s)) << log.text();
  EXPECT_TRUE(acceptance::exited_with_0(fresh_messages.stop()));
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();
  EXPECT_EQ(log.sum_after("Removing "), old_stored) << "fresh records never expired";

  // Only fresh records arrive, in publishing order.
  long long previous = 0;
  for (const auto& record : stand_in.records(kTopic)) {
    const std::string data = record.at("msg").at("data").get<std::string>();
    ASSERT_EQ(data.rfind("fresh ", 0), 0u) << data;
    const long long number = std::stoll(data.substr(6));
    EXPECT_GT(number, previous) << data;
    previous = number;
  }
  EXPECT_EQ(stand_in.problems(), 0u) << stand_in.errors();
}

}  // namespace
