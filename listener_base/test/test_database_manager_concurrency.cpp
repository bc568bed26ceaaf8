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

constexpr int kRecords = 20000;
/// Inserts are paced at 5,000 a second, so they run for 4 s: before, during and after the lock.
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
  std::vector<int> delivered(kRecords, 0);
  Clock::duration slowest_insert{};
  std::atomic<int> inserted{0};
  std::atomic<int> removed{0};
  std::atomic<bool> stop_reading{false};
  {
    DatabaseManager store;
    ASSERT_TRUE(store.init(db_path(), 3600));

    std::thread intake([&] {
      const auto start = Clock::now();
      for (int index = 0; index < kRecords; ++index) {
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
          removed.fetch_add(static_cast<int>(batch.size()));
        }
      }
    });

    ASSERT_TRUE(test_support::wait_until([&] { return inserted.load() >= 2000; }));
    LockHoldingProcess other(db_path());
    EXPECT_TRUE(other.wait_for("locked", std::chrono::milliseconds(5000)));
    const int inserted_when_locked = inserted.load();
    EXPECT_TRUE(other.wait_for("released", std::chrono::milliseconds(10000)));
    EXPECT_GT(inserted.load() - inserted_when_locked, 5000) << "inserts ran while it was locked";

    intake.join();
    // Records cached while the database was locked wait for the 5 s back-off after the failed
    // write, then the reads write them.
    EXPECT_TRUE(test_support::wait_until([&] { return removed.load() >= kRecords; },
                                         std::chrono::milliseconds(30000)));
    stop_reading = true;
    forwarding.join();
  }
  for (const std::string& topic : RawDatabase(db_path()).topics_by_id()) {
    ++delivered[record_number(topic)];
  }
  EXPECT_EQ(std::count(delivered.begin(), delivered.end(), 1), kRecords)
      << std::count(delivered.begin(), delivered.end(), 0) << " lost, "
      << std::count_if(delivered.begin(), delivered.end(), [](int n) { return n > 1; })
      << " delivered more than once";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::microseconds>(slowest_insert).count(),
            std::chrono::microseconds(kMaxInsertLatency).count())
      << "slowest insert in microseconds";
}

}  // namespace
