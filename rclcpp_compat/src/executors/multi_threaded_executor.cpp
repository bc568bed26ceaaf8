/*
 * Runs the shared executor loop on several threads, the calling thread included, and reports the
 * first failure to the caller.
 */
#include "rclcpp/executors/multi_threaded_executor.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace rclcpp {
namespace executors {

// A thread count of 0 means hardware concurrency with a floor of two, which also covers
// hardware_concurrency reporting 0.
MultiThreadedExecutor::MultiThreadedExecutor(const ExecutorOptions& options,
                                             size_t number_of_threads, bool yield_before_execute,
                                             std::chrono::nanoseconds timeout)
    : Executor(options),
      number_of_threads_(number_of_threads != 0
                             ? number_of_threads
                             : std::max<size_t>(2, std::thread::hardware_concurrency())),
      yield_before_execute_(yield_before_execute),
      timeout_(timeout) {}

MultiThreadedExecutor::~MultiThreadedExecutor() = default;

// Only number_of_threads_ - 1 extra threads start, because the caller serves too. A failing worker
// records only the first exception and cancels the rest; after all threads join, that exception is
// rethrown on the caller. If starting a thread throws, the running threads are cancelled and
// joined before rethrowing, since destroying a joinable std::thread calls std::terminate.
void MultiThreadedExecutor::spin() {
  SpinningScope scope(*this);
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto serve = [&] {
    try {
      serve_until_cancelled(timeout_, yield_before_execute_);
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure) {
          failure = std::current_exception();
        }
      }
      cancel();
    }
  };
  std::vector<std::thread> threads;
  auto join_all = [&] {
    for (auto& thread : threads) {
      thread.join();
    }
  };
  try {
    for (size_t i = 1; i < number_of_threads_; ++i) {
      threads.emplace_back(serve);
    }
  } catch (...) {
    cancel();
    join_all();
    throw;
  }
  serve();
  join_all();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

size_t MultiThreadedExecutor::get_number_of_threads() { return number_of_threads_; }

}  // namespace executors
}  // namespace rclcpp
