/*
 * Tracks when a periodic timer is next due on the steady clock and whether it is canceled, all
 * under one mutex. call() is the firing check: it reports whether the timer is due and, if so,
 * moves the due time forward. is_ready() and time_until_trigger() only read that schedule, and
 * cancel() and reset() switch the timer off or on again.
 */
#include "rclcpp/timer.hpp"

#include <stdexcept>

namespace rclcpp {

TimerBase::TimerBase(Clock::SharedPtr clock, std::chrono::nanoseconds period,
                     Context::SharedPtr context)
    : clock_(std::move(clock)), period_(period), context_(std::move(context)) {
  if (period_ < std::chrono::nanoseconds::zero()) {
    // A zero period is allowed and makes the timer due at every check.
    throw std::invalid_argument("timer period must not be negative");
  }
  // The first firing comes one full period after construction, not at once.
  next_call_ = std::chrono::steady_clock::now() + period_;
}

// Destruction cancels, so is_canceled() and the canceled paths see the timer as off.
TimerBase::~TimerBase() { cancel(); }

void TimerBase::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  canceled_ = true;
}

bool TimerBase::is_canceled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return canceled_;
}

// Re-enables a canceled timer and restarts a full period from now, dropping any overdue firing.
void TimerBase::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  canceled_ = false;
  next_call_ = std::chrono::steady_clock::now() + period_;
}

bool TimerBase::call() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (canceled_ || now < next_call_) {
    return false;
  }
  // With a zero period, setting the due time to now keeps every later check due.
  if (period_ == std::chrono::nanoseconds::zero()) {
    next_call_ = now;
    return true;
  }
  // Periods missed while the executor was busy are skipped, not run in a burst.
  next_call_ += period_;
  if (next_call_ <= now) {
    // Skips every missed slot in one step: with period 100 ms, due at 1000 and now 1350, the due
    // time becomes 1100; missed = 250/100 + 1 = 3, so the next due time is 1400.
    const auto missed = (now - next_call_) / period_ + 1;
    next_call_ += missed * period_;
  }
  return true;
}

bool TimerBase::is_ready() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !canceled_ && std::chrono::steady_clock::now() >= next_call_;
}

std::chrono::nanoseconds TimerBase::time_until_trigger() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (canceled_) {
    // A canceled timer reports the largest wait so a caller waiting on it never wakes for it.
    return std::chrono::nanoseconds::max();
  }
  // Becomes negative once the due time has passed.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(next_call_ -
                                                              std::chrono::steady_clock::now());
}

}  // namespace rclcpp
