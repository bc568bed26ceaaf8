// Ctrl-C and a new start: the agent stopped with SIGINT ends with status 0 and keeps what it
// took in, including what was still in its memory cache; started again on the same database it
// delivers all of it, once, oldest first.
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
using nlohmann::json;
using test_support::wait_until;

const std::string kTopic = "/kept";
const std::string kCached = "message cache size: ";
const std::string kWritten = "Successfully inserted ";

TEST(Restart, delivers_after_sigint_and_a_new_start_everything_the_first_run_took_in) {
  test_support::TempDir dir;
  const std::filesystem::path root(dir.path());
  acceptance::StandInProcess stand_in(root / "stand_in", {kTopic});
  // Nothing is delivered in the first run: every batch is refused and stays stored.
  stand_in.control({{"mode", "fail500"}, {"endpoints", "messages"}});
  acceptance::PublisherProcess publisher(
      root, "pub",
      acceptance::numbered_messages(0, 10, kTopic, "std_msgs/msg/String",
                                    R"({"data":"kept SEQ"})"));
  acceptance::AgentProcess first(root / "first", {"action_type:=common"});
  auto& log = first.log();

  // Stop after a refused pass, while the records taken in since the last write are only in
  // memory (the log's latest store line is a cache size, not a write).
  ASSERT_TRUE(wait_until(
      [&] {
        const std::string& text = log.text();
        const size_t cached = text.rfind(kCached);
        const size_t written = text.rfind(kWritten);
        return log.count("Failed to send messages") > 0 && cached != std::string::npos &&
               (written == std::string::npos || cached > written) && log.last_after(kCached) >= 3;
      },
      60s))
      << log.text();
  const long long cached_at_stop = log.last_after(kCached);
  const long long written_before_stop = log.sum_after(kWritten);
  const int status = first.interrupt();
  EXPECT_TRUE(acceptance::exited_with_0(status)) << status << " " << first.stderr_text();
  EXPECT_TRUE(acceptance::exited_with_0(publisher.stop()));

  const long long stored = log.sum_after(kWritten);
  EXPECT_GE(stored - written_before_stop, cached_at_stop) << "the cache was written at the stop";
  const auto database = acceptance::AgentProcess::default_database(root / "first");
  EXPECT_EQ(static_cast<long long>(acceptance::stored_rows(database)), stored);
  EXPECT_EQ(stand_in.count(kTopic), 0u);

  // The second run, the rule engine accepting again.
  stand_in.control({{"mode", "ok"}});
  acceptance::AgentProcess second(root / "second", {"action_type:=common"});
  ASSERT_TRUE(
      wait_until([&] { return static_cast<long long>(stand_in.count(kTopic)) >= stored; }, 30s))
      << second.log().text();
  EXPECT_TRUE(acceptance::exited_with_0(second.interrupt())) << second.stderr_text();

  // Every batch was answered 500 or 200, and every 200 reached the agent: no duplicates.
  const auto records = stand_in.records(kTopic);
  ASSERT_EQ(static_cast<long long>(records.size()), stored);
  long long previous = 0;
  for (const auto& record : records) {
    const std::string text = record.at("msg").at("data").get<std::string>();
    const long long number = std::stoll(text.substr(text.find(' ') + 1));
    EXPECT_GT(number, previous) << "oldest first, none twice";
    previous = number;
  }
  EXPECT_EQ(acceptance::stored_rows(database), 0u);
  EXPECT_EQ(stand_in.problems(), 0u) << stand_in.errors();
}

}  // namespace
