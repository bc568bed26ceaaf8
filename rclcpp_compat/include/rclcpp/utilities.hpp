#pragma once

#include <string>
#include <vector>

#include "rclcpp/context.hpp"

namespace rclcpp {

/// Initialises the global default context from the command line and installs the SIGINT and
/// SIGTERM handlers, which shut the context down and so make `spin` return.
void init(int argc, char const* const argv[]);

/// True while the context (the global default one when null) is initialised and not shut down.
bool ok(Context::SharedPtr context = nullptr);

/// Shuts the context (the global default one when null) down; idempotent. Returns whether this
/// call did it.
bool shutdown(Context::SharedPtr context = nullptr,
              const std::string& reason = "user called rclcpp::shutdown()");

/// The command line without the ROS arguments (`--ros-args` ... `--`), program name first.
std::vector<std::string> remove_ros_arguments(int argc, char const* const argv[]);

}  // namespace rclcpp
