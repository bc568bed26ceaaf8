/*
 * Options begin with the global default context, which context() replaces, returning the options
 * for chaining.
 */
#include "rclcpp/node_options.hpp"

namespace rclcpp {

NodeOptions::NodeOptions() : context_(contexts::get_global_default_context()) {}

NodeOptions& NodeOptions::context(Context::SharedPtr context) {
  context_ = std::move(context);
  return *this;
}

}  // namespace rclcpp
