#pragma once

#include <chrono>
#include <cstddef>

#include "rclcpp/executor.hpp"

namespace rclcpp {
namespace executors {

/// Runs the callbacks of its nodes on a pool of threads, the spinning thread among them, as
/// their callback groups allow: callbacks of one mutually exclusive group never overlap,
/// callbacks of different groups (and different members of a reentrant group) may. A thread
/// with no work it may run sleeps until a sample arrives, a timer falls due or a busy group
/// becomes free.
class MultiThreadedExecutor : public Executor {
 public:
  /// `number_of_threads` 0: as many as the machine has cores, at least 2.
  /// `yield_before_execute`: each thread yields before it runs a callback. `timeout`: the
  /// longest a thread waits for work before it looks again (negative: until woken).
  explicit MultiThreadedExecutor(const ExecutorOptions& options = ExecutorOptions(),
                                 size_t number_of_threads = 0, bool yield_before_execute = false,
                                 std::chrono::nanoseconds timeout = std::chrono::nanoseconds(-1));
  ~MultiThreadedExecutor() override;

  /// Runs `get_number_of_threads()` threads, the calling one included, until the context shuts
  /// down or `cancel` is called; each thread ends when its current callback returns, and
  /// `spin` returns after all have ended. An exception leaving a callback stops every thread
  /// the same way and is then rethrown here (the first one, when several threads throw).
  void spin() override;

  size_t get_number_of_threads();

 private:
  size_t number_of_threads_;
  bool yield_before_execute_;
  std::chrono::nanoseconds timeout_;
};

}  // namespace executors
}  // namespace rclcpp
