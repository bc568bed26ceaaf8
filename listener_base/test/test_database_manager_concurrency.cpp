// The message store under the load the node puts on it: inserts from a subscription thread while
// the forwarding pass reads and deletes on another, and while another process holds the database.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "store_fixture.hpp"
#include "test_support/child_process.hpp"
#include "test_support/wait_until.hpp"

namespace {

using namespace tarnwick_test;
using Clock = std::chrono::steady_clock;

/// At least this many records are inserted, and more while the lock is held or was just let go.
constexpr size_t kMinRecords = 20000;
/// Room for the records inserted while the lock holder waits for its turn.
constexpr size_t kMaxRecords = 200000;
/// Inserts are paced at 5,000 a second: they run before, during and after the lock.
constexpr auto kInsertPeriod = std::chrono::microseconds(200);
/// Far below the 250 ms an insert would wait for the database's busy timeout.
constexpr auto kMaxInsertLatency = std::chrono::milliseconds(100);

/// The number in a record's topic, "/n/<number>".
size_t record_number(const std::string& topic) { return std::stoul(topic.substr(3)); }

/// A sqlite3 shell that takes the database's exclusive lock, holds it for 2 s and lets go; it
/// prints "locked" and "released" as it goes, and quits at its first error.
class LockHoldingProcess {
 public:
  explicit LockHoldingProcess(const std::string& path)
      : shell_({SQLITE3_PROGRAM, "-bail", path}, {}, /*talk=*/true) {
    shell_.write_line(".timeout 5000");  // the store's own connection is busy too
    shell_.write_line("BEGIN EXCLUSIVE;");
    shell_.write_line("SELECT 'locked';");
    shell_.write_line(".shell sleep 2");
    shell_.write_line("COMMIT;");
    shell_.write_line("SELECT 'released';");
    shell_.write_line(".quit");
  }

  /// Waits for the shell to print `word`.
  bool wait_for(const std::string& word, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (Clock::now() < deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (shell_.read_line(line, left) && line == word) {
        return true;
      }
    }
    return false;
  }

 private:
  test_support::ChildProcess shell_;
};

TEST_F(DatabaseManagerTest,
       inserts_never_wait_for_reads_deletes_or_another_process_holding_the_lock) {
  ::signal(SIGPIPE, SIG_IGN);  // a shell that died must fail the test, not end it
  const PrivateLogDir private_log(dir_.file("logs"), tarnwick::LogLevel::DEBUG);
  std::vector<int> delivered(kMaxRecords, 0);
  Clock::duration slowest_insert{};
  std::atomic<size_t> inserted{0};
  std::atomic<size_t> removed{0};
  std::atomic<bool> stop_intake{false};
  std::atomic<bool> stop_reading{false};
  {
    DatabaseManager store;
    ASSERT_TRUE(store.init(db_path(), 3600));

    // No ASSERT below until both threads are joined.
    std::thread intake([&] {
      const auto start = Clock::now();
      for (size_t index = 0; index < kMaxRecords && !stop_intake.load(); ++index) {
        std::this_thread::sleep_until(start + index * kInsertPeriod);  // the publisher's pace
        const MessageCache message = record("/n/" + std::to_string(index), now_seconds());
        const auto before = Clock::now();
        store.insert_message(message);
        slowest_insert = std::max(slowest_insert, Clock::now() - before);
        inserted.fetch_add(1);
      }
    });
    // The forwarding pass: bounded batches, each deleted once read, as long as there is work.
    std::thread forwarding([&] {
      while (!stop_reading.load()) {
        const auto batch = store.get_messages_batch(200, 1 << 20);
        if (batch.empty()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the next tick
        } else if (store.remove_messages(batch)) {
          for (const auto& message : batch) {
            ++delivered[record_number(message.topic)];
          }
          removed.fetch_add(batch.size());
        }
      }
    });

    EXPECT_TRUE(test_support::wait_until([&] { return inserted.load() >= 2000; }));
    {
      // The shell waits for its turn while the store's reads, deletes and writes go on.
      LockHoldingProcess other(db_path());
      EXPECT_TRUE(other.wait_for("locked", std::chrono::milliseconds(30000)));
      const size_t inserted_when_locked = inserted.load();
      EXPECT_TRUE(other.wait_for("released", std::chrono::milliseconds(10000)));
      EXPECT_GT(inserted.load() - inserted_when_locked, 5000u) << "inserts ran while it was locked";
    }
    const size_t inserted_when_released = inserted.load();
    EXPECT_TRUE(test_support::wait_until(
        [&] { return inserted.load() >= std::max(kMinRecords, inserted_when_released + 2000); }));
    stop_intake = true;
    intake.join();
    // Records cached while the database was locked wait for the 5 s back-off after the failed
    // write, then the reads write them.
    EXPECT_TRUE(test_support::wait_until([&] { return removed.load() >= inserted.load(); },
                                         std::chrono::milliseconds(30000)));
    stop_reading = true;
    forwarding.join();
  }
  for (const std::string& topic : RawDatabase(db_path()).topics_by_id()) {
    ++delivered[record_number(topic)];
  }
  const auto total = static_cast<std::ptrdiff_t>(inserted.load());
  EXPECT_EQ(std::count(delivered.begin(), delivered.begin() + total, 1), total)
      << std::count(delivered.begin(), delivered.begin() + total, 0) << " lost, "
      << std::count_if(delivered.begin(), delivered.end(), [](int n) { return n > 1; })
      << " delivered more than once";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::microseconds>(slowest_insert).count(),
            std::chrono::microseconds(kMaxInsertLatency).count())
      << "slowest insert in microseconds";
}

}  // namespace

TEST_F(DatabaseManagerTest, inserts_faster_than_a_working_disk_wait_for_room_and_lose_nothing) {
  // Twice the cache's bound, inserted without pause: far faster than the writer commits them.
  const PrivateLogDir private_log(dir_.file("logs"), tarnwick::LogLevel::INFO);
  const tarnwick_test::LogCapture log(dir_.file("logs"));
  constexpr size_t kRecords = 2 * DatabaseManager::kMaxCachedRecords;
  size_t reported_losing = 0;
  {
    DatabaseManager store;
    ASSERT_TRUE(store.init(db_path(), 3600));
    for (size_t index = 0; index < kRecords; ++index) {
      if (!store.insert_message(record("/n/" + std::to_string(index), now_seconds()))) {
        ++reported_losing;
      }
    }
  }
  EXPECT_EQ(reported_losing, 0u);
  const std::vector<std::string> topics = RawDatabase(db_path()).topics_by_id();
  ASSERT_EQ(topics.size(), kRecords);
  EXPECT_EQ(topics.back(), "/n/" + std::to_string(kRecords - 1));
  EXPECT_TRUE(log.lines_with("Message cache full").empty());
}
