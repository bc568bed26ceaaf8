// Message intake through the node, Listener::callback (field table, decode, dump, store), for
// sensor_msgs/msg/Imu, beside DatabaseManager::insert_message alone with records of the same
// size. Rounds alternate between the two so that a change in disk or CPU load hits both alike;
// the ratio of the medians is the figure. Everything goes into a fresh directory under /tmp.
//
//   build/dev/bench/bench_intake
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rclcpp/rclcpp.hpp>
#include <test_support/temp_dir.hpp>
#include <vantrel/cdr_decoder.hpp>
#include <vantrel/listener.hpp>

#include "cdr_samples.hpp"
#include "ros_types.hpp"
#include "support/agent_in_process.hpp"
#include "support/process_status.hpp"
#include "tarnwick/database_manager.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr const char* kTopic = "/imu";
constexpr const char* kType = "sensor_msgs/msg/Imu";

struct Fixture {
  test_support::TempDir dir;
  std::shared_ptr<vantrel::Listener> node;
  std::unique_ptr<tarnwick::DatabaseManager> store;
  std::shared_ptr<rclcpp::SerializedMessage> message;
  tarnwick::MessageCache record;  // what the node stores for `message`
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

std::map<std::string, std::vector<double>>& rates() {
  static std::map<std::string, std::vector<double>> by_name;
  return by_name;
}

std::map<std::string, std::vector<double>>& cpu_us() {
  static std::map<std::string, std::vector<double>> by_name;
  return by_name;
}

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/// Records per second of wall time, and CPU time of the whole process per record (the store's
/// writes wait on the disk, so the two tell different things).
void record_rate(benchmark::State& state, const std::string& name, Clock::duration elapsed,
                 double cpu_s) {
  const auto records = static_cast<double>(state.iterations());
  const double rate = records / std::chrono::duration<double>(elapsed).count();
  state.counters["records_per_s"] = rate;
  state.counters["cpu_us_per_record"] = 1e6 * cpu_s / records;
  if (state.iterations() > 1000) {  // the sizing runs are too short to count
    rates()[name].push_back(rate);
    cpu_us()[name].push_back(1e6 * cpu_s / records);
  }
}

void intake(benchmark::State& state) {
  Fixture& f = fixture();
  const double cpu_start = process_cpu_seconds();
  const auto start = Clock::now();
  for (auto _ : state) {
    f.node->callback(f.message, kTopic, kType);
  }
  record_rate(state, "intake", Clock::now() - start, process_cpu_seconds() - cpu_start);
}

void store_only(benchmark::State& state) {
  Fixture& f = fixture();
  const double cpu_start = process_cpu_seconds();
  const auto start = Clock::now();
  for (auto _ : state) {
    f.record.timestamp = f.node->now().seconds();  // as the node stamps each record
    benchmark::DoNotOptimize(f.store->insert_message(f.record));
  }
  record_rate(state, "store", Clock::now() - start, process_cpu_seconds() - cpu_start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

/// Builds the node, the second store and the Imu message; false when they do not agree.
bool set_up() {
  Fixture& f = fixture();
  bench_support::init_ros_for_agent("230", f.dir.file("intake.db"), f.dir.file("logs"));
  f.node = std::make_shared<vantrel::Listener>();
  f.store = std::make_unique<tarnwick::DatabaseManager>();
  if (!f.store->init(f.dir.file("store_only.db"), 3600)) {
    std::fprintf(stderr, "cannot open the store-only database\n");
    return false;
  }
  vantrel_test::CdrMessage cdr(true);
  const nlohmann::json expected = vantrel_test::put_imu(cdr.cdr(), 1);
  const std::vector<uint8_t> bytes = cdr.bytes();
  f.message = std::make_shared<rclcpp::SerializedMessage>(bytes.size());
  auto& raw = f.message->get_rcl_serialized_message();
  std::copy(bytes.begin(), bytes.end(), raw.buffer);
  raw.buffer_length = bytes.size();
  f.record.topic = kTopic;
  f.record.datatype = kType;
  f.record.message = expected.dump();
  const auto fields = vantrel_test::field_table_of(kType);
  const std::string decoded =
      vantrel::decode_serialized_message(bytes.data(), bytes.size(), fields).dump();
  if (decoded != f.record.message) {
    std::fprintf(stderr, "the decoder's record differs from the store-only record\n");
    return false;
  }
  std::printf("Imu: %zu bytes serialized, %zu bytes of JSON per record\n", bytes.size(),
              f.record.message.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv) || !set_up()) {
    return 1;
  }
  for (int round = 1; round <= kRounds; ++round) {
    const std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("intake_Listener::callback/Imu" + suffix).c_str(), intake)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(("store_only_insert_message/Imu" + suffix).c_str(), store_only)
        ->UseRealTime()
        ->MinTime(2.0);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double intake_rate = median(rates()["intake"]);
  const double store_rate = median(rates()["store"]);
  std::printf(
      "\nintake through Listener::callback: %.0f records/s, insert_message alone: %.0f "
      "records/s (medians of %d alternating rounds)\n",
      intake_rate, store_rate, kRounds);
  std::printf("intake / store = %.1f%% (target: at least 70%%)\n",
              store_rate > 0 ? 100.0 * intake_rate / store_rate : 0.0);
  std::printf("CPU per record: intake %.1f us, insert_message alone %.1f us (medians)\n",
              median(cpu_us()["intake"]), median(cpu_us()["store"]));
  std::printf("load average at the end: %s\n", bench_support::load_average().c_str());
  fixture().node.reset();
  fixture().store.reset();
  rclcpp::shutdown();
  return 0;
}
