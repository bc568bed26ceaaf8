#pragma once

#include <string>

#include "tarnwick/logger.hpp"
#include "test_support/temp_dir.hpp"

namespace tarnwick_test {

/// A temp directory that receives this test process's log, at threshold DEBUG. The logger is
/// one per process, so the directory is too; tests read their lines through a LogCapture.
inline const std::string& test_log_dir() {
  static test_support::TempDir dir;
  static const bool configured = [] {
    tarnwick::Logger::getInstance().set_log_dir(dir.path());
    tarnwick::Logger::getInstance().set_log_level(tarnwick::LogLevel::DEBUG);
    return true;
  }();
  (void)configured;
  return dir.path();
}

}  // namespace tarnwick_test
