#pragma once

#include <sys/types.h>

#include <string>

namespace tarnwick {

/// Throws std::runtime_error "Unsafe directory <dir>: <reason>" when `dir` is a directory that a
/// user other than this process's effective user and root could change: one owned by another
/// user, one writable by group or others without the sticky bit (as /tmp has), or a link to a
/// directory that is owned by another user. An entry that does not exist or is no directory is
/// left to the caller's next step, which fails on it.
void require_safe_directory(const std::string& dir);

/// Creates `path` as an empty file of `mode` (narrowed by the umask) unless an entry of that name
/// exists, without following a link. A failure is left to the caller's own open of the file.
void create_file_if_missing(const std::string& path, mode_t mode);

}  // namespace tarnwick
