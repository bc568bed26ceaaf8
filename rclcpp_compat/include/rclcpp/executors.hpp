#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "rclcpp/context.hpp"
#include "rclcpp/node.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"

namespace rclcpp {
namespace executors {

/// Runs every timer and subscription callback of its nodes on the thread that spins. Samples
/// arriving on DDS threads only wake it; it takes them itself.
class SingleThreadedExecutor {
 public:
  SingleThreadedExecutor();
  virtual ~SingleThreadedExecutor();
  SingleThreadedExecutor(const SingleThreadedExecutor&) = delete;
  SingleThreadedExecutor& operator=(const SingleThreadedExecutor&) = delete;

  /// The executor keeps a weak reference to the node.
  void add_node(node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify = true);
  void add_node(std::shared_ptr<Node> node_ptr, bool notify = true);
  void remove_node(node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify = true);
  void remove_node(std::shared_ptr<Node> node_ptr, bool notify = true);

  /// Runs callbacks until the context shuts down or `cancel` is called. Exceptions from
  /// callbacks leave `spin`.
  void spin();
  /// Runs the work that is ready now, without waiting: at most 32 callbacks and for at most
  /// `max_duration` (0: no limit).
  void spin_some(std::chrono::nanoseconds max_duration = std::chrono::nanoseconds(0));
  /// Waits up to `timeout` (negative: no limit) for one piece of work and runs it.
  void spin_once(std::chrono::nanoseconds timeout = std::chrono::nanoseconds(-1));
  /// Makes `spin` return; callable from any thread.
  void cancel();

 private:
  struct Work;
  /// Runs up to `max_work` ready timers and messages and returns how many ran. When it stops
  /// because nothing is ready, sets `next_deadline` to the earliest timer deadline (max when
  /// there is none).
  size_t execute_ready(size_t max_work, const Context& context,
                       std::chrono::steady_clock::time_point& next_deadline);
  bool take_and_handle_one(const std::vector<std::shared_ptr<SubscriptionBase>>& subscriptions);
  Context::SharedPtr context() const;

  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<node_interfaces::NodeBaseInterface>> nodes_;
  std::atomic<bool> spinning_{false};
  std::atomic<bool> cancelled_{false};
  size_t next_subscription_ = 0;
};

}  // namespace executors

/// Spins the node with a single-threaded executor until its context shuts down.
void spin(node_interfaces::NodeBaseInterface::SharedPtr node_ptr);
void spin(std::shared_ptr<Node> node_ptr);
/// Runs what is ready now and returns.
void spin_some(node_interfaces::NodeBaseInterface::SharedPtr node_ptr);
void spin_some(std::shared_ptr<Node> node_ptr);

}  // namespace rclcpp
