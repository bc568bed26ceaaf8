/*
 * Raw SQLite handles are wrapped in unique_ptrs with deleters, so connections and statements are
 * closed and finalized on every exit, including when an exception is thrown. The writing helpers
 * throw std::runtime_error on failure, while count_rows reports failure as -1. To fill a file,
 * call open_with_table, then prepare with kInsertSql, then insert_row once per record.
 */
#pragma once

// Raw SQLite access for benchmarks that fill or inspect a store's file directly.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "tarnwick/message_cache.hpp"

namespace bench_support {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

inline constexpr const char* kCreateTableSql =
    "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT,topic TEXT NOT NULL,message "
    "TEXT NOT NULL,datatype TEXT NOT NULL,timestamp REAL NOT NULL);";
inline constexpr const char* kInsertSql =
    "INSERT INTO messages (topic, message, datatype, timestamp) VALUES (?, ?, ?, ?);";

inline Connection open_connection(const std::string& path) {
  sqlite3* raw = nullptr;
  const int result = sqlite3_open(path.c_str(), &raw);
  // The handle is wrapped before the result is checked. sqlite3_open can return a handle even when
  // it fails, and the Connection then closes it as the throw unwinds.
  Connection db(raw);
  if (result != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path);
  }
  return db;
}

inline Connection open_with_table(const std::string& path) {
  Connection db = open_connection(path);
  // The CREATE TABLE has no IF NOT EXISTS, so a file that already holds a messages table makes
  // this throw.
  if (sqlite3_exec(db.get(), kCreateTableSql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot create " + path);
  }
  return db;
}

inline Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  // The return code is ignored; a failure shows up as a null statement. SQL with no statement in
  // it also yields null and is reported as an error here.
  sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Statement statement(raw);
  if (!statement) {
    throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db));
  }
  return statement;
}

inline void execute(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
  }
}

/// Inserts one row through a statement prepared from kInsertSql.
inline void insert_row(sqlite3_stmt* insert, const tarnwick::MessageCache& record) {
  // The reset lets one prepared statement be reused for every row. SQLITE_STATIC means the text is
  // not copied, which works here because the step runs while record is still alive.
  sqlite3_reset(insert);
  sqlite3_bind_text(insert, 1, record.topic.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, record.message.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 3, record.datatype.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_double(insert, 4, record.timestamp);
  // Outside an explicit transaction each row is its own commit in SQLite's autocommit mode.
  if (sqlite3_step(insert) != SQLITE_DONE) {
    throw std::runtime_error("insert failed");
  }
}

/// Rows of the table `messages`; -1 when the file cannot be read.
inline int64_t count_rows(const std::string& path) {
  sqlite3* raw = nullptr;
  // Opening read-only means a missing file is never created; the open fails and the function
  // returns -1.
  const int result = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const Connection db(raw);
  // A locked database is retried for up to 1000 ms before the step gives up.
  sqlite3_busy_timeout(db.get(), 1000);  // the agent may be writing
  sqlite3_stmt* statement = nullptr;
  if (result != SQLITE_OK || sqlite3_prepare_v2(db.get(), "SELECT COUNT(*) FROM messages;", -1,
                                                &statement, nullptr) != SQLITE_OK) {
    return -1;
  }
  const Statement count(statement);
  // A step that still fails after the busy timeout returns -1, the same as an unreadable file.
  return sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : -1;
}

}  // namespace bench_support
