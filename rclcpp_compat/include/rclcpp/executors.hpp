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
///
/// Work is served look by look: one look collects the timers that are due and the subscriptions
/// with messages waiting, and everything it found is served before the next look. A timer runs
/// at most once per look, so a timer whose callback outlasts its period cannot starve the
/// subscriptions; a subscription gets the messages that were waiting at the look, one at a time
/// in turn with the other subscriptions.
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
  /// Runs the work that is ready now, without waiting, for at most `max_duration` (0: no
  /// limit); work left over is served first at the next call.
  void spin_some(std::chrono::nanoseconds max_duration = std::chrono::nanoseconds(0));
  /// Waits up to `timeout` (negative: no limit) for one piece of work (a timer callback or one
  /// message) and runs it.
  void spin_once(std::chrono::nanoseconds timeout = std::chrono::nanoseconds(-1));
  /// Makes `spin` return; callable from any thread.
  void cancel();

 private:
  struct ReadyWork;
  /// Looks at the nodes once and queues what is ready. Returns the deadline of the earliest timer
  /// that is not due yet (max when there is none).
  std::chrono::steady_clock::time_point collect_ready();
  /// Runs the next piece of queued work: a due timer, else one message of a subscription. False
  /// when the queue held nothing that could run.
  bool execute_next();
  Context::SharedPtr context() const;

  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<node_interfaces::NodeBaseInterface>> nodes_;
  std::atomic<bool> spinning_{false};
  std::atomic<bool> cancelled_{false};
  /// Touched only by the spinning thread.
  std::unique_ptr<ReadyWork> ready_;
};

}  // namespace executors

/// Spins the node with a single-threaded executor until its context shuts down.
void spin(node_interfaces::NodeBaseInterface::SharedPtr node_ptr);
void spin(std::shared_ptr<Node> node_ptr);
/// Runs what is ready now and returns.
void spin_some(node_interfaces::NodeBaseInterface::SharedPtr node_ptr);
void spin_some(std::shared_ptr<Node> node_ptr);

}  // namespace rclcpp
