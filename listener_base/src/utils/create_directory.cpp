#include "tarnwick/create_directory.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "utils/safe_path.hpp"

namespace tarnwick {

void createDirectory(const std::string& path) {
  size_t position = 0;
  while ((position = path.find('/', position + 1)) != std::string::npos) {
    const std::string prefix = path.substr(0, position);
    if (prefix.empty()) {
      continue;
    }
    if (::mkdir(prefix.c_str(), 0750) != 0 && errno != EEXIST) {
      const int error = errno;
      throw std::runtime_error("Failed to create log directory: " + path + " (errno: " +
                               std::to_string(error) + ", " + std::strerror(error) + ")");
    }
    // Also what existed already: whoever can change a directory on the way can redirect the
    // files below it.
    require_safe_directory(prefix);
  }
}

}  // namespace tarnwick
