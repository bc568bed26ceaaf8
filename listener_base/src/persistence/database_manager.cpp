#include "tarnwick/database_manager.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "persistence/sqlite_handles.hpp"
#include "tarnwick/create_directory.hpp"
#include "tarnwick/logger.hpp"
#include "utils/safe_path.hpp"

namespace tarnwick {
namespace {

constexpr const char* kTableCheckSql =
    "SELECT name FROM sqlite_master WHERE type='table' AND name='messages';";
constexpr const char* kCreateTableSql =
    "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT,topic TEXT NOT NULL,message "
    "TEXT NOT NULL,datatype TEXT NOT NULL,timestamp REAL NOT NULL);";
// Reads and expiry go by timestamp; tables made before the index existed get it at init.
constexpr const char* kCreateIndexSql =
    "CREATE INDEX IF NOT EXISTS messages_timestamp ON messages (timestamp);";
constexpr const char* kDeleteOneSql = "DELETE FROM messages WHERE id = ?;";
constexpr const char* kDeleteExpiredSql = "DELETE FROM messages WHERE timestamp <= ?;";
constexpr const char* kDeleteExpiredChunkSql =
    "DELETE FROM messages WHERE id IN (SELECT id FROM messages WHERE timestamp <= ? LIMIT 500);";

/// Deletions up to this size are one statement; larger ones go row by row in chunks of it.
constexpr size_t kBatchDeleteLimit = 500;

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

bool delete_row(sqlite3_stmt* remove, int64_t id) {
  sqlite3_reset(remove);
  sqlite3_bind_int64(remove, 1, id);
  return sqlite3_step(remove) == SQLITE_DONE;
}

void log_progress(size_t deleted, size_t total) {
  if (deleted % kBatchDeleteLimit == 0) {
    TARNWICK_LOG(LogLevel::INFO, "Processed %d/%zu messages", static_cast<int>(deleted), total);
  }
}

void log_completion(bool success, size_t deleted, size_t total) {
  TARNWICK_LOG(LogLevel::INFO,
               "Deletion operation completed, success: %s, processed %d/%zu messages",
               success ? "yes" : "no", static_cast<int>(deleted), total);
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
    stop_writer();
    std::lock_guard<std::mutex> lock(mutex);
    // An orderly stop keeps what arrived since the last write; flush_cache logs a failure.
    flush_cache(WriteWhen::always);
  } catch (...) {
    // Only logging or a failed join can throw here, and then there is nowhere left to report to.
  }
}

bool DatabaseManager::init(const std::string& path, int64_t expire_seconds) {
  createDirectory(path);
  std::lock_guard<std::mutex> lock(mutex);
  start_writer();
  const bool opened = open(path, expire_seconds);
  std::lock_guard<std::mutex> cache_lock(cache_mutex);
  database_open = opened;
  return opened;
}

bool DatabaseManager::open(const std::string& path, int64_t expire_seconds) {
  expire_secs = expire_seconds;
  if (!configure_sqlite_once()) {
    return false;
  }
  db.reset();
  if (!path.empty() && path != ":memory:") {
    // SQLite would create it with mode 0644; its journals take the database file's mode.
    create_file_if_missing(path, 0600);
  }
  sqlite3* connection = nullptr;
  const int result = sqlite3_open_v2(
      path.c_str(), &connection,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
      nullptr);
  db.reset(connection);  // owned before the check: a failed open still allocates a handle
  if (result != SQLITE_OK) {
    db.reset();
    return false;
  }
  sqlite3_busy_timeout(db.get(), static_cast<int>(kBusyTimeout.count()));
  if (!create_table()) {
    return false;
  }
  create_timestamp_index();
  return true;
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

void DatabaseManager::create_timestamp_index() const {
  std::string error;
  if (!sqlite::execute(db.get(), kCreateIndexSql, error)) {
    // The store still works without it; reads and expiry then scan the table.
    TARNWICK_LOG(LogLevel::WARN, "Failed to create the timestamp index: %s", error.c_str());
  }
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
  log_completion(success, deleted, records.size());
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
  if (success) {
    log_progress(deleted, records.size());
  }
  return success;
}

void DatabaseManager::delete_expired(double cut_off, size_t expired) {
  if (expired <= kBatchDeleteLimit) {
    const sqlite::Statement remove = sqlite::prepare(db.get(), kDeleteExpiredSql);
    if (!remove || sqlite3_bind_double(remove.get(), 1, cut_off) != SQLITE_OK ||
        sqlite3_step(remove.get()) != SQLITE_DONE) {
      TARNWICK_LOG(LogLevel::ERROR, "Batch deletion failed: %s", sqlite::error_message(db.get()));
      return;
    }
    TARNWICK_LOG(LogLevel::INFO, "Successfully deleted %zu messages in batch", expired);
    return;
  }
  // A statement per 500 rows, each its own transaction: SQLite would otherwise collect the ids
  // of every expired row in memory first.
  sqlite::Statement remove_chunk = sqlite::prepare(db.get(), kDeleteExpiredChunkSql);
  if (!remove_chunk || sqlite3_bind_double(remove_chunk.get(), 1, cut_off) != SQLITE_OK) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to prepare delete statement: %s",
                 sqlite::error_message(db.get()));
    return;
  }
  size_t deleted = 0;
  const bool success = delete_expired_in_chunks(remove_chunk.get(), expired, deleted);
  remove_chunk.reset();
  log_completion(success, deleted, expired);
}

bool DatabaseManager::delete_expired_in_chunks(sqlite3_stmt* remove_chunk, size_t expired,
                                               size_t& deleted) {
  while (deleted < expired) {
    sqlite3_reset(remove_chunk);
    if (sqlite3_step(remove_chunk) != SQLITE_DONE) {
      TARNWICK_LOG(LogLevel::ERROR, "Failed to delete expired messages: %s",
                   sqlite3_errmsg(db.get()));
      return false;
    }
    const auto changes = static_cast<size_t>(sqlite3_changes(db.get()));
    if (changes == 0) {
      break;  // another connection deleted some of them meanwhile
    }
    deleted += changes;
    log_progress(deleted, expired);
  }
  return true;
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
