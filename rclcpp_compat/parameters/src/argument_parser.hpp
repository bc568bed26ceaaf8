#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rclcpp_compat/arguments.hpp"

namespace rclcpp_compat {

/// The left sides of the remap rules that rename the node and move it to another namespace.
constexpr const char* kNodeNameRule = "__node";
constexpr const char* kNamespaceRule = "__ns";

/// Walks an argument vector once and fills an Arguments; see Arguments for the syntax.
/// Throws rclcpp::exceptions::RCLInvalidROSArgsError on the first bad ROS argument.
class ArgumentParser {
 public:
  explicit ArgumentParser(const std::vector<std::string>& args) : args_(args) {}

  Arguments parse();

 private:
  /// Handles the ROS argument at `index_`, with its value when the flag takes one.
  void parse_ros_argument();
  const std::string& take_value(const std::string& flag);
  void add_parameter_rule(const std::string& rule);
  void add_remap_rule(const std::string& rule);

  const std::vector<std::string>& args_;
  std::size_t index_ = 0;
  Arguments result_;
  std::vector<std::string> unknown_ros_args_;
};

}  // namespace rclcpp_compat
