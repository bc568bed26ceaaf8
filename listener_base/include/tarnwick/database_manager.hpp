#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarnwick/message_cache.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick {

/// The local SQLite store of messages waiting for delivery.
///
/// Records are buffered in memory and written in one transaction when 100 are waiting or when
/// more than 5 s (monotonic) have passed since the last successful write. While the database
/// cannot be written the memory cache is bounded (`kMaxCachedRecords`); beyond it the oldest
/// records are dropped. The destructor writes what is still cached.
///
/// Every operation is thread-safe; the connection is only used under the store's mutex.
/// Failures are logged where they are detected and returned as false or an empty vector.
class DatabaseManager {
 public:
  using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

  /// Most records kept in memory while writes fail.
  static constexpr size_t kMaxCachedRecords = 100000;
  /// How many of the oldest records go at once when the cache is full, so a long outage drops
  /// (and logs) in chunks instead of on every insert.
  static constexpr size_t kRecordsDroppedWhenFull = 1000;

  DatabaseManager();
  /// For tests: `clock` replaces the steady clock for the flush interval.
  explicit DatabaseManager(MonotonicClock clock);
  /// Writes the memory cache to the database (failures are logged), then closes it.
  ~DatabaseManager();

  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  /// Creates the parent directories of `path` (throws std::runtime_error when that fails),
  /// opens the database and makes sure the `messages` table exists. Returns false on any
  /// SQLite failure; nothing is logged. Safe to call for several stores in one process.
  bool init(const std::string& path, int64_t expire_secs);

  /// Caches a copy of `record`; false only when this call wrote the cache and the write failed.
  bool insert_message(const MessageCache& record);

  /// Every stored record younger than the expiry, oldest first, with its row id. Writes the
  /// cache first and deletes expired rows. Empty when the database cannot be read.
  std::vector<MessageCache> get_all_messages();

  /// Deletes the rows of the records' ids: up to 500 in one statement, more row by row.
  bool remove_messages(const std::vector<MessageCache>& records);

  /// Deletes the row of one record's id; nothing is logged.
  bool remove_message(const MessageCache& record);

 private:
  struct ConnectionCloser {
    void operator()(sqlite3* connection) const;
  };

  bool create_table() const;
  /// Writes `message_cache` in one transaction; the caller holds `mutex`.
  bool flush_cache();
  bool flush_is_due(std::chrono::steady_clock::time_point now) const;
  void drop_oldest_when_full();
  bool remove_in_batch(const std::vector<MessageCache>& records);
  bool remove_row_by_row(const std::vector<MessageCache>& records);
  /// Deletes records [start, end) in one transaction; adds the rows deleted to `deleted`.
  bool delete_chunk(sqlite3_stmt* remove, const std::vector<MessageCache>& records, size_t start,
                    size_t end, size_t& deleted);
  bool read_rows(std::vector<MessageCache>& fresh, std::vector<MessageCache>& expired) const;

  std::unique_ptr<sqlite3, ConnectionCloser> db;
  int64_t expire_secs = 0;
  std::mutex mutex;
  std::vector<MessageCache> message_cache;
  const size_t max_cache_size = 100;
  std::chrono::steady_clock::time_point last_flush_time{};
  const std::chrono::seconds flush_interval{5};
  MonotonicClock clock;
};

}  // namespace tarnwick
