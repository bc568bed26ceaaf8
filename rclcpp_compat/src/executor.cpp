/*
 * Runs the callbacks of added nodes by collecting ready work into a ReadyQueue and executing it
 * one item at a time. Nodes are held as weak pointers under mutex_, so the executor never keeps a
 * node alive. Every spin variant holds a SpinningScope and cycles through four steps: drain the
 * queue, read the wake generation, collect again, then wait on the context's WakeSignal. The wait
 * ends at the next deadline or on a notification. cancel() sets a flag and notifies, which ends
 * each loop at its next check.
 */
#include "rclcpp/executor.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "dds/wake_signal.hpp"
#include "ready_queue.hpp"

namespace rclcpp {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long an idle executor sleeps before looking again without any wake-up; only a safety net.
constexpr std::chrono::seconds kIdleRecheck{1};

}  // namespace

// exchange makes check-and-set one atomic step, so two concurrent spins cannot both enter. A
// cancel issued before this spin is cleared here so it does not end the new spin. The destructor
// clears the flag even when spinning ends by an exception.
Executor::SpinningScope::SpinningScope(Executor& executor) : executor_(executor) {
  if (executor_.spinning_.exchange(true)) {
    throw std::runtime_error("spin() called while already spinning");
  }
  executor_.cancelled_.store(false);
}

Executor::SpinningScope::~SpinningScope() { executor_.spinning_.store(false); }

Executor::Executor(const ExecutorOptions& options)
    : given_context_(options.context), ready_(std::make_unique<rclcpp_compat::ReadyQueue>()) {}

Executor::~Executor() = default;

void Executor::add_node(node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An expired entry locks to null and never matches, so only a live duplicate of this node
    // throws.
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

void Executor::add_node(std::shared_ptr<Node> node_ptr, bool notify) {
  add_node(node_ptr->get_node_base_interface(), notify);
}

void Executor::remove_node(node_interfaces::NodeBaseInterface::SharedPtr node_ptr, bool notify) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removal also prunes expired entries, so dead nodes do not accumulate.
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

void Executor::remove_node(std::shared_ptr<Node> node_ptr, bool notify) {
  remove_node(node_ptr->get_node_base_interface(), notify);
}

// The context is chosen in this order: the one given in the options, then the first live node's
// context, then the global default context.
Context::SharedPtr Executor::context() const {
  if (given_context_) {
    return given_context_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& weak_node : nodes_) {
    if (const auto node = weak_node.lock()) {
      return node->get_context();
    }
  }
  return contexts::get_global_default_context();
}

// Nodes are copied into strong pointers under the lock, and collect runs without holding mutex_.
// The returned time serves callers as the next wake-up deadline.
SteadyClock::time_point Executor::collect_ready() {
  std::vector<node_interfaces::NodeBaseInterface::SharedPtr> nodes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& weak_node : nodes_) {
      if (auto node = weak_node.lock()) {
        nodes.push_back(std::move(node));
      }
    }
  }
  return ready_->collect(nodes);
}

// Takes items until one executes. An item whose execute() returns false is skipped. The method
// returns false only when take yields nothing.
bool Executor::execute_next(rclcpp_compat::WakeSignal& wake, bool yield_before_execute) {
  while (auto work = ready_->take(wake)) {
    if (yield_before_execute) {
      std::this_thread::yield();
    }
    if (work->execute()) {
      return true;
    }
  }
  return false;
}

void Executor::serve_until_cancelled(std::chrono::nanoseconds max_wait, bool yield_before_execute) {
  const auto context_ptr = context();
  auto& wake = context_ptr->wake_signal();
  // A negative max_wait means no caller limit, so the one-second safety recheck bounds each idle
  // wait instead.
  const auto recheck = max_wait < std::chrono::nanoseconds::zero()
                           ? std::chrono::duration_cast<SteadyClock::duration>(kIdleRecheck)
                           : std::chrono::duration_cast<SteadyClock::duration>(max_wait);
  while (context_ptr->is_valid() && !cancelled_.load()) {
    if (execute_next(wake, yield_before_execute)) {
      continue;
    }
    // Read before the look: a wake-up between the look and the wait is not missed.
    const uint64_t seen = wake.generation();
    const auto next_deadline = collect_ready();
    if (execute_next(wake, yield_before_execute)) {
      continue;
    }
    // Wakes on whichever comes first: a generation change since seen, the earliest collected
    // deadline, or now plus recheck.
    wake.wait_until(seen, std::min(next_deadline, SteadyClock::now() + recheck));
  }
}

void Executor::spin_some(std::chrono::nanoseconds max_duration) {
  SpinningScope scope(*this);
  const auto context_ptr = context();
  auto& wake = context_ptr->wake_signal();
  const auto start = SteadyClock::now();
  // Collects only when the queue is empty, so work left over from an earlier call is served before
  // a fresh look.
  if (ready_->empty()) {
    collect_ready();
  }
  // Only what this look found: a busy publisher or a zero-period timer cannot keep the caller.
  while (context_ptr->is_valid() && !cancelled_.load() &&
         (max_duration <= std::chrono::nanoseconds::zero() ||
          SteadyClock::now() - start < max_duration) &&
         execute_next(wake)) {
  }
}

void Executor::spin_once(std::chrono::nanoseconds timeout) {
  SpinningScope scope(*this);
  const auto context_ptr = context();
  auto& wake = context_ptr->wake_signal();
  // A negative timeout sets no limit. A zero timeout still performs one drain, collect and drain:
  // limit equals the start time, so the now >= limit check returns before any wait.
  const auto limit = timeout < std::chrono::nanoseconds::zero() ? SteadyClock::time_point::max()
                                                                : SteadyClock::now() + timeout;
  while (context_ptr->is_valid() && !cancelled_.load()) {
    if (execute_next(wake)) {
      return;
    }
    const uint64_t seen = wake.generation();
    const auto next_deadline = collect_ready();
    if (execute_next(wake)) {
      return;
    }
    const auto now = SteadyClock::now();
    if (now >= limit) {
      return;
    }
    // The wait is bounded by the collected deadline, the caller's limit and the one-second
    // recheck.
    wake.wait_until(seen, std::min({next_deadline, limit, now + kIdleRecheck}));
  }
}

// The notify wakes waiting spinners so they see the flag at once. It notifies the context that
// context() resolves at this moment.
void Executor::cancel() {
  cancelled_.store(true);
  context()->wake_signal().notify();
}

}  // namespace rclcpp
