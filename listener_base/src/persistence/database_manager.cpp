#include "tarnwick/database_manager.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include "persistence/sqlite_handles.hpp"
#include "tarnwick/create_directory.hpp"
#include "tarnwick/logger.hpp"

namespace tarnwick {
namespace {

constexpr const char* kTableCheckSql =
    "SELECT name FROM sqlite_master WHERE type='table' AND name='messages';";
constexpr const char* kCreateTableSql =
    "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT,topic TEXT NOT NULL,message "
    "TEXT NOT NULL,datatype TEXT NOT NULL,timestamp REAL NOT NULL);";
constexpr const char* kInsertSql =
    "INSERT INTO messages (topic, message, datatype, timestamp) VALUES (?, ?, ?, ?);";
constexpr const char* kSelectSql =
    "SELECT id, topic, message, datatype, timestamp FROM messages ORDER BY timestamp ASC;";
constexpr const char* kDeleteOneSql = "DELETE FROM messages WHERE id = ?;";

/// Deletions up to this size are one statement; larger ones go row by row in chunks of it.
constexpr size_t kBatchDeleteLimit = 500;
/// A cache that grew this large during an outage gives its memory back after the write.
constexpr size_t kCacheCapacityKept = 1000;

/// Multi-thread mode: a connection is used by one thread at a time, which the store's mutex
/// guarantees. sqlite3_config is refused with SQLITE_MISUSE once SQLite is initialised in the
/// process (by an earlier store or another user); the connection is then still opened with
/// SQLITE_OPEN_NOMUTEX, which is the same mode for that connection, so the refusal is no error.
bool configure_sqlite_once() {
  static std::once_flag once;
  static bool configured = false;
  std::call_once(once, [] {
    const int result = sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    configured = (result == SQLITE_OK || result == SQLITE_MISUSE) && sqlite3_initialize() == 0;
  });
  return configured;
}

std::string column_text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

bool insert_row(sqlite3_stmt* insert, const MessageCache& record) {
  sqlite3_reset(insert);
  sqlite3_bind_text(insert, 1, record.topic.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, record.message.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 3, record.datatype.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_double(insert, 4, record.timestamp);
  return sqlite3_step(insert) == SQLITE_DONE;
}

bool delete_row(sqlite3_stmt* remove, int64_t id) {
  sqlite3_reset(remove);
  sqlite3_bind_int64(remove, 1, id);
  return sqlite3_step(remove) == SQLITE_DONE;
}

std::string batch_delete_sql(const std::vector<MessageCache>& records) {
  std::string sql = "DELETE FROM messages WHERE id IN (";
  for (size_t index = 0; index < records.size(); ++index) {
    if (index > 0) {
      sql += ',';
    }
    sql += std::to_string(records[index].id);
  }
  sql += ");";
  return sql;
}

}  // namespace

void DatabaseManager::ConnectionCloser::operator()(sqlite3* connection) const {
  sqlite3_close(connection);
}

DatabaseManager::DatabaseManager() : DatabaseManager(&std::chrono::steady_clock::now) {}

DatabaseManager::DatabaseManager(MonotonicClock monotonic_clock)
    : clock(monotonic_clock ? std::move(monotonic_clock) : &std::chrono::steady_clock::now) {}

DatabaseManager::~DatabaseManager() {
  try {
    std::lock_guard<std::mutex> lock(mutex);
    // An orderly stop keeps what arrived since the last write; flush_cache logs a failure.
    flush_cache();
  } catch (...) {
    // Only logging can throw here, and then there is nowhere left to report to.
  }
}

bool DatabaseManager::init(const std::string& path, int64_t expire_seconds) {
  createDirectory(path);
  std::lock_guard<std::mutex> lock(mutex);
  expire_secs = expire_seconds;
  if (!configure_sqlite_once()) {
    return false;
  }
  db.reset();
  sqlite3* connection = nullptr;
  const int result =
      sqlite3_open_v2(path.c_str(), &connection,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  db.reset(connection);  // owned before the check: a failed open still allocates a handle
  if (result != SQLITE_OK) {
    db.reset();
    return false;
  }
  return create_table();
}

bool DatabaseManager::create_table() const {
  {
    const sqlite::Statement check = sqlite::prepare(db.get(), kTableCheckSql);
    if (!check) {
      return false;
    }
    if (sqlite3_step(check.get()) == SQLITE_ROW) {
      return true;
    }
  }
  std::string ignored;
  return sqlite::execute(db.get(), kCreateTableSql, ignored);
}

bool DatabaseManager::insert_message(const MessageCache& record) {
  std::lock_guard<std::mutex> lock(mutex);
  drop_oldest_when_full();
  message_cache.push_back(record);
  if (flush_is_due(clock())) {
    return flush_cache();
  }
  TARNWICK_LOG(LogLevel::DEBUG, "message cache size: %zu", message_cache.size());
  return true;
}

bool DatabaseManager::flush_is_due(std::chrono::steady_clock::time_point now) const {
  return message_cache.size() >= max_cache_size || now - last_flush_time > flush_interval;
}

void DatabaseManager::drop_oldest_when_full() {
  if (message_cache.size() < kMaxCachedRecords) {
    return;
  }
  const size_t dropped = std::min(kRecordsDroppedWhenFull, message_cache.size());
  message_cache.erase(message_cache.begin(),
                      message_cache.begin() + static_cast<std::ptrdiff_t>(dropped));
  TARNWICK_LOG(LogLevel::ERROR,
               "Message cache full (%zu records) while the database cannot be written, dropped "
               "the %zu oldest messages",
               kMaxCachedRecords, dropped);
}

bool DatabaseManager::flush_cache() {
  if (message_cache.empty()) {
    return true;
  }
  TARNWICK_LOG(LogLevel::DEBUG, "Flushing %zu messages into local database", message_cache.size());
  sqlite::Transaction transaction(db.get());  // rolls back on every early return
  std::string error;
  if (!transaction.begin(error)) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to begin transaction: %s", error.c_str());
    return false;
  }
  sqlite::Statement insert = sqlite::prepare(db.get(), kInsertSql);
  if (!insert) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to prepare insert statement: %s",
                 sqlite::error_message(db.get()));
    return false;
  }
  for (const MessageCache& record : message_cache) {
    if (!insert_row(insert.get(), record)) {
      TARNWICK_LOG(LogLevel::ERROR, "Failed to insert message: %s", sqlite3_errmsg(db.get()));
      insert.reset();
      if (!transaction.rollback(error)) {
        TARNWICK_LOG(LogLevel::ERROR, "Failed to rollback transaction: %s", error.c_str());
      }
      return false;
    }
  }
  insert.reset();
  if (!transaction.commit(error)) {
    // The guard then rolls back, so the next write can begin a transaction again.
    TARNWICK_LOG(LogLevel::ERROR, "Failed to commit transaction: %s", error.c_str());
    return false;
  }
  TARNWICK_LOG(LogLevel::DEBUG, "Successfully inserted %zu messages into database",
               message_cache.size());
  message_cache.clear();
  if (message_cache.capacity() > kCacheCapacityKept) {
    message_cache.shrink_to_fit();
  }
  last_flush_time = clock();
  return true;
}

std::vector<MessageCache> DatabaseManager::get_all_messages() {
  std::vector<MessageCache> fresh;
  std::vector<MessageCache> expired;  // local, so concurrent calls cannot share it
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!message_cache.empty()) {
      TARNWICK_LOG(LogLevel::DEBUG, "Flushing %zu cached messages to database",
                   message_cache.size());
      flush_cache();  // records of a failed write stay cached and are offered next time
    }
    if (!read_rows(fresh, expired)) {
      return {};
    }
    TARNWICK_LOG(LogLevel::DEBUG, "Retrieved %zu messages from database, %zu expired", fresh.size(),
                 expired.size());
  }
  if (!expired.empty()) {
    TARNWICK_LOG(LogLevel::DEBUG, "Removing %zu expired messages", expired.size());
    remove_messages(expired);
  }
  return fresh;
}

bool DatabaseManager::read_rows(std::vector<MessageCache>& fresh,
                                std::vector<MessageCache>& expired) const {
  const double cut_off = static_cast<double>(std::time(nullptr) - expire_secs);
  const sqlite::Statement select = sqlite::prepare(db.get(), kSelectSql);
  if (!select) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to prepare select statement: %s",
                 sqlite::error_message(db.get()));
    return false;
  }
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(select.get())) == SQLITE_ROW) {
    MessageCache record;
    record.id = sqlite3_column_int64(select.get(), 0);
    record.timestamp = sqlite3_column_double(select.get(), 4);
    if (record.timestamp > cut_off) {
      record.topic = column_text(select.get(), 1);
      record.message = column_text(select.get(), 2);
      record.datatype = column_text(select.get(), 3);
      fresh.push_back(std::move(record));
    } else {
      expired.push_back(std::move(record));  // only the id is needed to delete it
    }
  }
  if (result != SQLITE_DONE) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to read messages: %s", sqlite3_errmsg(db.get()));
    return false;
  }
  return true;
}

bool DatabaseManager::remove_messages(const std::vector<MessageCache>& records) {
  if (records.empty()) {
    return true;
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (records.size() <= kBatchDeleteLimit) {
    return remove_in_batch(records);
  }
  return remove_row_by_row(records);
}

bool DatabaseManager::remove_in_batch(const std::vector<MessageCache>& records) {
  std::string error;
  if (!sqlite::execute(db.get(), batch_delete_sql(records).c_str(), error)) {
    TARNWICK_LOG(LogLevel::ERROR, "Batch deletion failed: %s", error.c_str());
    return false;
  }
  TARNWICK_LOG(LogLevel::INFO, "Successfully deleted %zu messages in batch", records.size());
  return true;
}

bool DatabaseManager::remove_row_by_row(const std::vector<MessageCache>& records) {
  sqlite::Statement remove = sqlite::prepare(db.get(), kDeleteOneSql);
  if (!remove) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to prepare delete statement: %s",
                 sqlite::error_message(db.get()));
    return false;
  }
  size_t deleted = 0;
  bool success = true;
  for (size_t start = 0; success && start < records.size(); start += kBatchDeleteLimit) {
    const size_t end = std::min(start + kBatchDeleteLimit, records.size());
    success = delete_chunk(remove.get(), records, start, end, deleted);
  }
  remove.reset();
  TARNWICK_LOG(LogLevel::INFO,
               "Deletion operation completed, success: %s, processed %d/%zu messages",
               success ? "yes" : "no", static_cast<int>(deleted), records.size());
  return success;
}

bool DatabaseManager::delete_chunk(sqlite3_stmt* remove, const std::vector<MessageCache>& records,
                                   size_t start, size_t end, size_t& deleted) {
  // One transaction per chunk: committing every row by itself waits for the disk each time,
  // which turns a large backlog into minutes of blocking.
  sqlite::Transaction transaction(db.get());
  std::string error;
  if (!transaction.begin(error)) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to begin transaction: %s", error.c_str());
    return false;
  }
  size_t deleted_in_chunk = 0;
  bool success = true;
  for (size_t index = start; index < end; ++index) {
    if (!delete_row(remove, records[index].id)) {
      TARNWICK_LOG(LogLevel::ERROR, "Failed to delete message ID %lld: %s",
                   static_cast<long long>(records[index].id), sqlite3_errmsg(db.get()));
      success = false;
      break;
    }
    ++deleted_in_chunk;
  }
  sqlite3_reset(remove);
  // Rows deleted before a failure stay deleted, so the chunk is committed either way.
  if (!transaction.commit(error)) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to commit transaction: %s", error.c_str());
    return false;
  }
  deleted += deleted_in_chunk;
  if (success && deleted % kBatchDeleteLimit == 0) {
    TARNWICK_LOG(LogLevel::INFO, "Processed %d/%zu messages", static_cast<int>(deleted),
                 records.size());
  }
  return success;
}

bool DatabaseManager::remove_message(const MessageCache& record) {
  std::lock_guard<std::mutex> lock(mutex);
  const sqlite::Statement remove = sqlite::prepare(db.get(), kDeleteOneSql);
  if (!remove) {
    return false;
  }
  return delete_row(remove.get(), record.id);
}

}  // namespace tarnwick
