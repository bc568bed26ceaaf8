/*
 * Serves all work on the calling thread. spin holds the spinning guard and runs
 * serve_until_cancelled with its default arguments until cancel or until the context is no longer
 * valid.
 */
#include "rclcpp/executors/single_threaded_executor.hpp"

namespace rclcpp {
namespace executors {

SingleThreadedExecutor::SingleThreadedExecutor(const ExecutorOptions& options)
    : Executor(options) {}

SingleThreadedExecutor::~SingleThreadedExecutor() = default;

void SingleThreadedExecutor::spin() {
  SpinningScope scope(*this);
  serve_until_cancelled();
}

}  // namespace executors
}  // namespace rclcpp
