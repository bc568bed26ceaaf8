#pragma once

#include <string>
#include <vector>

#include "rclcpp_compat/arguments.hpp"

namespace rclcpp_compat {

/// Reads a ROS 2 params file: node keys (nested keys join with '/' into a namespace path, "/**"
/// for every node) each holding "ros__parameters", a map whose nested maps flatten with '.'.
/// Returns one entry per node key in file order. Throws RCLInvalidROSArgsError, naming the file,
/// when it does not exist, does not parse, has no "ros__parameters" or holds a bad value.
std::vector<ParameterSource> load_params_file(const std::string& path);

}  // namespace rclcpp_compat
