// Delivery end to end: publishers, the agent and the rule-engine stand-in in their own processes.
// Every published message arrives once, in order per topic, inside a conforming batch document,
// with "msg" equal to what was published; for the common action and for the default action,
// kestin, which forwards the JSON document a std_msgs/msg/String carries in "data".
#include <gtest/gtest.h>

#include <functional>

#include "agent_process.hpp"
#include "program_output.hpp"
#include "publisher_process.hpp"
#include "scenario.hpp"
#include "stand_in_process.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using acceptance::numbered;
using nlohmann::json;

// Each stream publishes exactly kMessages at kRateHz: 40 at 20 Hz takes about 2 s once matched,
// well inside the 60 s wait below.
constexpr int kMessages = 40;
constexpr double kRateHz = 20;

/// One publisher's topic, type and JSON template, and the "msg" the rule engine should see.
struct Stream {
  std::string topic;
  std::string type;
  std::string published;      ///< JSON with the sequence token
  bool carries_json_in_data;  ///< kestin forwards the document inside "data"

  // Puts the number into the template and parses the result; with carries_json_in_data, the string
  // in "data" is parsed again, so {"data":"{\"n\":3}"} becomes {"n":3}.
  json expected_msg(long long number) const {
    const json document = json::parse(numbered(published, number));
    return carries_json_in_data ? json::parse(document.at("data").get<std::string>()) : document;
  }
};

struct DeliveryCase {
  const char* name;
  std::vector<std::string> parameters;
  std::vector<Stream> streams;
};

// SEQ appears in an integer field and a float field, and the very small, very large and negative
// values test that numbers come back equal as JSON.
const char* const kImu =
    R"({"header":{"stamp":{"sec":SEQ,"nanosec":250000000},"frame_id":"imu_link"},)"
    R"("orientation":{"x":0.0,"y":0.0,"z":0.7071067811865476,"w":0.7071067811865476},)"
    R"("orientation_covariance":[0.01,0,0,0,0.01,0,0,0,0.01],)"
    R"("angular_velocity":{"x":0.125,"y":-0.25,"z":SEQ},)"
    R"("angular_velocity_covariance":[1,2,3,4,5,6,7,8,9],)"
    R"("linear_acceleration":{"x":-1e-9,"y":1e300,"z":9.81},)"
    R"("linear_acceleration_covariance":[-1,0,0,0,-1,0,0,0,-1]})";

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const DeliveryCase& scenario, std::ostream* out) { *out << scenario.name; }

class Delivery : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(Delivery, brings_every_published_message_once_in_order_as_the_batch_document) {
  const DeliveryCase& scenario = GetParam();
  test_support::TempDir dir;
  const std::filesystem::path root(dir.path());
  std::vector<std::string> topics;
  for (const auto& stream : scenario.streams) {
    topics.push_back(stream.topic);
  }
  acceptance::StandInProcess stand_in(root / "stand_in", topics);
  // Taken before any publisher starts, so it is the lower bound for the first record's ts.
  const double start = acceptance::wall_seconds();
  std::vector<std::unique_ptr<acceptance::PublisherProcess>> publishers;
  for (const auto& stream : scenario.streams) {
    publishers.push_back(std::make_unique<acceptance::PublisherProcess>(
        root, "pub" + std::to_string(publishers.size()),
        acceptance::numbered_messages(kMessages, kRateHz, stream.topic, stream.type,
                                      stream.published)));
  }
  // Started after the publishers, which hold their messages until a subscriber matches
  // (--wait-matched 1), so starting the agent last loses none.
  acceptance::AgentProcess agent(root / "agent", scenario.parameters);

  // The >= test lets duplicates through here; the exact size check below catches them.
  ASSERT_TRUE(test_support::wait_until(
      [&] {
        for (const auto& stream : scenario.streams) {
          if (stand_in.count(stream.topic) < kMessages) {
            return false;
          }
        }
        return true;
      },
      60s))
      << agent.log().text();
  // With --count each publisher exits by itself after its last message, expected with status 0.
  for (auto& publisher : publishers) {
    EXPECT_TRUE(acceptance::exited_with_0(publisher->wait_for_end(20s)));
  }
  EXPECT_TRUE(acceptance::exited_with_0(agent.interrupt())) << agent.stderr_text();
  // Taken after the agent has exited, so it is the upper bound for every ts.
  const double end = acceptance::wall_seconds();

  EXPECT_EQ(stand_in.problems(), 0u) << stand_in.errors();
  for (const auto& stream : scenario.streams) {
    SCOPED_TRACE(stream.topic);
    const auto records = stand_in.records(stream.topic);
    // ASSERT ends this stream's checks before records[i] is compared against numbers 1..kMessages.
    ASSERT_EQ(records.size(), static_cast<size_t>(kMessages)) << "once each";
    double previous = start;
    for (size_t i = 0; i < records.size(); ++i) {
      // Record i is expected to hold number i + 1, so one comparison checks the order, the absence
      // of losses and the content of each message.
      EXPECT_TRUE(acceptance::same_json(records[i].at("msg"),
                                        stream.expected_msg(static_cast<long long>(i + 1))))
          << "record " << i;
      EXPECT_TRUE(acceptance::same_json(records[i].at("msgType"), stream.type));
      const double ts = records[i].at("ts").get<double>();
      // Within a topic, ts must not decrease from start and must not pass end.
      EXPECT_GE(ts, previous) << "stamped in arrival order";
      EXPECT_LE(ts, end);
      previous = ts;
    }
  }
}

// The naming lambda gives each instance its case name as the suffix, "common" or "kestin".
INSTANTIATE_TEST_SUITE_P(
    Actions, Delivery,
    ::testing::Values(
        DeliveryCase{"common",
                     {"action_type:=common"},
                     {{"/imu", "sensor_msgs/msg/Imu", kImu, false},
                      {"/chatter", "std_msgs/msg/String", R"({"data":"héllo SEQ"})", false}}},
        // No "action_type": kestin is the default.
        DeliveryCase{
            "kestin",
            {},
            {{"/events", "std_msgs/msg/String",
              R"({"data":"{\"level\":\"info\",\"n\":SEQ,\"tags\":[\"a\",\"ü\"],)"
              R"(\"value\":1.5}"})",
              true},
             {"/status", "std_msgs/msg/String",
              R"({"data":"{\"nested\":{\"k\":[1,2,3]},\"ok\":true,\"seq\":SEQ}"})", true}}}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

}  // namespace
