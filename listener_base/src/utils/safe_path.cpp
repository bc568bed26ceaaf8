/*
 * Rejects directories that users other than this process's effective user and root could change,
 * and creates files without following links. unsafe_reason first looks at the entry itself with
 * lstat, so a link owned by someone else is reported. It then follows the entry with stat to judge
 * the target's owner and mode.
 */
#include "utils/safe_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace tarnwick {
namespace {

bool owned_by_us_or_root(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::string not_ours(const char* what, uid_t owner) {
  return std::string(what) + " by uid " + std::to_string(owner) + ", not by this user or root";
}

/// Why another user could change `dir`; empty when nobody but this user and root can.
std::string unsafe_reason(const std::string& dir) {
  struct stat status {};
  if (::lstat(dir.c_str(), &status) != 0) {
    return {};
  }
  // Whoever owns a link can point it elsewhere, even in a sticky directory.
  if (S_ISLNK(status.st_mode) && !owned_by_us_or_root(status.st_uid)) {
    return not_ours("a symbolic link owned", status.st_uid);
  }
  // A missing entry or a non-directory yields no reason, so the caller's next step fails on it
  // instead.
  if (::stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return {};
  }
  if (!owned_by_us_or_root(status.st_uid)) {
    return not_ours("owned", status.st_uid);
  }
  // Example: mode 0777 is reported as "(mode 0777)", while 1777, as on /tmp, passes because the
  // sticky bit keeps others from renaming or deleting this user's entries.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0) {
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return std::string("writable by group or others without the sticky bit (mode ") + mode + ")";
  }
  return {};
}

}  // namespace

void require_safe_directory(const std::string& dir) {
  const std::string reason = unsafe_reason(dir);
  if (!reason.empty()) {
    throw std::runtime_error("Unsafe directory " + dir + ": " + reason);
  }
}

void create_file_if_missing(const std::string& path, mode_t mode) {
  // O_EXCL fails on any existing entry, even a dangling link, and O_NOFOLLOW refuses a link, so
  // nothing is created through one; a failed open is ignored.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) {
    ::close(fd);
  }
}

}  // namespace tarnwick
