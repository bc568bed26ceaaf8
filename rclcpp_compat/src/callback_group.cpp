/*
 * Keeps a group's subscriptions and timers as weak references under one mutex, so the group never
 * keeps a member alive by itself. Members are registered with add_subscription and add_timer.
 * collect_all_ptrs prunes expired entries and copies the live ones out under the lock. Only after
 * the lock is released does it hand each one to the caller's functions, subscriptions first and
 * then timers.
 */
#include "rclcpp/callback_group.hpp"

#include <algorithm>

#include "rclcpp/subscription_base.hpp"
#include "rclcpp/timer.hpp"

namespace rclcpp {

namespace {

template <typename T, typename Func>
void visit_live(std::vector<std::weak_ptr<T>>& members, const Func& func) {
  // Pruning happens only here, on each visit, so a dead member stays in its vector until the next
  // collect_all_ptrs call.
  members.erase(std::remove_if(members.begin(), members.end(),
                               [](const std::weak_ptr<T>& member) { return member.expired(); }),
                members.end());
  for (const auto& weak : members) {
    // Locking can still fail if another thread drops the last reference after the prune, so a
    // member is passed on only when lock succeeds.
    if (auto member = weak.lock()) {
      func(member);
    }
  }
}

}  // namespace

CallbackGroup::CallbackGroup(CallbackGroupType group_type) : type_(group_type) {}

void CallbackGroup::add_subscription(const std::shared_ptr<SubscriptionBase>& subscription) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscriptions_.push_back(subscription);
}

void CallbackGroup::add_timer(const std::shared_ptr<TimerBase>& timer) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.push_back(timer);
}

void CallbackGroup::collect_all_ptrs(
    const std::function<void(const std::shared_ptr<SubscriptionBase>&)>& subscription_func,
    const std::function<void(const std::shared_ptr<TimerBase>&)>& timer_func) {
  std::vector<std::shared_ptr<SubscriptionBase>> subscriptions;
  std::vector<std::shared_ptr<TimerBase>> timers;
  {
    // Members are copied out so the functions may add members or drop the last reference.
    std::lock_guard<std::mutex> lock(mutex_);
    visit_live(subscriptions_, [&](const auto& member) { subscriptions.push_back(member); });
    visit_live(timers_, [&](const auto& member) { timers.push_back(member); });
  }
  for (const auto& subscription : subscriptions) {
    subscription_func(subscription);
  }
  for (const auto& timer : timers) {
    timer_func(timer);
  }
}

}  // namespace rclcpp
