#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "rclcpp/callback_group.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"

namespace rclcpp {
class SubscriptionBase;
class TimerBase;
}  // namespace rclcpp

namespace rclcpp_compat {

class WakeSignal;

/// What the executor's looks found ready and has not served yet, shared by the threads that
/// spin. Each timer and subscription is queued or running at most once, so it never runs on two
/// threads at a time; queued work of a mutually exclusive group waits while one of its callbacks
/// runs.
class ReadyQueue {
 private:
  struct Entry;

 public:
  /// One piece of work taken from the queue: a timer whose expiry is claimed, or a subscription
  /// to take one message from. Until it is destroyed its timer or subscription, and its group
  /// when mutually exclusive, stay taken; then a subscription with messages left from its look
  /// goes back in line, and threads waiting for the group are woken.
  class Work {
   public:
    Work(Work&& other) noexcept;
    Work& operator=(Work&&) = delete;
    Work(const Work&) = delete;
    ~Work();

    /// Runs the timer's callback, or takes one message and hands it to the subscription. False
    /// when no message could be taken. Exceptions from the callback leave it.
    bool execute();

   private:
    friend class ReadyQueue;
    Work(ReadyQueue& queue, std::unique_ptr<Entry> entry, WakeSignal& wake,
         std::shared_ptr<rclcpp::TimerBase> timer,
         std::shared_ptr<rclcpp::SubscriptionBase> subscription,
         std::shared_ptr<rclcpp::CallbackGroup> exclusive_group);

    ReadyQueue* queue_;  // null once moved from
    std::unique_ptr<Entry> entry_;
    WakeSignal* wake_;
    std::shared_ptr<rclcpp::TimerBase> timer_;
    std::shared_ptr<rclcpp::SubscriptionBase> subscription_;
    std::shared_ptr<rclcpp::CallbackGroup> exclusive_group_;  // null for a reentrant group
    bool message_taken_ = false;
  };

  ReadyQueue();
  ~ReadyQueue();
  ReadyQueue(const ReadyQueue&) = delete;
  ReadyQueue& operator=(const ReadyQueue&) = delete;

  /// Looks at every group of the nodes once and queues the due timers (most overdue first) and
  /// the subscriptions with messages waiting, except those queued or running already. Returns
  /// the deadline of the earliest timer not due yet (max when there is none).
  std::chrono::steady_clock::time_point collect(
      const std::vector<std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface>>& nodes);

  /// The first queued work whose group is free (timers before subscriptions); none when
  /// nothing queued may run now. `wake` is notified when the work frees its group for others.
  std::optional<Work> take(WakeSignal& wake);

  bool empty() const;

 private:
  /// Gives an entry back; true when queued work waits for the group it frees.
  bool give_back(std::unique_ptr<Entry> entry, rclcpp::CallbackGroup* exclusive_group,
                 bool message_taken);

  mutable std::mutex mutex_;
  std::deque<std::unique_ptr<Entry>> timers_;
  std::deque<std::unique_ptr<Entry>> subscriptions_;
  /// The timers and subscriptions queued or running.
  std::unordered_set<const void*> queued_or_running_;
};

}  // namespace rclcpp_compat
