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
/// more than 5 s (monotonic) have passed since the last successful write. A record that SQLite
/// refuses for its own sake (a constraint, a text over SQLite's length limit) is dropped from the
/// write with one error line; the others are written. When the write fails for the database's
/// sake (locked, disk full, read-only, I/O error) every record stays cached and the next attempt
/// comes only once 5 s have passed since the failure. While the database cannot be written the
/// memory cache is bounded (`kMaxCachedRecords`); beyond it the oldest records are dropped. The
/// destructor writes what is still cached.
///
/// Every operation is thread-safe; the connection is only used under the store's mutex, and
/// waits up to `kBusyTimeout` for another connection's lock before it reports the database busy.
/// Failures are logged where they are detected and returned as false or an empty vector.
class DatabaseManager {
 public:
  using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

  /// Most records kept in memory while writes fail.
  static constexpr size_t kMaxCachedRecords = 100000;
  /// How many of the oldest records go at once when the cache is full, so a long outage drops
  /// (and logs) in chunks instead of on every insert.
  static constexpr size_t kRecordsDroppedWhenFull = 1000;
  /// How long a statement waits for another connection's lock (a sqlite3 shell reading the
  /// file, say) before it fails with "database is locked". It blocks the calling thread, and a
  /// lock held for longer costs this wait once per write attempt, so it stays short.
  static constexpr std::chrono::milliseconds kBusyTimeout{250};

  DatabaseManager();
  /// For tests: `clock` replaces the steady clock for the flush interval.
  explicit DatabaseManager(MonotonicClock clock);
  /// Writes the memory cache to the database (failures are logged), then closes it.
  ~DatabaseManager();

  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  /// Creates the parent directories of `path` (throws std::runtime_error when that fails or one
  /// of them is unsafe, see createDirectory), opens the database and makes sure the `messages`
  /// table exists. A new database file gets mode 0600; a link in place of the file is not
  /// followed (false). Returns false on any SQLite failure; nothing is logged. Safe to call for
  /// several stores in one process.
  bool init(const std::string& path, int64_t expire_secs);

  /// Caches a copy of `record`; false only when this call wrote the cache and the write failed.
  bool insert_message(const MessageCache& record);

  /// Every stored record younger than the expiry, oldest first, with its row id. Writes the
  /// cache first (unless a failed write is less than 5 s ago) and deletes expired rows. Empty
  /// when the database cannot be read.
  std::vector<MessageCache> get_all_messages();

  /// Like get_all_messages, but only the oldest unexpired records: at most `max_records` of
  /// them and at most `max_message_bytes` of `message` text in all, except that a first record
  /// larger than the byte limit comes alone. Reads only the rows it returns (through the
  /// timestamp index), so a large backlog is never held in memory at once.
  std::vector<MessageCache> get_messages_batch(size_t max_records, size_t max_message_bytes);

  /// Deletes the rows of the records' ids: up to 500 in one statement, more row by row.
  bool remove_messages(const std::vector<MessageCache>& records);

  /// Deletes the row of one record's id; nothing is logged.
  bool remove_message(const MessageCache& record);

 private:
  struct ConnectionCloser {
    void operator()(sqlite3* connection) const;
  };

  bool create_table() const;
  void create_timestamp_index() const;
  /// Writes `message_cache` in one transaction; the caller holds `mutex`.
  bool flush_cache();
  /// Inserts the cache in an open transaction; drops the records SQLite refuses from it.
  bool insert_cache(sqlite3_stmt* insert, size_t& inserted);
  /// False while a failed write is 5 s old or less.
  bool write_allowed(std::chrono::steady_clock::time_point now) const;
  bool flush_is_due(std::chrono::steady_clock::time_point now) const;
  void drop_oldest_when_full();
  /// The read both getters share: writes the cache, reads the unexpired records (at most
  /// `max_records` rows and `max_message_bytes` of text, a single larger record alone) and
  /// deletes the expired ones.
  std::vector<MessageCache> read_pending(size_t max_records, size_t max_message_bytes);
  bool read_fresh(double cut_off, size_t max_records, size_t max_message_bytes,
                  std::vector<MessageCache>& fresh) const;
  bool count_expired(double cut_off, size_t& expired) const;
  /// Deletes the `expired` rows stamped at or before `cut_off`, logging as remove_messages does.
  void delete_expired(double cut_off, size_t expired);
  bool delete_expired_in_chunks(sqlite3_stmt* remove_chunk, size_t expired, size_t& deleted);
  bool remove_in_batch(const std::vector<MessageCache>& records);
  bool remove_row_by_row(const std::vector<MessageCache>& records);
  /// Deletes records [start, end) in one transaction; adds the rows deleted to `deleted`.
  bool delete_chunk(sqlite3_stmt* remove, const std::vector<MessageCache>& records, size_t start,
                    size_t end, size_t& deleted);

  std::unique_ptr<sqlite3, ConnectionCloser> db;
  int64_t expire_secs = 0;
  std::mutex mutex;
  std::vector<MessageCache> message_cache;
  const size_t max_cache_size = 100;
  std::chrono::steady_clock::time_point last_flush_time{};
  /// Set by a failed write, cleared by a successful one.
  bool backing_off = false;
  std::chrono::steady_clock::time_point last_failure_time{};
  const std::chrono::seconds flush_interval{5};
  MonotonicClock clock;
};

}  // namespace tarnwick
