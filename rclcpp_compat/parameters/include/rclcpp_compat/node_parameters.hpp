#pragma once

#include <map>
#include <string>

#include "rclcpp/exceptions.hpp"
#include "rclcpp/parameter.hpp"
#include "rclcpp/parameter_value.hpp"

namespace rclcpp_compat {

/// A node's declared parameters, seeded with the overrides the command line gave for that node.
/// Not thread-safe: the node declares and reads its parameters from one thread at a time.
class NodeParameters {
 public:
  explicit NodeParameters(std::map<std::string, rclcpp::ParameterValue> overrides);

  /// Declares `name` with the override when one exists, else the default, and returns the value
  /// now held (valid until the object is destroyed). Throws ParameterAlreadyDeclaredException
  /// when `name` is declared already, InvalidParameterTypeException when the override's type
  /// differs from the default's ("parameter 'x' has invalid type: expected [integer] got
  /// [string]"), InvalidParametersException for an empty name.
  const rclcpp::ParameterValue& declare_parameter(const std::string& name,
                                                  const rclcpp::ParameterValue& default_value);

  /// Throws ParameterNotDeclaredException.
  rclcpp::Parameter get_parameter(const std::string& name) const;

  bool has_parameter(const std::string& name) const;

  /// The overrides this node was given, declared or not.
  const std::map<std::string, rclcpp::ParameterValue>& overrides() const { return overrides_; }

 private:
  std::map<std::string, rclcpp::ParameterValue> overrides_;
  std::map<std::string, rclcpp::ParameterValue> declared_;
};

}  // namespace rclcpp_compat
