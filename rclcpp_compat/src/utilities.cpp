/*
 * Routes the global free functions to a given context, or to the global default context when none
 * is passed. Initialising and shutting down the default context also installs and removes the
 * signal handlers, so these handlers follow only the default context.
 */
#include "rclcpp/utilities.hpp"

#include "rclcpp_compat/arguments.hpp"
#include "signal_handling.hpp"

namespace rclcpp {

namespace {

Context::SharedPtr or_default(Context::SharedPtr context) {
  return context ? context : contexts::get_global_default_context();
}

}  // namespace

void init(int argc, char const* const argv[]) {
  contexts::get_global_default_context()->init(argc, argv);
  rclcpp_compat::install_signal_handlers();
}

bool ok(Context::SharedPtr context) { return or_default(std::move(context))->is_valid(); }

bool shutdown(Context::SharedPtr context, const std::string& reason) {
  auto target = or_default(std::move(context));
  // The context's own result is returned, so a second shutdown still reports false.
  const bool done = target->shutdown(reason);
  // Shutting down any other context leaves the signal handlers in place.
  if (target == contexts::get_global_default_context()) {
    rclcpp_compat::uninstall_signal_handlers();
  }
  return done;
}

std::vector<std::string> remove_ros_arguments(int argc, char const* const argv[]) {
  return rclcpp_compat::Arguments::parse(argc, argv).non_ros_arguments();
}

}  // namespace rclcpp
