// The agent follows the rule engine's topic list while it runs: a topic that leaves the list is
// no longer recorded; a listed topic whose message package is not installed is logged and tried
// again, and is decoded once the package (a user's own, built the usual ROS 2 way against the
// project's prefix) is installed; a publisher that appears late is picked up.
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
using nlohmann::json;
using test_support::wait_until;

const std::string kStatusType = "fixture_msgs/msg/RobotStatus";
const char* const kStatus =
    R"({"header":{"stamp":{"sec":SEQ,"nanosec":7},"frame_id":"base_link"},)"
    R"("pose":{"position":{"x":1.5,"y":-2.25,"z":0.0},)"
    R"("orientation":{"x":0.0,"y":0.0,"z":0.0,"w":1.0}},)"
    R"("mode":1,"battery_voltage":24.5,"active_faults":["wheel_slip","lidar_dirty"]})";

TEST(TopicList, follows_removals_retries_missing_types_and_picks_up_late_publishers) {
  test_support::TempDir dir;
  const std::filesystem::path root(dir.path());
  acceptance::StandInProcess stand_in(root / "stand_in", {"/kept", "/dropped", "/late", "/status"});
  const auto text_messages = [&](const std::string& name, const std::string& topic) {
    return std::make_unique<acceptance::PublisherProcess>(
        root, name,
        acceptance::numbered_messages(0, 10, topic, "std_msgs/msg/String",
                                      R"({"data":")" + name + R"( SEQ"})"));
  };
  auto kept = text_messages("kept", "/kept");
  auto dropped = text_messages("dropped", "/dropped");
  // The publisher knows the user's package; the agent looks for it in a prefix that is not
  // installed yet.
  const std::string ros_prefix_path = ROS_AMENT_PREFIX_PATH;
  acceptance::PublisherProcess status(
      root, "status", acceptance::numbered_messages(0, 10, "/status", kStatusType, kStatus),
      {"AMENT_PREFIX_PATH=" FIXTURE_PREFIX ":" + ros_prefix_path});
  const auto user_prefix = root / "user_prefix";
  acceptance::AgentProcess agent(
      root / "agent", {"action_type:=common"},
      {"AMENT_PREFIX_PATH=" + user_prefix.string() + ":" + ros_prefix_path});
  auto& log = agent.log();

  const std::string status_failure = "Failed to subscribe to topic '/status': ";
  ASSERT_TRUE(wait_until(
      [&] {
        return stand_in.count("/kept") > 0 && stand_in.count("/dropped") > 0 &&
               log.count(status_failure) >= 2;
      },
      60s))
      << log.text();
  EXPECT_EQ(stand_in.count("/status"), 0u);
  EXPECT_NE(log.text().find(status_failure), std::string::npos);
  EXPECT_NE(log.text().find("fixture_msgs"), std::string::npos) << "the error names the package";

  // All at once: /dropped leaves the list, a late publisher appears, the package is installed.
  stand_in.set_topics({"/kept", "/late", "/status"});
  auto late = text_messages("late", "/late");
  std::filesystem::create_directory_symlink(FIXTURE_PREFIX, user_prefix);

  ASSERT_TRUE(wait_until([&] { return log.count("remove topic [/dropped]") == 1; }, 20s));
  // What was taken in before the removal goes out in the next pass; then nothing more.
  const size_t batches = stand_in.batches().size();
  ASSERT_TRUE(wait_until([&] { return stand_in.batches().size() >= batches + 1; }, 20s));
  const size_t dropped_count = stand_in.count("/dropped");
  ASSERT_TRUE(wait_until(
      [&] {
        return stand_in.batches().size() >= batches + 3 && stand_in.count("/late") > 0 &&
               stand_in.count("/status") > 0;
      },
      40s))
      << log.text();
  EXPECT_EQ(stand_in.count("/dropped"), dropped_count) << "no longer recorded";
  EXPECT_TRUE(dropped->running()) << "its publisher went on all the time";
  EXPECT_EQ(log.count("add topic [/late] to subscriptions list success."), 1u);
  EXPECT_EQ(log.count("add topic [/status] to subscriptions list success."), 1u);
  EXPECT_TRUE(agent.running());

  for (const auto& record : stand_in.records("/status")) {
    const long long number = record.at("msg").at("header").at("stamp").at("sec").get<long long>();
    EXPECT_TRUE(acceptance::same_json(record.at("msg"),
                                      json::parse(acceptance::numbered(kStatus, number))));
    EXPECT_TRUE(acceptance::same_json(record.at("msgType"), kStatusType));
  }
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();
  EXPECT_EQ(stand_in.problems(), 0u) << stand_in.errors();
}

}  // namespace
