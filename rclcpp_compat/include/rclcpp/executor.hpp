#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "rclcpp/context.hpp"
#include "rclcpp/executor_options.hpp"
#include "rclcpp/node.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"

namespace rclcpp_compat {
class ReadyQueue;
}  // namespace rclcpp_compat

namespace rclcpp {

/// What every executor shares: the nodes it serves, the queue of ready work and the rules for
/// taking from it. Samples arriving on DDS threads only wake the executor; it takes them itself.
///
/// Work is served look by look: a look collects the timers that are due and the subscriptions
/// with messages waiting, and what it found is served before the next look. A timer runs at most
/// once per look (most overdue first), so a timer whose callback outlasts its period cannot
/// starve the subscriptions; a subscription gets the messages that were waiting at the look, one
/// at a time in turn with the other subscriptions.
///
/// Callback groups: work of a mutually exclusive group waits while another callback of that
/// group runs; a timer or subscription never runs on two threads at once, even in a reentrant
/// group, so one subscription's messages are handled one after another, in order.
class Executor {
 public:
  explicit Executor(const ExecutorOptions& options = ExecutorOptions());
  virtual ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  /// The executor keeps a weak reference to the node. Throws std::runtime_error when the node
  /// was added already.
  void add_node(node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify = true);
  void add_node(std::shared_ptr<Node> node_ptr, bool notify = true);
  void remove_node(node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify = true);
  void remove_node(std::shared_ptr<Node> node_ptr, bool notify = true);

  /// Runs callbacks until the context shuts down or `cancel` is called. Throws
  /// std::runtime_error when the executor spins already.
  virtual void spin() = 0;
  /// Runs the work that is ready now on the calling thread, without waiting, for at most
  /// `max_duration` (0: no limit); work left over is served first at the next call.
  void spin_some(std::chrono::nanoseconds max_duration = std::chrono::nanoseconds(0));
  /// Waits up to `timeout` (negative: no limit) for one piece of work (a timer callback or one
  /// message) and runs it on the calling thread.
  void spin_once(std::chrono::nanoseconds timeout = std::chrono::nanoseconds(-1));
  /// Makes `spin` return once the callbacks running now have returned; callable from any
  /// thread. A cancel before `spin` starts is forgotten by it.
  void cancel();

 protected:
  /// Marks the executor spinning for its lifetime and clears an earlier cancel.
  class SpinningScope {
   public:
    explicit SpinningScope(Executor& executor);
    ~SpinningScope();
    SpinningScope(const SpinningScope&) = delete;
    SpinningScope& operator=(const SpinningScope&) = delete;

   private:
    Executor& executor_;
  };

  /// Serves work on the calling thread until the context shuts down or `cancel` is called.
  /// Several threads may run it at once. `max_wait` bounds each wait for work (negative: the
  /// default safety-net recheck). `yield_before_execute` yields the thread before each callback.
  /// Exceptions from callbacks leave it; the work they came from is given back first.
  void serve_until_cancelled(std::chrono::nanoseconds max_wait = std::chrono::nanoseconds(-1),
                             bool yield_before_execute = false);
  Context::SharedPtr context() const;

 private:
  /// Runs queued work until one piece did something; false when nothing could run.
  bool execute_next(rclcpp_compat::WakeSignal& wake, bool yield_before_execute = false);
  /// Looks at the nodes once and queues what is ready; returns the deadline of the earliest
  /// timer not due yet (max when there is none).
  std::chrono::steady_clock::time_point collect_ready();

  Context::SharedPtr given_context_;
  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<node_interfaces::NodeBaseInterface>> nodes_;
  std::atomic<bool> spinning_{false};
  std::atomic<bool> cancelled_{false};
  std::unique_ptr<rclcpp_compat::ReadyQueue> ready_;
};

}  // namespace rclcpp
