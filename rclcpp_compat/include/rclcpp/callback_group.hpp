#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rclcpp {

class SubscriptionBase;
class TimerBase;

enum class CallbackGroupType { MutuallyExclusive, Reentrant };

/// A group of callbacks, holding weak references to its subscriptions and timers. The
/// single-threaded executor runs every callback on its own thread, so every group behaves as
/// mutually exclusive.
class CallbackGroup {
 public:
  using SharedPtr = std::shared_ptr<CallbackGroup>;
  using WeakPtr = std::weak_ptr<CallbackGroup>;

  explicit CallbackGroup(CallbackGroupType group_type);

  CallbackGroupType type() const { return type_; }

  void add_subscription(const std::shared_ptr<SubscriptionBase>& subscription);
  void add_timer(const std::shared_ptr<TimerBase>& timer);

  /// Calls the functions for every live member; forgets members that are gone.
  void collect_all_ptrs(
      const std::function<void(const std::shared_ptr<SubscriptionBase>&)>& subscription_func,
      const std::function<void(const std::shared_ptr<TimerBase>&)>& timer_func);

 private:
  CallbackGroupType type_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<SubscriptionBase>> subscriptions_;
  std::vector<std::weak_ptr<TimerBase>> timers_;
};

}  // namespace rclcpp
