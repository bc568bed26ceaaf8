#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rclcpp {

class SubscriptionBase;
class TimerBase;

enum class CallbackGroupType { MutuallyExclusive, Reentrant };

/// A group of callbacks, holding weak references to its subscriptions and timers. A
/// multi-threaded executor runs at most one callback of a mutually exclusive group at a time;
/// callbacks of a reentrant group may run at the same time on different threads. The
/// single-threaded executor runs every callback on its own thread, so every group behaves as
/// mutually exclusive there.
class CallbackGroup {
 public:
  using SharedPtr = std::shared_ptr<CallbackGroup>;
  using WeakPtr = std::weak_ptr<CallbackGroup>;

  explicit CallbackGroup(CallbackGroupType group_type);

  CallbackGroupType type() const { return type_; }

  /// False while an executor runs a callback of this mutually exclusive group; set only by the
  /// executor, under its queue's lock.
  std::atomic<bool>& can_be_taken_from() { return can_be_taken_from_; }

  void add_subscription(const std::shared_ptr<SubscriptionBase>& subscription);
  void add_timer(const std::shared_ptr<TimerBase>& timer);

  /// Calls the functions for every live member; forgets members that are gone.
  void collect_all_ptrs(
      const std::function<void(const std::shared_ptr<SubscriptionBase>&)>& subscription_func,
      const std::function<void(const std::shared_ptr<TimerBase>&)>& timer_func);

 private:
  CallbackGroupType type_;
  std::atomic<bool> can_be_taken_from_{true};
  std::mutex mutex_;
  std::vector<std::weak_ptr<SubscriptionBase>> subscriptions_;
  std::vector<std::weak_ptr<TimerBase>> timers_;
};

}  // namespace rclcpp
