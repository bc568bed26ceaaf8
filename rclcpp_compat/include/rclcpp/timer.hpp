#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "rclcpp/clock.hpp"
#include "rclcpp/context.hpp"

namespace rclcpp {

/// A periodic timer on the steady clock. It first becomes ready one period after creation; the
/// executor that spins its node runs the callback on its own thread. Destroying the timer (its
/// last shared_ptr) cancels it.
class TimerBase {
 public:
  using SharedPtr = std::shared_ptr<TimerBase>;

  /// Throws std::invalid_argument for a negative period.
  TimerBase(Clock::SharedPtr clock, std::chrono::nanoseconds period, Context::SharedPtr context);
  virtual ~TimerBase();
  TimerBase(const TimerBase&) = delete;
  TimerBase& operator=(const TimerBase&) = delete;

  void cancel();
  bool is_canceled() const;
  /// Re-arms the timer: next fire one period from now.
  void reset();
  /// Runs the user callback once; the executor calls it after `call()`.
  virtual void execute_callback() = 0;
  /// Claims the current expiry: moves the next fire time one period on (skipping periods already
  /// missed). False when cancelled or not yet due.
  bool call();
  bool is_ready() const;
  /// Time left until the next fire (negative when overdue); max when cancelled.
  std::chrono::nanoseconds time_until_trigger() const;
  bool is_steady() const { return true; }
  Clock::SharedPtr get_clock() const { return clock_; }

 private:
  using SteadyTime = std::chrono::steady_clock::time_point;

  Clock::SharedPtr clock_;
  std::chrono::nanoseconds period_;
  Context::SharedPtr context_;
  mutable std::mutex mutex_;
  SteadyTime next_call_;
  bool canceled_ = false;
};

/// A timer whose callback takes no argument or the timer itself.
template <typename FunctorT>
class GenericTimer : public TimerBase {
 public:
  GenericTimer(Clock::SharedPtr clock, std::chrono::nanoseconds period, FunctorT&& callback,
               Context::SharedPtr context)
      : TimerBase(std::move(clock), period, std::move(context)),
        callback_(std::forward<FunctorT>(callback)) {}

  void execute_callback() override {
    if constexpr (std::is_invocable_v<FunctorT&, TimerBase&>) {
      callback_(*this);
    } else {
      callback_();
    }
  }

 private:
  FunctorT callback_;
};

template <typename FunctorT>
class WallTimer : public GenericTimer<FunctorT> {
 public:
  using SharedPtr = std::shared_ptr<WallTimer>;

  WallTimer(std::chrono::nanoseconds period, FunctorT&& callback, Context::SharedPtr context)
      : GenericTimer<FunctorT>(std::make_shared<Clock>(RCL_STEADY_TIME), period,
                               std::forward<FunctorT>(callback), std::move(context)) {}
};

}  // namespace rclcpp
