#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace tarnwick {
namespace sqlite {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

/// Owner of one prepared statement.
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// Prepares `sql` on `connection`; null when that fails (the reason is in error_message).
inline Statement prepare(sqlite3* connection, const char* sql) {
  if (connection == nullptr) {
    return Statement();
  }
  sqlite3_stmt* raw = nullptr;
  const int result = sqlite3_prepare_v2(connection, sql, -1, &raw, nullptr);
  Statement statement(raw);  // owned before the check: a failed prepare may still leave a handle
  if (result != SQLITE_OK) {
    statement.reset();
  }
  return statement;
}

/// The connection's current error text; usable also when no connection is open.
inline const char* error_message(sqlite3* connection) {
  return connection != nullptr ? sqlite3_errmsg(connection) : "database is not open";
}

/// Runs `sql` through sqlite3_exec. On failure `error` receives SQLite's text ("Unknown error"
/// when it gave none) and the text SQLite allocated is freed.
inline bool execute(sqlite3* connection, const char* sql, std::string& error) {
  if (connection == nullptr) {
    error = error_message(connection);
    return false;
  }
  char* raw_error = nullptr;
  const int result = sqlite3_exec(connection, sql, nullptr, nullptr, &raw_error);
  const std::unique_ptr<char, decltype(&sqlite3_free)> owned_error(raw_error, &sqlite3_free);
  if (result == SQLITE_OK) {
    return true;
  }
  error = raw_error != nullptr ? raw_error : "Unknown error";
  return false;
}

/// One write transaction that is rolled back when it goes out of scope uncommitted, so no
/// early return can leave the connection inside an open transaction.
class Transaction {
 public:
  explicit Transaction(sqlite3* connection) : connection_(connection) {}
  ~Transaction() {
    std::string ignored;
    rollback(ignored);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool begin(std::string& error) { return execute(connection_, "BEGIN TRANSACTION", error); }
  bool commit(std::string& error) { return execute(connection_, "COMMIT", error); }

  /// Rolls back when a transaction is still open (SQLite may already have ended it itself);
  /// true when nothing is left open.
  bool rollback(std::string& error) {
    if (connection_ == nullptr || sqlite3_get_autocommit(connection_) != 0) {
      return true;
    }
    return execute(connection_, "ROLLBACK", error);
  }

 private:
  sqlite3* connection_;
};

}  // namespace sqlite
}  // namespace tarnwick
