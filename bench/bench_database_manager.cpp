// Message store throughput beside a bare SQLite loop on the same disk, the cost of an insert
// while the database cannot be written, and the cost of draining a 100,000-record backlog whole
// and in bounded batches. Everything is written into a fresh directory under /tmp.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/bench_dir.hpp"
#include "support/process_status.hpp"
#include "support/sample_record.hpp"
#include "support/sqlite_rows.hpp"
#include "tarnwick/database_manager.hpp"
#include "tarnwick/logger.hpp"

namespace {

using tarnwick::DatabaseManager;
using tarnwick::MessageCache;
using Clock = std::chrono::steady_clock;
using bench_support::bench_dir;
using bench_support::Connection;
using bench_support::insert_row;
using bench_support::kInsertSql;
using bench_support::open_connection;
using bench_support::open_with_table;
using bench_support::prepare;
using bench_support::reset_peak_memory;
using bench_support::sample_record;
using bench_support::Statement;
using bench_support::status_kib;

constexpr int kRounds = 3;
constexpr size_t kRowsPerTransaction = 100;
constexpr size_t kBacklog = 100000;

/// Rows per second of the final run of each benchmark, by name.
std::map<std::string, std::vector<double>>& rates() {
  static std::map<std::string, std::vector<double>> by_name;
  return by_name;
}

void record_rate(benchmark::State& state, const std::string& name, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = static_cast<double>(state.iterations()) / seconds;
  state.counters["rows_per_s"] = rate;
  if (state.iterations() > 1000) {  // the sizing runs are too short to count
    rates()[name].push_back(rate);
  }
}

/// Inserts at full speed; the time runs until the store is destroyed, so it includes the
/// writer's last write. Inserts only cache, so when they outrun the disk by the cache's bound the
/// oldest records are dropped: `dropped` counts them, and the rate counts rows written.
void store_insert(benchmark::State& state) {
  auto store = std::make_unique<DatabaseManager>();
  const std::string path = bench_dir().fresh_file("store");
  if (!store->init(path, 3600)) {
    state.SkipWithError("init failed");
    return;
  }
  const MessageCache record = sample_record();
  const auto start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->insert_message(record));
  }
  store.reset();
  const auto elapsed = Clock::now() - start;
  const auto rows = bench_support::count_rows(path);
  state.counters["dropped"] = static_cast<double>(state.iterations()) - static_cast<double>(rows);
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = static_cast<double>(rows) / seconds;
  state.counters["rows_per_s"] = rate;
  if (state.iterations() > 1000) {  // the sizing runs are too short to count
    rates()["store"].push_back(rate);
  }
}

/// The same loop without the store; `state.range(0)` 1 adds the store's timestamp index, which
/// every write also updates.
void bare_sqlite_insert(benchmark::State& state) {
  const bool indexed = state.range(0) != 0;
  const Connection db = open_with_table(bench_dir().fresh_file("bare"));
  if (indexed) {
    sqlite3_exec(db.get(), "CREATE INDEX messages_timestamp ON messages (timestamp);", nullptr,
                 nullptr, nullptr);
  }
  const Statement insert = prepare(db.get(), kInsertSql);
  const MessageCache record = sample_record();
  size_t in_transaction = 0;
  const auto start = Clock::now();
  sqlite3_exec(db.get(), "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    insert_row(insert.get(), record);
    if (++in_transaction == kRowsPerTransaction) {
      sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_exec(db.get(), "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
      in_transaction = 0;
    }
  }
  sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
  record_rate(state, indexed ? "bare_indexed" : "bare", Clock::now() - start);
}

/// A database holding `rows` records, written in one transaction.
std::string backlog_file(size_t rows) {
  const std::string path = bench_dir().fresh_file("backlog");
  const Connection db = open_with_table(path);
  const Statement insert = prepare(db.get(), kInsertSql);
  const MessageCache record = sample_record();
  sqlite3_exec(db.get(), "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
  for (size_t row = 0; row < rows; ++row) {
    insert_row(insert.get(), record);
  }
  sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
  return path;
}

void drain_backlog(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = backlog_file(kBacklog);
    auto store = std::make_unique<DatabaseManager>();
    store->init(path, 3600);
    malloc_trim(0);  // heap kept from the previous round would hide this round's growth
    const bool peak_known = reset_peak_memory();
    const double resident_before = status_kib("VmRSS");
    state.ResumeTiming();

    const auto start = Clock::now();
    const std::vector<MessageCache> records = store->get_all_messages();
    const auto read = Clock::now();
    const bool removed = store->remove_messages(records);
    const auto done = Clock::now();

    state.PauseTiming();
    const double peak = status_kib("VmHWM");
    if (records.size() != kBacklog || !removed) {
      state.SkipWithError("the backlog was not drained");
    }
    state.counters["get_all_s"] = std::chrono::duration<double>(read - start).count();
    state.counters["remove_s"] = std::chrono::duration<double>(done - read).count();
    state.counters["peak_extra_MiB"] = peak_known ? (peak - resident_before) / 1024.0 : -1.0;
    store.reset();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
}

/// Drains the backlog the way the forwarding pass does: bounded batches, each deleted after it
/// was read, so only one batch is in memory at a time.
void drain_backlog_in_batches(benchmark::State& state) {
  constexpr size_t kBatchRecords = 10000;
  constexpr size_t kBatchBytes = 4 << 20;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = backlog_file(kBacklog);
    auto store = std::make_unique<DatabaseManager>();
    const auto init_start = Clock::now();
    store->init(path, 3600);  // adds the timestamp index to the file
    const auto init_done = Clock::now();
    malloc_trim(0);
    const bool peak_known = reset_peak_memory();
    const double resident_before = status_kib("VmRSS");
    state.ResumeTiming();

    size_t drained = 0;
    size_t batches = 0;
    bool removed = true;
    Clock::duration reading{};
    Clock::duration removing{};
    for (;;) {
      const auto read_start = Clock::now();
      const std::vector<MessageCache> batch = store->get_messages_batch(kBatchRecords, kBatchBytes);
      const auto read_done = Clock::now();
      reading += read_done - read_start;
      if (batch.empty() || !removed) {
        break;
      }
      drained += batch.size();
      ++batches;
      removed = store->remove_messages(batch);
      removing += Clock::now() - read_done;
    }

    state.PauseTiming();
    const double peak = status_kib("VmHWM");
    if (drained != kBacklog || !removed) {
      state.SkipWithError("the backlog was not drained");
    }
    state.counters["batches"] = static_cast<double>(batches);
    state.counters["read_s"] = std::chrono::duration<double>(reading).count();
    state.counters["remove_s"] = std::chrono::duration<double>(removing).count();
    state.counters["index_at_init_s"] =
        std::chrono::duration<double>(init_done - init_start).count();
    state.counters["peak_extra_MiB"] = peak_known ? (peak - resident_before) / 1024.0 : -1.0;
    store.reset();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
}

/// Mean time of one insert_message per run, in microseconds, by records cached when it began.
std::map<int64_t, std::vector<double>>& unwritable_insert_us() {
  static std::map<int64_t, std::vector<double>> by_cached;
  return by_cached;
}

/// Inserts while another connection holds the database exclusively: the first write fails and
/// the store only caches until 5 s have passed. `state.range(0)` records are cached first; the
/// 10,000 timed inserts add to them. A manual clock then lets one retry through, which is timed
/// apart.
void insert_while_unwritable(benchmark::State& state) {
  const auto cached = static_cast<size_t>(state.range(0));
  auto now = std::make_shared<Clock::time_point>(std::chrono::hours(1));
  auto store = std::make_unique<DatabaseManager>([now] { return *now; });
  const std::string path = bench_dir().fresh_file("locked");
  if (!store->init(path, 3600)) {
    state.SkipWithError("init failed");
    return;
  }
  const Connection other = open_connection(path);
  sqlite3_exec(other.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  const MessageCache record = sample_record();
  for (size_t index = 0; index < cached; ++index) {
    store->insert_message(record);  // the first one fails and starts the back-off
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->insert_message(record));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double per_insert_us = 1e6 * seconds / static_cast<double>(state.iterations());
  state.counters["insert_us"] = per_insert_us;
  unwritable_insert_us()[state.range(0)].push_back(per_insert_us);

  *now += std::chrono::seconds(6);
  const auto retry_start = Clock::now();
  const bool written = store->insert_message(record);
  state.counters["retry_ms"] =
      std::chrono::duration<double, std::milli>(Clock::now() - retry_start).count();
  if (written) {
    state.SkipWithError("the locked database was written");
  }
  sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr);
  store.reset();  // writes the cache now that the lock is gone
  std::filesystem::remove(path);
}

/// Deleting rows one autocommitted statement at a time, for comparison with the store's
/// chunked transactions.
void bare_autocommit_delete(benchmark::State& state) {
  constexpr size_t kRows = 200;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = backlog_file(kRows);
    const Connection db = open_connection(path);
    const Statement remove = prepare(db.get(), "DELETE FROM messages WHERE id = ?;");
    state.ResumeTiming();
    const auto start = Clock::now();
    for (size_t id = 1; id <= kRows; ++id) {
      sqlite3_reset(remove.get());
      sqlite3_bind_int64(remove.get(), 1, static_cast<sqlite3_int64>(id));
      sqlite3_step(remove.get());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["rows_per_s"] = static_cast<double>(kRows) / seconds;
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void report_ratio() {
  const double store = median(rates()["store"]);
  const double bare = median(rates()["bare"]);
  const double bare_indexed = median(rates()["bare_indexed"]);
  std::printf(
      "\nstore insert_message: %.0f rows/s, bare SQLite loop: %.0f rows/s, with the timestamp "
      "index: %.0f rows/s (medians of %d rounds)\n",
      store, bare, bare_indexed, kRounds);
  std::printf("store / bare = %.1f%% (target: at least 80%%), store / bare indexed = %.1f%%\n",
              bare > 0 ? 100.0 * store / bare : 0.0,
              bare_indexed > 0 ? 100.0 * store / bare_indexed : 0.0);
  const double few = median(unwritable_insert_us()[1000]);
  const double many = median(unwritable_insert_us()[50000]);
  if (few > 0 && many > 0) {
    std::printf(
        "insert while unwritable: %.2f us with 1,000 cached, %.2f us with 50,000 cached, ratio "
        "%.2f (target: under 1.5; medians of the repetitions)\n",
        few, many, many / few);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tarnwick::Logger::getInstance().set_log_dir(bench_dir().path() + "/logs");
  // Rounds alternate between the loops so that a change in disk load hits both alike.
  for (int round = 1; round <= kRounds; ++round) {
    const std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("store_insert_message" + suffix).c_str(), store_insert)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(("bare_sqlite_100_row_transactions" + suffix).c_str(),
                                 bare_sqlite_insert)
        ->Arg(0)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(("bare_sqlite_100_row_transactions_indexed" + suffix).c_str(),
                                 bare_sqlite_insert)
        ->Arg(1)
        ->UseRealTime()
        ->MinTime(2.0);
  }
  benchmark::RegisterBenchmark("drain_backlog_100000/get_all_messages+remove_messages",
                               drain_backlog)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(2)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "drain_backlog_100000/get_messages_batch(10000,4MiB)+remove_messages",
      drain_backlog_in_batches)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(2)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("insert_while_unwritable/cached", insert_while_unwritable)
      ->Arg(1000)
      ->Arg(50000)
      ->UseRealTime()
      ->Iterations(10000)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("bare_row_by_row_autocommit_delete_200", bare_autocommit_delete)
      ->UseRealTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report_ratio();
  return 0;
}
