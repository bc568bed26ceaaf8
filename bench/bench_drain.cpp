// Draining a backlog through the node's forwarding pass: the store's file is filled directly
// (large transactions), then Listener::batch_send_msgs_callback() runs pass after pass until the
// store is empty, posting to a minimal rule engine on 127.0.0.1:22524 (bench_http_sink, a child
// process, so its memory is not the agent's). Peak memory is VmHWM above the idle node, after
// malloc_trim and a reset of the peak through /proc/self/clear_refs.
//
//   build/dev/bench/bench_drain
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <test_support/child_process.hpp>
#include <test_support/temp_dir.hpp>
#include <vantrel/listener.hpp>

#include "cdr_samples.hpp"
#include "support/agent_in_process.hpp"
#include "support/process_status.hpp"
#include "support/sqlite_rows.hpp"
#include "tarnwick/database_manager.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kRowsPerTransaction = 10000;
/// A bound on passes, so a broken drain ends the benchmark instead of spinning.
constexpr int kMaxPasses = 2000;

test_support::TempDir& bench_dir() {
  static test_support::TempDir dir;
  return dir;
}

std::string database_path() { return bench_dir().file("drain.db"); }

/// Records the sink has counted so far.
size_t delivered_records() {
  httplib::Client client("127.0.0.1", 22524);
  const auto response = client.Get("/stats");
  if (!response || response->status != 200) {
    throw std::runtime_error("the sink does not answer");
  }
  return nlohmann::json::parse(response->body).at("records").get<size_t>();
}

/// A store file holding `rows` copies of `record`, stamped now, with the store's own schema.
void fill_store(const tarnwick::MessageCache& record, size_t rows) {
  std::filesystem::remove(database_path());
  {
    tarnwick::DatabaseManager schema;  // the table and the timestamp index, as the node has them
    schema.init(database_path(), 3600);
  }
  const bench_support::Connection db = bench_support::open_connection(database_path());
  const bench_support::Statement insert =
      bench_support::prepare(db.get(), bench_support::kInsertSql);
  tarnwick::MessageCache stamped = record;
  stamped.timestamp = static_cast<double>(std::time(nullptr));
  for (size_t row = 0; row < rows; ++row) {
    if (row % kRowsPerTransaction == 0) {
      bench_support::execute(db.get(), row == 0 ? "BEGIN" : "COMMIT; BEGIN");
    }
    bench_support::insert_row(insert.get(), stamped);
  }
  bench_support::execute(db.get(), "COMMIT");
}

tarnwick::MessageCache imu_record() {
  vantrel_test::CdrMessage cdr(true);
  return {-1, "/imu", vantrel_test::put_imu(cdr.cdr(), 1).dump(), "sensor_msgs/msg/Imu", 0};
}

tarnwick::MessageCache laser_scan_record() {
  vantrel_test::CdrMessage cdr(true);
  nlohmann::json scan = vantrel_test::put_laser_scan(cdr.cdr(), 1, 720);
  // Measured ranges are not round numbers: a float printed in full takes ~18 characters.
  for (size_t i = 0; i < 720; ++i) {
    scan["ranges"][i] = static_cast<double>(0.5f + 0.013f * static_cast<float>(i));
  }
  return {-1, "/scan", scan.dump(), "sensor_msgs/msg/LaserScan", 0};
}

/// Fills the store with `rows` records, builds the node and drains the store through it.
void drain(benchmark::State& state, const tarnwick::MessageCache& record, size_t rows) {
  for (auto _ : state) {
    state.PauseTiming();
    const auto fill_start = Clock::now();
    fill_store(record, rows);
    const double fill_s = std::chrono::duration<double>(Clock::now() - fill_start).count();
    auto node = std::make_shared<vantrel::Listener>();
    const size_t delivered_before = delivered_records();
    malloc_trim(0);  // heap kept from the fill or an earlier run would hide this run's growth
    const bool peak_known = bench_support::reset_peak_memory();
    const double idle_kib = bench_support::status_kib("VmRSS");
    state.ResumeTiming();

    const auto start = Clock::now();
    int passes = 0;
    size_t delivered = 0;
    while (delivered < rows && passes < kMaxPasses) {
      node->batch_send_msgs_callback();
      ++passes;
      delivered = delivered_records() - delivered_before;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    state.PauseTiming();
    const double peak_kib = bench_support::status_kib("VmHWM");
    node.reset();
    const int64_t left = bench_support::count_rows(database_path());
    if (delivered != rows || left != 0) {
      state.SkipWithError(("delivered " + std::to_string(delivered) + " of " +
                           std::to_string(rows) + ", " + std::to_string(left) + " left")
                              .c_str());
    }
    const double megabytes = static_cast<double>(rows * record.message.size()) / 1e6;
    state.counters["records"] = static_cast<double>(rows);
    state.counters["record_bytes"] = static_cast<double>(record.message.size());
    state.counters["passes"] = passes;
    state.counters["drain_s"] = seconds;
    state.counters["records_per_s"] = static_cast<double>(rows) / seconds;
    state.counters["MB_per_s"] = megabytes / seconds;
    state.counters["fill_s"] = fill_s;
    state.counters["idle_node_MiB"] = idle_kib / 1024.0;
    state.counters["peak_above_idle_MiB"] = peak_known ? (peak_kib - idle_kib) / 1024.0 : -1.0;
    std::printf(
        "%s: %zu records of %zu bytes (%.0f MB) in %d passes, %.1f s, %.0f records/s, "
        "peak %.1f MiB above the idle node (%.1f MiB)\n",
        record.datatype.c_str(), rows, record.message.size(), megabytes, passes, seconds,
        static_cast<double>(rows) / seconds, (peak_kib - idle_kib) / 1024.0, idle_kib / 1024.0);
    std::filesystem::remove(database_path());
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  test_support::ChildProcess sink({BENCH_HTTP_SINK, "22524"}, {}, true);
  std::string line;
  if (!sink.read_line(line, std::chrono::seconds(130)) || line != "listening") {
    std::fprintf(stderr, "bench_http_sink did not start\n");
    return 1;
  }
  bench_support::init_ros_for_agent("231", database_path(), bench_dir().file("logs"));

  const tarnwick::MessageCache imu = imu_record();
  const tarnwick::MessageCache scan = laser_scan_record();
  const size_t scans_per_gigabyte = (size_t{1} << 30) / scan.message.size();
  benchmark::RegisterBenchmark("drain/Imu/100000_records",
                               [imu](benchmark::State& state) { drain(state, imu, 100000); })
      ->UseRealTime()
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("drain/LaserScan/1GiB",
                               [scan, scans_per_gigabyte](benchmark::State& state) {
                                 drain(state, scan, scans_per_gigabyte);
                               })
      ->UseRealTime()
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& error) {  // caught, so the sink is stopped on the way out
    std::fprintf(stderr, "bench_drain: %s\n", error.what());
    rclcpp::shutdown();
    return 1;
  }
  benchmark::Shutdown();
  std::printf("target: peak under 100 MiB above the idle node; one pass runs at most %lld ms\n",
              static_cast<long long>(vantrel::Listener::kMaxForwardingPass.count()));
  std::printf("load average at the end: %s\n", bench_support::load_average().c_str());
  rclcpp::shutdown();
  return 0;
}
