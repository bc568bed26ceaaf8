#pragma once

#include <string>

namespace tarnwick {

/// Creates every directory prefix of `path` that ends before a '/' (mode 0750, narrowed by the
/// umask): a path ending in '/' is created whole, a file path gets its parent directories.
/// Existing entries are no error, but each prefix that is a directory, created or found, must be
/// one only this user and root can change. Throws std::runtime_error when a creation fails
/// ("Failed to create log directory: ...") or a prefix is unsafe ("Unsafe directory ...").
void createDirectory(const std::string& path);

}  // namespace tarnwick
