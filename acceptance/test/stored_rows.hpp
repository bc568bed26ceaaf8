#pragma once

#include <cstddef>
#include <filesystem>

namespace acceptance {

/// Rows of the `messages` table in the agent's database file: what it stored and did not
/// deliver. Read with SQLite directly, so the test process writes no log of its own. Throws
/// std::runtime_error when the file cannot be read.
size_t stored_rows(const std::filesystem::path& database);

}  // namespace acceptance
