// How long one insert_message takes while the forwarding pass reads and deletes on another
// thread, and while, besides, another connection holds the database's exclusive lock for 1 s:
// the slowest insert and the 99th percentile of paced inserts (5,000 a second for 3 s, as a
// subscription delivers them). Everything is written into a fresh directory under /tmp.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_dir.hpp"
#include "support/sample_record.hpp"
#include "support/sqlite_rows.hpp"
#include "tarnwick/database_manager.hpp"
#include "tarnwick/logger.hpp"

namespace {

using tarnwick::DatabaseManager;
using tarnwick::MessageCache;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kInserts = 15000;
constexpr auto kInsertPeriod = 200us;
constexpr auto kLockTakenAfter = 500ms;
constexpr auto kLockHeld = 1s;

struct Latencies {
  std::vector<double> max_us;
  std::vector<double> p99_us;
};

/// Per load (0: reads and deletes, 1: and a held lock), the figures of every repetition.
std::map<int64_t, Latencies>& results() {
  static std::map<int64_t, Latencies> by_load;
  return by_load;
}

/// The forwarding pass's loop: batches read and deleted until `stop`, a short pause when there
/// is nothing to read.
void forward_until(DatabaseManager& store, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    const auto batch = store.get_messages_batch(1000, 4 << 20);
    if (batch.empty()) {
      std::this_thread::sleep_for(5ms);
    } else {
      store.remove_messages(batch);
    }
  }
}

/// Another connection takes the exclusive lock once the inserts run, holds it and lets go.
void hold_lock(const std::string& path, Clock::duration& waited) {
  const bench_support::Connection other = bench_support::open_connection(path);
  sqlite3_busy_timeout(other.get(), 30000);  // the store's reads and writes come first
  std::this_thread::sleep_for(kLockTakenAfter);
  const auto asked = Clock::now();
  bench_support::execute(other.get(), "BEGIN EXCLUSIVE");
  waited = Clock::now() - asked;
  std::this_thread::sleep_for(kLockHeld);
  bench_support::execute(other.get(), "COMMIT");
}

void insert_latency(benchmark::State& state) {
  const bool lock_held = state.range(0) != 0;
  for (auto _ : state) {
    const std::string path = bench_support::bench_dir().fresh_file("latency");
    auto store = std::make_unique<DatabaseManager>();
    if (!store->init(path, 3600)) {
      state.SkipWithError("init failed");
      return;
    }
    std::atomic<bool> stop{false};
    std::thread forwarding([&] { forward_until(*store, stop); });
    Clock::duration lock_wait{};
    std::thread holder;
    if (lock_held) {
      holder = std::thread([&] { hold_lock(path, lock_wait); });
    }
    const MessageCache record = bench_support::sample_record();
    std::vector<double> latencies_us;
    latencies_us.reserve(kInserts);
    const auto start = Clock::now();
    for (size_t index = 0; index < kInserts; ++index) {
      std::this_thread::sleep_until(start + index * kInsertPeriod);
      const auto before = Clock::now();
      benchmark::DoNotOptimize(store->insert_message(record));
      latencies_us.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    }
    if (holder.joinable()) {
      holder.join();
    }
    stop = true;
    forwarding.join();
    store.reset();

    std::sort(latencies_us.begin(), latencies_us.end());
    const double max_us = latencies_us.back();
    const double p99_us = latencies_us[latencies_us.size() * 99 / 100];
    state.counters["max_us"] = max_us;
    state.counters["p99_us"] = p99_us;
    state.counters["median_us"] = latencies_us[latencies_us.size() / 2];
    if (lock_held) {
      state.counters["lock_wait_ms"] = std::chrono::duration<double, std::milli>(lock_wait).count();
    }
    results()[state.range(0)].max_us.push_back(max_us);
    results()[state.range(0)].p99_us.push_back(p99_us);
  }
}

void report() {
  const char* loads[] = {"reads and deletes on another thread",
                         "the same, and another connection holding the lock for 1 s"};
  for (const auto& [load, latencies] : results()) {
    std::vector<double> p99 = latencies.p99_us;
    std::sort(p99.begin(), p99.end());
    std::printf(
        "insert_message with %s: slowest %.0f us, p99 %.0f us (worst and median of %zu runs)\n",
        loads[load], *std::max_element(latencies.max_us.begin(), latencies.max_us.end()),
        p99[p99.size() / 2], p99.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  tarnwick::Logger::getInstance().set_log_dir(bench_support::bench_dir().path() + "/logs");
  const char* names[] = {"insert_latency/reads_and_deletes",
                         "insert_latency/reads_deletes_and_a_held_lock"};
  for (int64_t load = 0; load < 2; ++load) {
    benchmark::RegisterBenchmark(names[load], insert_latency)
        ->Arg(load)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report();
  return 0;
}
