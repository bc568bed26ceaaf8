#pragma once

// What the message store's tests share: a second connection to the store's file, record
// builders and a fixture with a temp dir, a manual steady clock and the captured log.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "log_files.hpp"
#include "persistence/sqlite_handles.hpp"
#include "tarnwick/database_manager.hpp"
#include "tarnwick/logger.hpp"
#include "test_log_dir.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/wait_until.hpp"

namespace tarnwick_test {

using tarnwick::DatabaseManager;
using tarnwick::MessageCache;
using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

/// Sends the log to `dir` with `threshold` for the life of the object, so a test that logs
/// heavily does not slow down every later read of the shared log.
class PrivateLogDir {
 public:
  PrivateLogDir(const std::string& dir, tarnwick::LogLevel threshold) {
    switch_to(dir);
    tarnwick::Logger::getInstance().set_log_level(threshold);
  }
  ~PrivateLogDir() {
    switch_to(tarnwick_test::test_log_dir());
    tarnwick::Logger::getInstance().set_log_level(tarnwick::LogLevel::DEBUG);
  }
  PrivateLogDir(const PrivateLogDir&) = delete;
  PrivateLogDir& operator=(const PrivateLogDir&) = delete;

 private:
  static void switch_to(const std::string& dir) {
    tarnwick::Logger::getInstance().set_log_dir(dir);
    tarnwick::Logger::getInstance().reset_for_testing();  // the open file would stay in use
  }
};

/// A second connection to the store's file, as another process would have.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& path) {
    sqlite3* raw = nullptr;
    const int result = sqlite3_open(path.c_str(), &raw);
    db_.reset(raw);
    if (result != SQLITE_OK) {
      throw std::runtime_error("cannot open " + path);
    }
  }

  void exec(const std::string& sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error);
    const std::unique_ptr<char, decltype(&sqlite3_free)> owned(error, &sqlite3_free);
    if (result != SQLITE_OK) {
      throw std::runtime_error(sql + ": " + (error != nullptr ? error : "?"));
    }
  }

  int64_t count(const std::string& sql = "SELECT COUNT(*) FROM messages;") {
    const auto statement = prepare(sql);
    return sqlite3_step(statement.get()) == SQLITE_ROW ? sqlite3_column_int64(statement.get(), 0)
                                                       : -1;
  }

  std::vector<std::string> topics_by_id() {
    const auto statement = prepare("SELECT topic FROM messages ORDER BY id;");
    std::vector<std::string> topics;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
      topics.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
    }
    return topics;
  }

  /// Starts a read and keeps it open, with its shared lock, until the statement is released;
  /// the table must hold a row.
  tarnwick::sqlite::Statement begin_read() {
    auto statement = prepare("SELECT id FROM messages;");
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
      throw std::runtime_error("no row to hold a read open on");
    }
    return statement;
  }

  /// True when a read is refused at once: a writer holds the pending lock while it waits for
  /// the readers to finish. A read that is let in ends before this returns.
  bool read_is_refused() {
    return sqlite3_exec(db_.get(), "SELECT COUNT(*) FROM messages;", nullptr, nullptr, nullptr) ==
           SQLITE_BUSY;
  }

  /// Writes one record as another program would; its id is the new row's.
  int64_t add(const MessageCache& message) {
    const auto insert =
        prepare("INSERT INTO messages (topic, message, datatype, timestamp) VALUES (?, ?, ?, ?);");
    sqlite3_bind_text(insert.get(), 1, message.topic.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 2, message.message.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 3, message.datatype.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert.get(), 4, message.timestamp);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
      throw std::runtime_error(sqlite3_errmsg(db_.get()));
    }
    return sqlite3_last_insert_rowid(db_.get());
  }

  /// Writes `rows` records (row ids 1..rows on a fresh table) in one transaction.
  void fill(size_t rows, double timestamp) {
    exec("BEGIN TRANSACTION");
    const auto insert = prepare(
        "INSERT INTO messages (topic, message, datatype, timestamp) VALUES ('/t', '{}', "
        "'std_msgs/msg/Empty', ?);");
    for (size_t index = 0; index < rows; ++index) {
      sqlite3_reset(insert.get());
      sqlite3_bind_double(insert.get(), 1, timestamp);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db_.get()));
      }
    }
    exec("COMMIT");
  }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };

  tarnwick::sqlite::Statement prepare(const std::string& sql) {
    return tarnwick::sqlite::prepare(db_.get(), sql.c_str());
  }

  std::unique_ptr<sqlite3, Closer> db_;
};

inline MessageCache record(const std::string& topic, double timestamp) {
  MessageCache message;
  message.topic = topic;
  message.message = R"({"data":")" + topic + R"("})";
  message.datatype = "std_msgs/msg/String";
  message.timestamp = timestamp;
  return message;
}

inline double now_seconds() { return static_cast<double>(std::time(nullptr)); }

inline std::vector<std::string> topics_of(const std::vector<MessageCache>& records) {
  std::vector<std::string> topics;
  for (const auto& message : records) {
    topics.push_back(message.topic);
  }
  return topics;
}

inline std::vector<MessageCache> with_ids(int64_t first, int64_t last) {
  std::vector<MessageCache> records;
  for (int64_t id = first; id <= last; ++id) {
    MessageCache message;
    message.id = id;
    records.push_back(message);
  }
  return records;
}

class DatabaseManagerTest : public ::testing::Test {
 protected:
  DatabaseManagerTest() : logs_(tarnwick_test::test_log_dir()) {}

  /// A steady clock that moves only when the test says so (read by the store's writer thread
  /// too).
  DatabaseManager::MonotonicClock manual_clock() {
    auto now = now_;
    return [now] { return now->load(); };
  }
  void set_clock(std::chrono::nanoseconds since_zero) { now_->store(TimePoint(since_zero)); }

  std::string db_path() const { return dir_.file("store.db"); }

  /// Waits until the store's file holds `rows` rows (writes run on the store's writer thread).
  bool wait_for_rows(int64_t rows, std::chrono::milliseconds timeout = 5000ms) {
    RawDatabase raw(db_path());
    return test_support::wait_until([&] { return raw.count() == rows; }, timeout);
  }

  /// Waits until the log holds `count` lines containing `part`.
  bool wait_for_log(const std::string& part, size_t count = 1,
                    std::chrono::milliseconds timeout = 5000ms) {
    return test_support::wait_until([&] { return logs_.lines_with(part).size() == count; },
                                    timeout);
  }

  test_support::TempDir dir_;
  tarnwick_test::LogCapture logs_;
  std::shared_ptr<std::atomic<TimePoint>> now_ =
      std::make_shared<std::atomic<TimePoint>>(TimePoint(1000s));
};

}  // namespace tarnwick_test
