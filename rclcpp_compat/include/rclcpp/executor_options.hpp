#pragma once

#include "rclcpp/context.hpp"

namespace rclcpp {

/// How an executor is set up.
struct ExecutorOptions {
  /// The context whose shutdown ends `spin`. Null (the default): the context of the first node
  /// added, or the global default context while there is none.
  Context::SharedPtr context;
};

}  // namespace rclcpp
