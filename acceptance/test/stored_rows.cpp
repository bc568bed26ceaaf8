/*
 * Counts the rows of the messages table in an SQLite file, opening it read-only. The connection
 * and the statement are held by unique_ptr deleters, so both are released on every return and
 * throw.
 */
#include "stored_rows.hpp"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace acceptance {

namespace {

struct CloseConnection {
  void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

size_t stored_rows(const std::filesystem::path& database) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Owned before the result is checked, because sqlite3_open_v2 may return a handle even when it
  // fails, and that handle must still be closed.
  const std::unique_ptr<sqlite3, CloseConnection> connection(raw);
  if (opened != SQLITE_OK) {
    throw std::runtime_error("cannot open " + database.string());
  }
  sqlite3_busy_timeout(raw, 2000);  // the agent may be writing
  sqlite3_stmt* raw_statement = nullptr;
  sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM messages;", -1, &raw_statement, nullptr);
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw_statement);
  // A failed prepare leaves the statement null, so this check covers that case as well as a step
  // that yields no row; sqlite3_errmsg describes either.
  if (!statement || sqlite3_step(raw_statement) != SQLITE_ROW) {
    throw std::runtime_error("cannot count the messages in " + database.string() + ": " +
                             sqlite3_errmsg(raw));
  }
  return static_cast<size_t>(sqlite3_column_int64(raw_statement, 0));
}

}  // namespace acceptance
