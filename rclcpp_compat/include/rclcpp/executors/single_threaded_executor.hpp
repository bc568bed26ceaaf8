#pragma once

#include "rclcpp/executor.hpp"

namespace rclcpp {
namespace executors {

/// Runs every timer and subscription callback of its nodes on the thread that spins, so every
/// callback group behaves as mutually exclusive.
class SingleThreadedExecutor : public Executor {
 public:
  explicit SingleThreadedExecutor(const ExecutorOptions& options = ExecutorOptions());
  ~SingleThreadedExecutor() override;

  /// Runs callbacks until the context shuts down or `cancel` is called. Exceptions from
  /// callbacks leave `spin`.
  void spin() override;
};

}  // namespace executors
}  // namespace rclcpp
