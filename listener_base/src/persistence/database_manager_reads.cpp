// The message store's reads: pending records oldest first, with expiry applied first.
#include <sqlite3.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "persistence/sqlite_handles.hpp"
#include "tarnwick/database_manager.hpp"
#include "tarnwick/logger.hpp"

namespace tarnwick {
namespace {

// Both go through the timestamp index: the select reads only the rows it returns, and rows of
// equal timestamp come in the order they were written.
constexpr const char* kSelectFreshSql =
    "SELECT id, topic, datatype, timestamp, message FROM messages WHERE timestamp > ? ORDER BY "
    "timestamp ASC, id ASC LIMIT ?;";
constexpr const char* kCountExpiredSql = "SELECT COUNT(*) FROM messages WHERE timestamp <= ?;";
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

std::string column_text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

/// SQLite's LIMIT: a negative value is no limit.
sqlite3_int64 sql_limit(size_t max_records) {
  return max_records > static_cast<size_t>(std::numeric_limits<sqlite3_int64>::max())
             ? -1
             : static_cast<sqlite3_int64>(max_records);
}

}  // namespace

std::vector<MessageCache> DatabaseManager::get_all_messages() {
  return read_pending(kNoLimit, kNoLimit);
}

std::vector<MessageCache> DatabaseManager::get_messages_batch(size_t max_records,
                                                              size_t max_message_bytes) {
  return read_pending(max_records, max_message_bytes);
}

std::vector<MessageCache> DatabaseManager::read_pending(size_t max_records,
                                                        size_t max_message_bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  // Under `mutex` no write is half done: every record inserted before this call is either in the
  // table or in the cache. Records of a failed write stay cached and are offered next time.
  flush_cache(WriteWhen::allowed);
  const double cut_off = static_cast<double>(std::time(nullptr) - expire_secs);
  std::vector<MessageCache> fresh;
  size_t expired = 0;
  if (!read_fresh(cut_off, max_records, max_message_bytes, fresh) ||
      !count_expired(cut_off, expired)) {
    return {};
  }
  TARNWICK_LOG(LogLevel::DEBUG, "Retrieved %zu messages from database, %zu expired", fresh.size(),
               expired);
  if (expired > 0) {
    TARNWICK_LOG(LogLevel::DEBUG, "Removing %zu expired messages", expired);
    delete_expired(cut_off, expired);
  }
  return fresh;
}

bool DatabaseManager::read_fresh(double cut_off, size_t max_records, size_t max_message_bytes,
                                 std::vector<MessageCache>& fresh) const {
  const sqlite::Statement select = sqlite::prepare(db.get(), kSelectFreshSql);
  if (!select) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to prepare select statement: %s",
                 sqlite::error_message(db.get()));
    return false;
  }
  sqlite3_bind_double(select.get(), 1, cut_off);
  sqlite3_bind_int64(select.get(), 2, sql_limit(max_records));
  size_t bytes = 0;
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(select.get())) == SQLITE_ROW) {
    const auto size = static_cast<size_t>(sqlite3_column_bytes(select.get(), 4));
    const bool fits = bytes <= max_message_bytes && size <= max_message_bytes - bytes;
    if (!fits && !fresh.empty()) {
      break;
    }
    MessageCache record;
    record.id = sqlite3_column_int64(select.get(), 0);
    record.topic = column_text(select.get(), 1);
    record.datatype = column_text(select.get(), 2);
    record.timestamp = sqlite3_column_double(select.get(), 3);
    record.message = column_text(select.get(), 4);
    bytes += size;
    fresh.push_back(std::move(record));
    if (!fits) {
      break;  // a record larger than the limit goes alone
    }
  }
  if (result != SQLITE_DONE && result != SQLITE_ROW) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to read messages: %s", sqlite3_errmsg(db.get()));
    return false;
  }
  return true;
}

bool DatabaseManager::count_expired(double cut_off, size_t& expired) const {
  const sqlite::Statement count = sqlite::prepare(db.get(), kCountExpiredSql);
  if (!count || sqlite3_bind_double(count.get(), 1, cut_off) != SQLITE_OK ||
      sqlite3_step(count.get()) != SQLITE_ROW) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to count expired messages: %s",
                 sqlite::error_message(db.get()));
    return false;
  }
  expired = static_cast<size_t>(sqlite3_column_int64(count.get(), 0));
  return true;
}

}  // namespace tarnwick
