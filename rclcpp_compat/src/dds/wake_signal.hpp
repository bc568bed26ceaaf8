#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace rclcpp_compat {

/// Wakes the executor: DDS listener threads, signal shutdown and entity changes notify, the
/// spinning thread waits. A generation counter makes a notification between the executor's
/// last look at its entities and its wait impossible to miss.
class WakeSignal {
 public:
  void notify() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++generation_;
    }
    condition_.notify_all();
  }

  uint64_t generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
  }

  /// Returns when the generation differs from `seen` or at `deadline`.
  void wait_until(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait_until(lock, deadline, [&] { return generation_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  uint64_t generation_ = 0;
};

}  // namespace rclcpp_compat
