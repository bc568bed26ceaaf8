// The rule engine away and back, with the default (kestin) action: answering 500 for 15 s, then
// not listening for 15 s, then back; later accepting requests and never answering for 40 s.
// Throughout, the agent keeps its subscription, and everything it stored reaches the rule engine
// once, oldest first, the backlog in batches within the forwarding limits.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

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
using nlohmann::json;
using test_support::wait_until;

const std::string kTopic = "/backlog";
constexpr double kRateHz = 100;
// The forwarding limits of one batch.
constexpr size_t kMaxBatchRecords = 10000;
constexpr size_t kMaxBatchTextBytes = 4 * 1024 * 1024;
// libcurl's text for a request that ran out of time.
const std::string kTimedOut = "Timeout was reached";

/// About 2 KB of text per record: the 30 s outage stores more than one batch's 4 MiB.
std::string padded_message() {
  return R"({"data":"{\"n\":SEQ,\"pad\":\")" + std::string(2000, 'x') + R"(\"}"})";
}

long long number_of(const json& entry) { return entry.at("msg").at("n").get<long long>(); }

/// The length of the record's text in the agent's store: the String message as compact JSON.
size_t stored_text_bytes(const json& entry) {
  return json{{"data", entry.at("msg").dump()}}.dump().size();
}

TEST(Outage,
     keeps_the_subscription_and_delivers_all_it_stored_through_500s_a_closed_port_and_a_hang) {
  test_support::TempDir dir;
  const std::filesystem::path root(dir.path());
  acceptance::StandInProcess stand_in(root / "stand_in", {kTopic});
  acceptance::PublisherProcess publisher(
      root, "pub",
      acceptance::numbered_messages(0, kRateHz, kTopic, "std_msgs/msg/String", padded_message()));
  acceptance::AgentProcess agent(root / "agent", {});
  auto& log = agent.log();

  // False as soon as the agent ends or drops its subscription; true after `duration` otherwise.
  const auto holds_on = [&](std::chrono::milliseconds duration) {
    return !wait_until([&] { return !agent.running() || log.count("remove topic [") > 0; },
                       duration);
  };
  const auto delivered_up_to = [&](long long number) {
    const json* last = stand_in.last(kTopic);
    return last != nullptr && number_of(*last) >= number;
  };

  ASSERT_TRUE(wait_until([&] { return stand_in.count(kTopic) >= 100; }, 60s)) << log.text();

  // 500 for every request.
  const size_t failed_passes = log.count("Failed to send messages");
  stand_in.control({{"mode", "fail500"}});
  EXPECT_TRUE(holds_on(15s)) << "while the rule engine answers 500";
  EXPECT_GE(log.count("Failed to send messages"), failed_passes + 2);

  // Nobody listening.
  EXPECT_TRUE(acceptance::exited_with_0(stand_in.stop()));
  const size_t refused = log.count("CURL request failed: ");
  EXPECT_TRUE(holds_on(15s)) << "while nothing listens on the port";
  EXPECT_GE(log.count("CURL request failed: "), refused + 4) << "list requests and batches";

  // Back: the backlog goes out.
  const long long published_at_return = publisher.published();
  const size_t batches_before_return = stand_in.batches().size();
  stand_in.start();
  ASSERT_TRUE(wait_until([&] { return delivered_up_to(published_at_return); }, 30s))
      << "the backlog up to message " << published_at_return;
  size_t backlog_bytes = 0;
  const auto& batches = stand_in.batches();
  for (size_t i = batches_before_return; i < batches.size(); ++i) {
    const auto& entries = batches[i].document.at("messages");
    size_t text_bytes = 0;
    for (const auto& entry : entries) {
      text_bytes += stored_text_bytes(entry);
    }
    backlog_bytes += text_bytes;
    EXPECT_LE(entries.size(), kMaxBatchRecords);
    EXPECT_TRUE(text_bytes <= kMaxBatchTextBytes || entries.size() == 1)
        << "batch " << i << ": " << entries.size() << " records, " << text_bytes << " bytes";
  }
  ASSERT_GT(backlog_bytes, kMaxBatchTextBytes) << "the backlog needed more than one batch";

  // Requests accepted and never answered for 40 s.
  const long long published_before_hang = publisher.published();
  const size_t timeouts = log.count(kTimedOut);
  const auto hang_start = std::chrono::steady_clock::now();
  stand_in.control({{"mode", "hang"}, {"seconds", 40}});
  ASSERT_TRUE(wait_until([&] { return !agent.running() || log.count(kTimedOut) > timeouts; }, 45s))
      << "the agent gives up on a held request";
  const auto gave_up_after = std::chrono::steady_clock::now() - hang_start;
  // The first held request starts within 3 s of the hang (the next list request at the latest).
  EXPECT_GE(gave_up_after, 29s);
  EXPECT_LE(gave_up_after, 38s);
  EXPECT_TRUE(holds_on(std::chrono::duration_cast<std::chrono::milliseconds>(
      hang_start + 40s - std::chrono::steady_clock::now())))
      << "while requests are held";
  const long long published_after_hang = publisher.published();
  ASSERT_TRUE(wait_until([&] { return delivered_up_to(published_after_hang); }, 30s))
      << "delivery resumes after the hang";

  // Drained: a whole pass after the publisher's end finds nothing left to send. Every pass
  // ends with an empty read; the first one counted may have begun before the last message.
  EXPECT_TRUE(acceptance::exited_with_0(publisher.stop()));
  const std::string empty_read = "Retrieved 0 messages from database";
  const size_t empty_reads = log.count(empty_read);
  ASSERT_TRUE(wait_until([&] { return log.count(empty_read) >= empty_reads + 2; }, 20s));
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();

  const auto records = stand_in.records(kTopic);
  std::set<long long> delivered;
  long long previous = 0;
  for (const auto& record : records) {
    const long long number = number_of(record);
    EXPECT_GT(number, previous) << "oldest first, none twice";
    previous = number;
    delivered.insert(number);
  }
  EXPECT_EQ(static_cast<long long>(records.size()), log.sum_after("Successfully inserted "))
      << "every record the agent stored was delivered";
  EXPECT_EQ(acceptance::stored_rows(acceptance::AgentProcess::default_database(root / "agent")),
            0u);
  EXPECT_EQ(log.count("remove topic ["), 0u);
  EXPECT_EQ(log.count("add topic [" + kTopic + "] to subscriptions list success."), 1u);
  EXPECT_EQ(stand_in.problems(), 0u) << stand_in.errors();

  // Messages the agent never took in, reported: intake runs beside the held requests, so none
  // are expected (the scenario of 1,000 messages a second asserts it).
  const long long published = publisher.published();
  long long lost_in_hang = 0;
  long long lost_elsewhere = 0;
  for (long long number = 1; number <= published; ++number) {
    if (delivered.count(number) == 0) {
      const bool in_hang = number > published_before_hang && number <= published_after_hang;
      ++(in_hang ? lost_in_hang : lost_elsewhere);
    }
  }
  std::cout << "published " << published << ", delivered " << delivered.size()
            << "; not taken in: " << lost_in_hang << " of "
            << published_after_hang - published_before_hang << " published during the 40 s hang, "
            << lost_elsewhere << " at other times" << std::endl;
  ::testing::Test::RecordProperty("lost_during_hang", std::to_string(lost_in_hang));
  ::testing::Test::RecordProperty("lost_elsewhere", std::to_string(lost_elsewhere));
}

}  // namespace
