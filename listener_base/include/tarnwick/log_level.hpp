#pragma once

namespace tarnwick {

/// Severity of a log line; a line is written when its level is at least the threshold.
enum class LogLevel : int { DEBUG = 1, INFO = 2, WARN = 4, ERROR = 8 };

}  // namespace tarnwick
