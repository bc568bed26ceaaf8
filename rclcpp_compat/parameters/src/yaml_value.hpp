#pragma once

#include <yaml-cpp/yaml.h>

#include <string>

#include "rclcpp/parameter_value.hpp"

namespace rclcpp_compat {

/// A YAML scalar or sequence typed as ROS 2 types it: quoted text is a string; plain text is a
/// bool (true/True/TRUE/yes/on/y..., false/no/off/n...), else an integer (C syntax: 5, -3,
/// 0x1f), else a double (1.5, 1e3, .inf, .nan), else a string. A sequence is an array of one
/// element type. `what` names the value in errors. Throws RCLInvalidROSArgsError for maps, null,
/// empty or mixed sequences and nested sequences.
rclcpp::ParameterValue yaml_to_parameter_value(const YAML::Node& node, const std::string& what);

/// The text of a -p value parsed as YAML, then typed as above.
rclcpp::ParameterValue parse_parameter_value(const std::string& text, const std::string& what);

}  // namespace rclcpp_compat
