#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarnwick {

/// Creates every directory prefix of `path` that ends before a '/' (mode 0755): a path ending in
/// '/' is created whole, a file path gets its parent directories. Existing entries are no error.
/// Throws std::runtime_error on any other failure.
inline void createDirectory(const std::string& path) {
  size_t position = 0;
  while ((position = path.find('/', position + 1)) != std::string::npos) {
    const std::string prefix = path.substr(0, position);
    if (prefix.empty()) {
      continue;
    }
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      const int error = errno;
      throw std::runtime_error("Failed to create log directory: " + path + " (errno: " +
                               std::to_string(error) + ", " + std::strerror(error) + ")");
    }
  }
}

}  // namespace tarnwick
