#include <algorithm>
#include <deque>
#include <stdexcept>
#include <utility>

#include "dds/wake_signal.hpp"
#include "rclcpp/executors.hpp"
#include "rclcpp/subscription_base.hpp"
#include "rclcpp/timer.hpp"

namespace rclcpp {
namespace executors {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long an idle executor sleeps before looking again without any wake-up; only a safety net.
constexpr std::chrono::seconds kIdleRecheck{1};

class SpinningGuard {
 public:
  explicit SpinningGuard(std::atomic<bool>& flag) : flag_(flag) {
    if (flag_.exchange(true)) {
      throw std::runtime_error("spin() called while already spinning");
    }
  }
  ~SpinningGuard() { flag_.store(false); }
  SpinningGuard(const SpinningGuard&) = delete;
  SpinningGuard& operator=(const SpinningGuard&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// Gives a created message back to its subscription however handling ends.
class MessageLoan {
 public:
  explicit MessageLoan(SubscriptionBase& subscription)
      : subscription_(subscription), message_(subscription.create_serialized_message()) {}
  ~MessageLoan() { subscription_.return_serialized_message(message_); }
  MessageLoan(const MessageLoan&) = delete;
  MessageLoan& operator=(const MessageLoan&) = delete;

  const std::shared_ptr<SerializedMessage>& message() const { return message_; }

 private:
  SubscriptionBase& subscription_;
  std::shared_ptr<SerializedMessage> message_;
};

// Takes one message and hands it over; false when none could be taken.
bool take_and_handle(SubscriptionBase& subscription) {
  MessageLoan loan(subscription);
  MessageInfo info;
  if (!loan.message() ||
      !subscription.take_serialized(loan.message()->get_rcl_serialized_message(), info)) {
    return false;
  }
  std::shared_ptr<void> erased = loan.message();
  subscription.handle_message(erased, info);
  return true;
}

}  // namespace

// What the last look found ready and has not been served yet. Weak references, so an entity
// its owner drops meanwhile is skipped.
struct SingleThreadedExecutor::ReadyWork {
  struct WaitingSubscription {
    std::weak_ptr<SubscriptionBase> subscription;
    size_t messages;  // waiting at the look; later arrivals wait for the next look
  };
  std::deque<std::weak_ptr<TimerBase>> timers;  // most overdue first
  std::deque<WaitingSubscription> subscriptions;

  bool empty() const { return timers.empty() && subscriptions.empty(); }
};

SingleThreadedExecutor::SingleThreadedExecutor() : ready_(std::make_unique<ReadyWork>()) {}

SingleThreadedExecutor::~SingleThreadedExecutor() = default;

void SingleThreadedExecutor::add_node(node_interfaces::NodeBaseInterface::SharedPtr node_ptr,
                                      bool notify) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& node : nodes_) {
      if (node.lock() == node_ptr) {
        throw std::runtime_error("node has already been added to an executor");
      }
    }
    nodes_.push_back(node_ptr);
  }
  if (notify) {
    node_ptr->get_context()->wake_signal().notify();
  }
}

void SingleThreadedExecutor::add_node(std::shared_ptr<Node> node_ptr, bool notify) {
  add_node(node_ptr->get_node_base_interface(), notify);
}

void SingleThreadedExecutor::remove_node(node_interfaces::NodeBaseInterface::SharedPtr node_ptr,
                                         bool notify) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(),
                                [&](const auto& node) {
                                  const auto locked = node.lock();
                                  return !locked || locked == node_ptr;
                                }),
                 nodes_.end());
  }
  if (notify) {
    node_ptr->get_context()->wake_signal().notify();
  }
}

void SingleThreadedExecutor::remove_node(std::shared_ptr<Node> node_ptr, bool notify) {
  remove_node(node_ptr->get_node_base_interface(), notify);
}

Context::SharedPtr SingleThreadedExecutor::context() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& weak_node : nodes_) {
    if (const auto node = weak_node.lock()) {
      return node->get_context();
    }
  }
  return contexts::get_global_default_context();
}

SteadyClock::time_point SingleThreadedExecutor::collect_ready() {
  std::vector<std::weak_ptr<node_interfaces::NodeBaseInterface>> nodes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes = nodes_;
  }
  std::vector<std::pair<std::chrono::nanoseconds, std::shared_ptr<TimerBase>>> due;
  auto next_deadline = SteadyClock::time_point::max();
  const auto now = SteadyClock::now();
  auto look_at_timer = [&](const std::shared_ptr<TimerBase>& timer) {
    const auto left = timer->time_until_trigger();
    if (left <= std::chrono::nanoseconds::zero()) {
      due.emplace_back(left, timer);
    } else if (left != std::chrono::nanoseconds::max()) {
      next_deadline =
          std::min(next_deadline, now + std::chrono::duration_cast<SteadyClock::duration>(left));
    }
  };
  auto look_at_subscription = [this](const std::shared_ptr<SubscriptionBase>& subscription) {
    if (const size_t waiting = subscription->get_waiting_message_count(); waiting > 0) {
      ready_->subscriptions.push_back({subscription, waiting});
    }
  };
  for (const auto& weak_node : nodes) {
    const auto node = weak_node.lock();
    if (!node) {
      continue;
    }
    for (const auto& weak_group : node->get_callback_groups()) {
      if (const auto group = weak_group.lock()) {
        group->collect_all_ptrs(look_at_subscription, look_at_timer);
      }
    }
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : due) {
    ready_->timers.push_back(entry.second);
  }
  return next_deadline;
}

bool SingleThreadedExecutor::execute_next() {
  auto& ready = *ready_;
  while (!ready.timers.empty()) {
    const auto timer = ready.timers.front().lock();
    ready.timers.pop_front();
    if (timer && timer->call()) {
      timer->execute_callback();
      return true;
    }
  }
  while (!ready.subscriptions.empty()) {
    auto entry = ready.subscriptions.front();
    ready.subscriptions.pop_front();
    const auto subscription = entry.subscription.lock();
    if (subscription && take_and_handle(*subscription)) {
      // Back in line behind the other subscriptions of this look.
      if (--entry.messages > 0) {
        ready.subscriptions.push_back(std::move(entry));
      }
      return true;
    }
  }
  return false;
}

void SingleThreadedExecutor::spin() {
  SpinningGuard guard(spinning_);
  cancelled_.store(false);
  const auto context_ptr = context();
  auto& wake = context_ptr->wake_signal();
  while (context_ptr->is_valid() && !cancelled_.load()) {
    if (execute_next()) {
      continue;
    }
    const uint64_t seen = wake.generation();
    const auto next_deadline = collect_ready();
    if (execute_next()) {
      continue;
    }
    wake.wait_until(seen, std::min(next_deadline, SteadyClock::now() + kIdleRecheck));
  }
}

void SingleThreadedExecutor::spin_some(std::chrono::nanoseconds max_duration) {
  SpinningGuard guard(spinning_);
  cancelled_.store(false);
  const auto context_ptr = context();
  const auto start = SteadyClock::now();
  if (ready_->empty()) {
    collect_ready();
  }
  // Only what this look found: a busy publisher or a zero-period timer cannot keep the caller.
  while (context_ptr->is_valid() && !cancelled_.load() &&
         (max_duration <= std::chrono::nanoseconds::zero() ||
          SteadyClock::now() - start < max_duration) &&
         execute_next()) {
  }
}

void SingleThreadedExecutor::spin_once(std::chrono::nanoseconds timeout) {
  SpinningGuard guard(spinning_);
  cancelled_.store(false);
  const auto context_ptr = context();
  auto& wake = context_ptr->wake_signal();
  const auto limit = timeout < std::chrono::nanoseconds::zero() ? SteadyClock::time_point::max()
                                                                : SteadyClock::now() + timeout;
  while (context_ptr->is_valid() && !cancelled_.load()) {
    if (execute_next()) {
      return;
    }
    const uint64_t seen = wake.generation();
    const auto next_deadline = collect_ready();
    if (execute_next()) {
      return;
    }
    const auto now = SteadyClock::now();
    if (now >= limit) {
      return;
    }
    wake.wait_until(seen, std::min({next_deadline, limit, now + kIdleRecheck}));
  }
}

void SingleThreadedExecutor::cancel() {
  cancelled_.store(true);
  context()->wake_signal().notify();
}

}  // namespace executors

void spin(node_interfaces::NodeBaseInterface::SharedPtr node_ptr) {
  executors::SingleThreadedExecutor executor;
  executor.add_node(node_ptr, false);
  executor.spin();
}

void spin(std::shared_ptr<Node> node_ptr) { spin(node_ptr->get_node_base_interface()); }

void spin_some(node_interfaces::NodeBaseInterface::SharedPtr node_ptr) {
  executors::SingleThreadedExecutor executor;
  executor.add_node(node_ptr, false);
  executor.spin_some();
}

void spin_some(std::shared_ptr<Node> node_ptr) { spin_some(node_ptr->get_node_base_interface()); }

}  // namespace rclcpp
