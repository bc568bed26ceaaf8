#pragma once

namespace rclcpp_compat {

/// Installs SIGINT and SIGTERM handlers that shut the global default context down. The handler
/// only posts a semaphore (async-signal-safe); a watcher thread does the shutdown.
void install_signal_handlers();

/// Restores the handlers that were installed before.
void uninstall_signal_handlers();

}  // namespace rclcpp_compat
