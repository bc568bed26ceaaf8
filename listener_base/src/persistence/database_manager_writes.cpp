// The message store's cache and its writer thread: inserts append under `cache_mutex`, the
// writer (or a read, or the destructor) takes the cache and writes it under `mutex`.
#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "persistence/sqlite_handles.hpp"
#include "tarnwick/database_manager.hpp"
#include "tarnwick/logger.hpp"

namespace tarnwick {
namespace {

constexpr const char* kInsertSql =
    "INSERT INTO messages (topic, message, datatype, timestamp) VALUES (?, ?, ?, ?);";

enum class InsertOutcome { inserted, refused, failed };

/// Failures that concern the one record (a constraint, a text over SQLite's length limit, a value
/// the column will not take), as opposed to failures of the database itself.
bool refuses_the_record(int result) {
  switch (result & 0xff) {  // the primary code of an extended one
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
      return true;
    default:
      return false;
  }
}

InsertOutcome outcome_of(int result) {
  return refuses_the_record(result) ? InsertOutcome::refused : InsertOutcome::failed;
}

/// Binds and inserts one record; on failure `reason` receives SQLite's text.
InsertOutcome insert_row(sqlite3* connection, sqlite3_stmt* insert, const MessageCache& record,
                         std::string& reason) {
  sqlite3_reset(insert);
  int result = sqlite3_bind_text(insert, 1, record.topic.c_str(), -1, SQLITE_STATIC);
  if (result == SQLITE_OK) {
    result = sqlite3_bind_text(insert, 2, record.message.c_str(), -1, SQLITE_STATIC);
  }
  if (result == SQLITE_OK) {
    result = sqlite3_bind_text(insert, 3, record.datatype.c_str(), -1, SQLITE_STATIC);
  }
  if (result == SQLITE_OK) {
    result = sqlite3_bind_double(insert, 4, record.timestamp);
  }
  if (result != SQLITE_OK) {
    reason = sqlite3_errstr(result);
    return outcome_of(result);
  }
  result = sqlite3_step(insert);
  if (result == SQLITE_DONE) {
    return InsertOutcome::inserted;
  }
  reason = sqlite3_errmsg(connection);
  return outcome_of(result);
}

/// Removes the items at `indices` (ascending) in one pass.
void erase_sorted_indices(std::deque<MessageCache>& items, const std::vector<size_t>& indices) {
  if (indices.empty()) {
    return;
  }
  size_t next = 0;
  size_t kept = 0;
  for (size_t index = 0; index < items.size(); ++index) {
    if (next < indices.size() && indices[next] == index) {
      ++next;
    } else {
      if (kept != index) {
        items[kept] = std::move(items[index]);
      }
      ++kept;
    }
  }
  items.resize(kept);
}

}  // namespace

void DatabaseManager::start_writer() {
  if (!writer.joinable()) {
    writer = std::thread([this] { write_when_due(); });
  }
}

void DatabaseManager::stop_writer() {
  {
    std::lock_guard<std::mutex> cache_lock(cache_mutex);
    stopping = true;
  }
  write_wanted.notify_one();
  room_made.notify_all();
  if (writer.joinable()) {
    writer.join();
  }
}

void DatabaseManager::write_when_due() {
  for (;;) {
    {
      std::unique_lock<std::mutex> cache_lock(cache_mutex);
      write_wanted.wait(cache_lock, [this] { return write_requested || stopping; });
      if (stopping) {
        return;  // the destructor writes what is left
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    flush_cache(WriteWhen::due);  // logs its own failure
  }
}

bool DatabaseManager::insert_message(const MessageCache& record) {
  size_t dropped = 0;
  size_t cached = 0;
  bool wake_writer = false;
  bool store_open = false;
  {
    std::unique_lock<std::mutex> cache_lock(cache_mutex);
    // A full cache while the disk works means inserts outran the writer: wait for the write in
    // progress rather than drop. Only a database that fails to write makes room by dropping.
    room_made.wait(cache_lock, [this] {
      return message_cache.size() < kMaxCachedRecords || backing_off || stopping ||
             !(write_in_progress || write_requested);
    });
    dropped = drop_oldest_to_make_room(1);
    message_cache.push_back(record);
    cached = message_cache.size();
    store_open = database_open;
    wake_writer = !write_requested && flush_is_due(clock());
    write_requested = write_requested || wake_writer;
  }
  log_dropped(dropped);
  if (wake_writer) {
    write_wanted.notify_one();
  } else {
    TARNWICK_LOG(LogLevel::DEBUG, "message cache size: %zu", cached);
  }
  return store_open && dropped == 0;
}

bool DatabaseManager::write_allowed(std::chrono::steady_clock::time_point now) const {
  return !backing_off || now - last_failure_time > flush_interval;
}

bool DatabaseManager::flush_is_due(std::chrono::steady_clock::time_point now) const {
  // While a write runs, the time since the last one says nothing; the write's end decides.
  return !write_in_progress && write_allowed(now) &&
         (message_cache.size() >= max_cache_size || now - last_flush_time > flush_interval);
}

size_t DatabaseManager::drop_oldest_to_make_room(size_t room) {
  if (message_cache.size() + room <= kMaxCachedRecords) {
    return 0;
  }
  const size_t dropped =
      std::min(message_cache.size(),
               std::max(kRecordsDroppedWhenFull, message_cache.size() + room - kMaxCachedRecords));
  message_cache.erase(message_cache.begin(),
                      message_cache.begin() + static_cast<std::ptrdiff_t>(dropped));
  return dropped;
}

void DatabaseManager::log_dropped(size_t dropped) {
  if (dropped > 0) {
    TARNWICK_LOG(LogLevel::ERROR,
                 "Message cache full (%zu records) while the database cannot be written, dropped "
                 "the %zu oldest messages",
                 kMaxCachedRecords, dropped);
  }
}

bool DatabaseManager::take_cache(WriteWhen when, Records& records,
                                 std::chrono::steady_clock::time_point& began) {
  std::lock_guard<std::mutex> cache_lock(cache_mutex);
  began = clock();
  const bool wanted = when == WriteWhen::always ||
                      (when == WriteWhen::allowed && write_allowed(began)) ||
                      (when == WriteWhen::due && flush_is_due(began));
  write_requested = false;
  room_made.notify_all();  // the cache is taken, or no write comes for now
  if (!wanted || message_cache.empty()) {
    return false;
  }
  records.swap(message_cache);
  write_in_progress = true;
  return true;
}

bool DatabaseManager::flush_cache(WriteWhen when) {
  Records records;
  std::chrono::steady_clock::time_point began;
  if (!take_cache(when, records, began)) {
    return true;
  }
  if (when == WriteWhen::allowed) {
    TARNWICK_LOG(LogLevel::DEBUG, "Flushing %zu cached messages to database", records.size());
  }
  TARNWICK_LOG(LogLevel::DEBUG, "Flushing %zu messages into local database", records.size());
  size_t inserted = 0;
  const bool written = write_records(records, inserted);
  size_t dropped = 0;
  bool write_again = false;
  {
    std::lock_guard<std::mutex> cache_lock(cache_mutex);
    dropped = finish_write(written, records, began);
    room_made.notify_all();
    // Inserts do not ask for a write while one runs; a hundred may have arrived meanwhile.
    write_again = !write_requested && flush_is_due(clock());
    write_requested = write_requested || write_again;
  }
  log_dropped(dropped);
  if (write_again) {
    write_wanted.notify_one();
  }
  if (written) {
    TARNWICK_LOG(LogLevel::DEBUG, "Successfully inserted %zu messages into database", inserted);
  }
  return written;
}

bool DatabaseManager::write_records(Records& records, size_t& inserted) {
  sqlite::Transaction transaction(db.get());  // rolls back on every early return
  std::string error;
  if (!transaction.begin(error)) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to begin transaction: %s", error.c_str());
  } else if (sqlite::Statement insert = sqlite::prepare(db.get(), kInsertSql); !insert) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to prepare insert statement: %s",
                 sqlite::error_message(db.get()));
  } else if (insert_records(insert.get(), records, inserted)) {
    insert.reset();
    if (transaction.commit(error)) {
      return true;
    }
    // The guard then rolls back, so the next write can begin a transaction again.
    TARNWICK_LOG(LogLevel::ERROR, "Failed to commit transaction: %s", error.c_str());
  } else {
    insert.reset();
    if (!transaction.rollback(error)) {
      TARNWICK_LOG(LogLevel::ERROR, "Failed to rollback transaction: %s", error.c_str());
    }
  }
  return false;
}

size_t DatabaseManager::finish_write(bool written, Records& records,
                                     std::chrono::steady_clock::time_point began) {
  write_in_progress = false;
  if (written) {
    backing_off = false;
    last_flush_time = began;
    return 0;
  }
  // Retrying at once would rewrite the whole cache on every trigger while the database is down.
  backing_off = true;
  last_failure_time = began;
  // Back in front of what arrived during the write, in their order.
  for (MessageCache& arrived : message_cache) {
    records.push_back(std::move(arrived));
  }
  message_cache.swap(records);
  records.clear();
  return drop_oldest_to_make_room(0);
}

bool DatabaseManager::insert_records(sqlite3_stmt* insert, Records& records, size_t& inserted) {
  std::vector<size_t> refused;
  bool success = true;
  std::string reason;
  for (size_t index = 0; index < records.size(); ++index) {
    const MessageCache& record = records[index];
    const InsertOutcome outcome = insert_row(db.get(), insert, record, reason);
    if (outcome == InsertOutcome::inserted) {
      ++inserted;
    } else if (outcome == InsertOutcome::refused) {
      // It would be refused again at every write and hold back every record behind it.
      TARNWICK_LOG(LogLevel::ERROR, "Dropped a message on %s that the database refused: %s",
                   record.topic.c_str(), reason.c_str());
      refused.push_back(index);
      // A table whose conflict rule is ROLLBACK ends the whole transaction here.
      success = sqlite3_get_autocommit(db.get()) == 0;
    } else {
      TARNWICK_LOG(LogLevel::ERROR, "Failed to insert message: %s", reason.c_str());
      success = false;
    }
    if (!success) {
      break;
    }
  }
  erase_sorted_indices(records, refused);
  return success;
}

}  // namespace tarnwick
