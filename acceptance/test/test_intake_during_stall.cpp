// A rule engine that answers each request only after a second, then holds every request for
// 40 s, while a reliable publisher sends 1,000 messages a second (500 in a sanitizer build):
// intake goes on beside the forwarding pass, so every message published meanwhile reaches the
// rule engine afterwards.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "agent_process.hpp"
#include "program_output.hpp"
#include "publisher_process.hpp"
#include "scenario.hpp"
#include "stand_in_process.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::wait_until;

const std::string kTopic = "/fast";
#ifndef STALL_RATE_HZ
#define STALL_RATE_HZ 1000
#endif
constexpr int kRateHz = STALL_RATE_HZ;
// About 5 s normal, 12 s slow, 40 s held and a few seconds more.
constexpr int kCount = 62 * kRateHz;

long long number_of(const json& entry) { return entry.at("msg").at("n").get<long long>(); }

TEST(IntakeDuringStall, every_message_published_while_requests_are_slow_or_held_is_delivered) {
  test_support::TempDir dir;
  const std::filesystem::path root(dir.path());
  acceptance::StandInProcess stand_in(root / "stand_in", {kTopic});
  acceptance::AgentProcess agent(root / "agent", {"log_level:=Info"});
  acceptance::PublisherProcess publisher(
      root, "pub",
      acceptance::numbered_messages(kCount, kRateHz, kTopic, "std_msgs/msg/String",
                                    R"({"data":"{\"n\":SEQ}"})"));
  auto& log = agent.log();

  ASSERT_TRUE(wait_until([&] { return stand_in.count(kTopic) >= 1000; }, 60s)) << log.text();

  // A second per request on both endpoints, then every request held for 40 s.
  stand_in.control({{"mode", "slow"}, {"delay_ms", 1000}, {"seconds", 12}});
  ASSERT_TRUE(wait_until([&] { return stand_in.status()["fault"]["mode"] == "ok"; }, 20s));
  const long long published_before_hang = publisher.published();
  stand_in.control({{"mode", "hang"}, {"seconds", 40}});
  ASSERT_TRUE(wait_until([&] { return stand_in.status()["fault"]["mode"] == "ok"; }, 50s));
  const long long published_after_hang = publisher.published();
  ASSERT_TRUE(agent.running()) << agent.stderr_text();
  ASSERT_GT(published_after_hang - published_before_hang, 30 * kRateHz)
      << "the hang overlapped intake";

  ASSERT_TRUE(acceptance::exited_with_0(publisher.wait_for_end(60s)));
  wait_until([&] { return stand_in.count(kTopic) >= static_cast<size_t>(kCount); }, 90s);
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();

  std::set<long long> delivered;
  for (const auto& record : stand_in.records(kTopic)) {
    delivered.insert(number_of(record));
  }
  std::vector<long long> missing;
  for (long long number = 1; number <= kCount; ++number) {
    if (delivered.count(number) == 0) {
      missing.push_back(number);
    }
  }
  std::cout << "published " << kCount << ", delivered " << delivered.size() << ", missing "
            << missing.size() << " (" << published_after_hang - published_before_hang
            << " published during the hang)" << std::endl;
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing.front();
  EXPECT_EQ(stand_in.problems(), 0u) << stand_in.errors();
}

}  // namespace
