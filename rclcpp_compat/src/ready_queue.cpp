#include "ready_queue.hpp"

#include <algorithm>
#include <utility>

#include "dds/wake_signal.hpp"
#include "rclcpp/subscription_base.hpp"
#include "rclcpp/timer.hpp"

namespace rclcpp_compat {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Gives a created message back to its subscription however handling ends.
class MessageLoan {
 public:
  explicit MessageLoan(rclcpp::SubscriptionBase& subscription)
      : subscription_(subscription), message_(subscription.create_serialized_message()) {}
  ~MessageLoan() { subscription_.return_serialized_message(message_); }
  MessageLoan(const MessageLoan&) = delete;
  MessageLoan& operator=(const MessageLoan&) = delete;

  const std::shared_ptr<rclcpp::SerializedMessage>& message() const { return message_; }

 private:
  rclcpp::SubscriptionBase& subscription_;
  std::shared_ptr<rclcpp::SerializedMessage> message_;
};

bool is_exclusive(const rclcpp::CallbackGroup& group) {
  return group.type() == rclcpp::CallbackGroupType::MutuallyExclusive;
}

}  // namespace

// Weak references, so an entity its owner drops meanwhile is skipped.
struct ReadyQueue::Entry {
  std::weak_ptr<rclcpp::TimerBase> timer;
  std::weak_ptr<rclcpp::SubscriptionBase> subscription;
  std::weak_ptr<rclcpp::CallbackGroup> group;
  const void* key;  // the timer or subscription, in queued_or_running_
  const rclcpp::CallbackGroup* group_key;
  size_t messages = 0;  // waiting at the look; later arrivals wait for the next look
};

ReadyQueue::Work::Work(ReadyQueue& queue, std::unique_ptr<Entry> entry, WakeSignal& wake,
                       std::shared_ptr<rclcpp::TimerBase> timer,
                       std::shared_ptr<rclcpp::SubscriptionBase> subscription,
                       std::shared_ptr<rclcpp::CallbackGroup> exclusive_group)
    : queue_(&queue),
      entry_(std::move(entry)),
      wake_(&wake),
      timer_(std::move(timer)),
      subscription_(std::move(subscription)),
      exclusive_group_(std::move(exclusive_group)) {}

ReadyQueue::Work::Work(Work&& other) noexcept
    : queue_(std::exchange(other.queue_, nullptr)),
      entry_(std::move(other.entry_)),
      wake_(other.wake_),
      timer_(std::move(other.timer_)),
      subscription_(std::move(other.subscription_)),
      exclusive_group_(std::move(other.exclusive_group_)),
      message_taken_(other.message_taken_) {}

ReadyQueue::Work::~Work() {
  if (queue_ != nullptr &&
      queue_->give_back(std::move(entry_), exclusive_group_.get(), message_taken_)) {
    wake_->notify();
  }
}

bool ReadyQueue::Work::execute() {
  if (timer_) {
    timer_->execute_callback();
    return true;
  }
  MessageLoan loan(*subscription_);
  rclcpp::MessageInfo info;
  if (!loan.message() ||
      !subscription_->take_serialized(loan.message()->get_rcl_serialized_message(), info)) {
    return false;
  }
  message_taken_ = true;
  std::shared_ptr<void> erased = loan.message();
  subscription_->handle_message(erased, info);
  return true;
}

ReadyQueue::ReadyQueue() = default;

ReadyQueue::~ReadyQueue() = default;

SteadyClock::time_point ReadyQueue::collect(
    const std::vector<std::shared_ptr<rclcpp::node_interfaces::NodeBaseInterface>>& nodes) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<std::chrono::nanoseconds, std::unique_ptr<Entry>>> due;
  auto next_deadline = SteadyClock::time_point::max();
  const auto now = SteadyClock::now();
  for (const auto& node : nodes) {
    node->for_each_callback_group([&](const rclcpp::CallbackGroup::SharedPtr& group) {
      auto entry_for = [&](const auto& entity) {
        auto entry = std::make_unique<Entry>();
        entry->group = group;
        entry->key = entity.get();
        entry->group_key = group.get();
        return entry;
      };
      auto look_at_subscription = [&](const std::shared_ptr<rclcpp::SubscriptionBase>& sub) {
        if (queued_or_running_.count(sub.get()) != 0) {
          return;
        }
        if (const size_t waiting = sub->get_waiting_message_count(); waiting > 0) {
          auto entry = entry_for(sub);
          entry->subscription = sub;
          entry->messages = waiting;
          queued_or_running_.insert(sub.get());
          sub->set_served_by_executor(true);
          subscriptions_.push_back(std::move(entry));
        }
      };
      auto look_at_timer = [&](const std::shared_ptr<rclcpp::TimerBase>& timer) {
        if (queued_or_running_.count(timer.get()) != 0) {
          return;
        }
        const auto left = timer->time_until_trigger();
        if (left <= std::chrono::nanoseconds::zero()) {
          auto entry = entry_for(timer);
          entry->timer = timer;
          due.emplace_back(left, std::move(entry));
        } else if (left != std::chrono::nanoseconds::max()) {
          next_deadline = std::min(next_deadline,
                                   now + std::chrono::duration_cast<SteadyClock::duration>(left));
        }
      };
      group->collect_all_ptrs(look_at_subscription, look_at_timer);
    });
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& entry : due) {
    queued_or_running_.insert(entry.second->key);
    timers_.push_back(std::move(entry.second));
  }
  return next_deadline;
}

std::optional<ReadyQueue::Work> ReadyQueue::take(WakeSignal& wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto* queue : {&timers_, &subscriptions_}) {
    for (size_t i = 0; i < queue->size();) {
      auto group = (*queue)[i]->group.lock();
      if (group && is_exclusive(*group) && !group->can_be_taken_from().load()) {
        ++i;  // waits for the group's running callback
        continue;
      }
      auto entry = std::move((*queue)[i]);
      queue->erase(queue->begin() + static_cast<std::ptrdiff_t>(i));
      auto timer = entry->timer.lock();
      auto subscription = entry->subscription.lock();
      // A timer's expiry is claimed here, so no other look or thread runs it again.
      if (timer ? !timer->call() : !subscription) {
        queued_or_running_.erase(entry->key);
        continue;
      }
      if (!group || !is_exclusive(*group)) {
        group.reset();
      } else {
        group->can_be_taken_from().store(false);
      }
      return Work(*this, std::move(entry), wake, std::move(timer), std::move(subscription),
                  std::move(group));
    }
  }
  return std::nullopt;
}

bool ReadyQueue::give_back(std::unique_ptr<Entry> entry, rclcpp::CallbackGroup* exclusive_group,
                           bool message_taken) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Other work of the group that waited for it may be taken by a thread that sleeps. The entry
  // given back is not such work: the giving thread takes work again before it waits, so waking
  // another thread for it would only move the subscription from thread to thread.
  auto of_group = [&](const std::unique_ptr<Entry>& queued) {
    return queued->group_key == exclusive_group;
  };
  const bool others_wait = exclusive_group != nullptr &&
                           (std::any_of(timers_.begin(), timers_.end(), of_group) ||
                            std::any_of(subscriptions_.begin(), subscriptions_.end(), of_group));
  if (message_taken && --entry->messages > 0) {
    // Back in line behind the other subscriptions of its look.
    subscriptions_.push_back(std::move(entry));
  } else {
    queued_or_running_.erase(entry->key);
    if (const auto subscription = entry->subscription.lock()) {
      // Cleared before the giving thread's next look, so a message arriving from now on either
      // wakes the executor or is seen by that look.
      subscription->set_served_by_executor(false);
    }
  }
  if (exclusive_group != nullptr) {
    exclusive_group->can_be_taken_from().store(true);
  }
  return others_wait;
}

bool ReadyQueue::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.empty() && subscriptions_.empty();
}

}  // namespace rclcpp_compat
