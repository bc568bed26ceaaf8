#include <algorithm>
#include <stdexcept>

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
// Pieces of work run per look at the nodes' entities.
constexpr size_t kWorkPerLook = 32;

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

}  // namespace

// The live entities of all nodes, collected afresh before each piece of work so that entities
// created or dropped by a callback take effect at once.
struct SingleThreadedExecutor::Work {
  std::vector<std::shared_ptr<SubscriptionBase>> subscriptions;
  std::vector<std::shared_ptr<TimerBase>> timers;

  explicit Work(const std::vector<std::weak_ptr<node_interfaces::NodeBaseInterface>>& nodes) {
    for (const auto& weak_node : nodes) {
      const auto node = weak_node.lock();
      if (!node) {
        continue;
      }
      for (const auto& weak_group : node->get_callback_groups()) {
        if (const auto group = weak_group.lock()) {
          group->collect_all_ptrs(
              [this](const std::shared_ptr<SubscriptionBase>& s) { subscriptions.push_back(s); },
              [this](const std::shared_ptr<TimerBase>& t) { timers.push_back(t); });
        }
      }
    }
  }
};

SingleThreadedExecutor::SingleThreadedExecutor() = default;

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

size_t SingleThreadedExecutor::execute_ready(size_t max_work, const Context& context,
                                             SteadyClock::time_point& next_deadline) {
  std::vector<std::weak_ptr<node_interfaces::NodeBaseInterface>> nodes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes = nodes_;
  }
  // One look at the entities serves several pieces of work; entities a callback drops are
  // skipped at once (only this look still holds them), new ones join at the next look.
  Work work(nodes);
  size_t done = 0;
  while (done < max_work && !cancelled_.load() && context.is_valid()) {
    // The most overdue timer first, so timers fire in deadline order.
    std::shared_ptr<TimerBase> due;
    std::chrono::nanoseconds due_in = std::chrono::nanoseconds::max();
    for (const auto& timer : work.timers) {
      const auto left = timer.use_count() > 1 ? timer->time_until_trigger() : due_in;
      if (left < due_in) {
        due = timer;
        due_in = left;
      }
    }
    if (due && due_in <= std::chrono::nanoseconds::zero() && due->call()) {
      due->execute_callback();
      ++done;
      continue;
    }
    if (take_and_handle_one(work.subscriptions)) {
      ++done;
      continue;
    }
    next_deadline =
        due_in == std::chrono::nanoseconds::max()
            ? SteadyClock::time_point::max()
            : SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(due_in);
    break;
  }
  return done;
}

bool SingleThreadedExecutor::take_and_handle_one(
    const std::vector<std::shared_ptr<SubscriptionBase>>& subscriptions) {
  const size_t count = subscriptions.size();
  for (size_t i = 0; i < count; ++i) {
    // Round robin, so a busy topic cannot starve the others.
    const size_t index = (next_subscription_ + i) % count;
    const auto& subscription = subscriptions[index];
    if (subscription.use_count() == 1) {
      continue;
    }
    auto message = subscription->create_serialized_message();
    MessageInfo info;
    if (subscription->take_serialized(message->get_rcl_serialized_message(), info)) {
      next_subscription_ = index + 1;
      std::shared_ptr<void> erased = message;
      subscription->handle_message(erased, info);
      subscription->return_serialized_message(message);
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
    const uint64_t seen = wake.generation();
    auto next_deadline = SteadyClock::time_point::max();
    if (execute_ready(kWorkPerLook, *context_ptr, next_deadline) > 0) {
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
  // Bounded work: a busy publisher or a zero-period timer must not keep the caller here.
  for (size_t done = 0; done < kWorkPerLook && context_ptr->is_valid() && !cancelled_.load();
       ++done) {
    if (max_duration > std::chrono::nanoseconds::zero() &&
        SteadyClock::now() - start >= max_duration) {
      return;
    }
    auto next_deadline = SteadyClock::time_point::max();
    if (execute_ready(1, *context_ptr, next_deadline) == 0) {
      return;
    }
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
    const uint64_t seen = wake.generation();
    auto next_deadline = SteadyClock::time_point::max();
    if (execute_ready(1, *context_ptr, next_deadline) > 0) {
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
