#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/message_cache.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick {

/// The local SQLite store of messages waiting for delivery.
///
/// Records are buffered in memory and written in one transaction when 100 are waiting or when
/// more than 5 s (monotonic) have passed since the last successful write began. The write runs on
/// the store's writer thread (started by init, stopped by the destructor): an insert only appends
/// to the memory cache under a lock of its own and wakes the writer, so it never waits for the
/// disk, another connection's lock or a read or delete in progress. A record that SQLite refuses
/// for its own sake (a constraint, a text over SQLite's length limit) is dropped from the write
/// with one error line; the others are written. When the write fails for the database's sake
/// (locked, disk full, read-only, I/O error) every record goes back to the front of the cache and
/// the next attempt comes only once 5 s have passed since the failed one began. The memory cache
/// is bounded (`kMaxCachedRecords`): beyond it, while the database cannot be written, the oldest
/// records are dropped (records taken by a write that failed count again once they are back).
/// Only when inserts outrun a working disk by that many records does an insert wait, for the
/// write in progress: nothing is dropped while the database takes records. The destructor writes
/// what is still cached.
///
/// Every operation is thread-safe. The connection is only used under `mutex` (by the writer, the
/// reads, deletes and expiry), and waits up to `kBusyTimeout` for another connection's lock
/// before it reports the database busy. Failures are logged where they are detected and returned
/// as false or an empty vector.
class DatabaseManager {
 public:
  using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

  /// Most records kept in memory while writes fail.
  static constexpr size_t kMaxCachedRecords = 100000;
  /// How many of the oldest records go at once when the cache is full, so a long outage drops
  /// (and logs) in chunks instead of on every insert.
  static constexpr size_t kRecordsDroppedWhenFull = 1000;
  /// How long a statement waits for another connection's lock (a sqlite3 shell reading the
  /// file, say) before it fails with "database is locked". It blocks the writer thread or the
  /// thread of a read or delete (never an insert), and a lock held for longer costs this wait
  /// once per attempt, so it stays short.
  static constexpr std::chrono::milliseconds kBusyTimeout{250};

  DatabaseManager();
  /// For tests: `clock` replaces the steady clock for the flush interval.
  explicit DatabaseManager(MonotonicClock clock);
  /// Stops the writer thread, writes the memory cache to the database (failures are logged),
  /// then closes it.
  ~DatabaseManager();

  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  /// Creates the parent directories of `path` (throws std::runtime_error when that fails or one
  /// of them is unsafe, see createDirectory), opens the database, makes sure the `messages` table
  /// exists and starts the writer thread. A new database file gets mode 0600; a link in place of
  /// the file is not followed (false). Returns false on any SQLite failure; nothing is logged.
  /// Safe to call for several stores in one process, and again on the same store (the
  /// connection is replaced, the writer kept).
  bool init(const std::string& path, int64_t expire_secs);

  /// Caches a copy of `record` and, when a write is due, wakes the writer thread; never waits for
  /// the database. False when the record was kept but the store is losing messages: older
  /// records were dropped to make room (the cache is full while the database cannot be written),
  /// or no database is open. The outcome of the write itself is logged by the writer.
  bool insert_message(const MessageCache& record);

  /// Every stored record younger than the expiry, oldest first, with its row id. Writes the
  /// cache first on the calling thread (unless a failed write is less than 5 s ago), so every
  /// record inserted before the call is among them, and deletes expired rows. Empty when the
  /// database cannot be read.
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

  using Records = std::deque<MessageCache>;
  /// When a write takes the cache: the destructor's always, a read's unless a failed write is
  /// 5 s old or less, the writer's only when the flush rule says so.
  enum class WriteWhen { always, allowed, due };

  /// init's work on the connection; the caller holds `mutex`.
  bool open(const std::string& path, int64_t expire_secs);
  bool create_table() const;
  void create_timestamp_index() const;
  void start_writer();
  void stop_writer();
  /// The writer thread: waits until a write is asked for (or the stop) and runs it.
  void write_when_due();
  /// Takes the cache when `when` allows and writes it in one transaction; the caller holds
  /// `mutex`, not `cache_mutex`. A failed write puts the records back in front of the cache.
  /// True when nothing needed writing.
  bool flush_cache(WriteWhen when);
  /// Moves the cache into `records` when `when` allows and it holds any; `began` is the time of
  /// the decision. The caller holds `mutex`.
  bool take_cache(WriteWhen when, Records& records, std::chrono::steady_clock::time_point& began);
  /// Writes `records` in one transaction; drops the records SQLite refuses from them.
  bool write_records(Records& records, size_t& inserted);
  bool insert_records(sqlite3_stmt* insert, Records& records, size_t& inserted);
  /// Records the outcome of the write that began at `began` and puts unwritten `records` back in
  /// front of the cache; returns how many of the oldest it dropped to keep the bound. The caller
  /// holds `cache_mutex`.
  size_t finish_write(bool written, Records& records, std::chrono::steady_clock::time_point began);
  /// False while a failed write began 5 s ago or less; the caller holds `cache_mutex`.
  bool write_allowed(std::chrono::steady_clock::time_point now) const;
  /// The flush rule; the caller holds `cache_mutex`.
  bool flush_is_due(std::chrono::steady_clock::time_point now) const;
  /// Drops the oldest records when `room` more would pass the bound; returns how many. The
  /// caller holds `cache_mutex`.
  size_t drop_oldest_to_make_room(size_t room);
  static void log_dropped(size_t dropped);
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

  // Lock order: `mutex` before `cache_mutex`; the logger's lock is innermost. An insert takes
  // only `cache_mutex`, and holds it for memory work only.

  /// Guarded by `mutex`, as is `expire_secs`.
  std::unique_ptr<sqlite3, ConnectionCloser> db;
  int64_t expire_secs = 0;
  /// Serialises use of the connection: the writer's writes, reads, deletes and expiry. Records
  /// leave the cache only under it, so whoever holds it sees every record either in the table or
  /// in the cache.
  std::mutex mutex;

  /// Guards the cache, the flush state below and the writer's wake-up flags.
  std::mutex cache_mutex;
  /// Records received but not yet written, in arrival order.
  Records message_cache;
  const size_t max_cache_size = 100;
  /// When the last successful write began.
  std::chrono::steady_clock::time_point last_flush_time{};
  /// Set by a failed write, cleared by a successful one.
  bool backing_off = false;
  /// When the last failed write began.
  std::chrono::steady_clock::time_point last_failure_time{};
  const std::chrono::seconds flush_interval{5};
  /// Set by init once a connection is open.
  bool database_open = false;
  /// Set while records taken from the cache are being written.
  bool write_in_progress = false;
  bool write_requested = false;
  bool stopping = false;
  std::condition_variable write_wanted;
  /// Signalled when a write takes the cache or ends, for inserts waiting for room.
  std::condition_variable room_made;
  MonotonicClock clock;

  /// Runs write_when_due from init until the destructor.
  std::thread writer;
};

}  // namespace tarnwick
