/*
 * Holds the values a node has declared, seeded with the overrides given on construction. An
 * override takes effect only when its name is declared. get_parameter and has_parameter see
 * declared names alone, so overrides that are never declared stay hidden.
 */
#include "rclcpp_compat/node_parameters.hpp"

#include <utility>

namespace rclcpp_compat {

using rclcpp::exceptions::InvalidParametersException;
using rclcpp::exceptions::InvalidParameterTypeException;
using rclcpp::exceptions::ParameterAlreadyDeclaredException;
using rclcpp::exceptions::ParameterNotDeclaredException;

NodeParameters::NodeParameters(std::map<std::string, rclcpp::ParameterValue> overrides)
    : overrides_(std::move(overrides)) {}

const rclcpp::ParameterValue& NodeParameters::declare_parameter(
    const std::string& name, const rclcpp::ParameterValue& default_value) {
  if (name.empty()) {
    throw InvalidParametersException("parameter name must not be empty");
  }
  // Declaring a name twice throws, even when the value would be the same.
  if (declared_.count(name) != 0) {
    throw ParameterAlreadyDeclaredException("parameter '" + name + "' has already been declared");
  }
  // An override of the default's type replaces the default: default 5 with override 8 stores 8,
  // while override "fast" throws a type error.
  const auto override_it = overrides_.find(name);
  if (override_it == overrides_.end()) {
    return declared_.emplace(name, default_value).first->second;
  }
  const rclcpp::ParameterValue& value = override_it->second;
  // A default that is not set leaves the type open, as with rclcpp's dynamic typing.
  if (default_value.get_type() != rclcpp::PARAMETER_NOT_SET &&
      value.get_type() != default_value.get_type()) {
    throw InvalidParameterTypeException(
        name, rclcpp::ParameterTypeException(default_value.get_type(), value.get_type()).what());
  }
  return declared_.emplace(name, value).first->second;
}

rclcpp::Parameter NodeParameters::get_parameter(const std::string& name) const {
  const auto it = declared_.find(name);
  if (it == declared_.end()) {
    throw ParameterNotDeclaredException("parameter '" + name + "' has not been declared");
  }
  // Returns a new Parameter pairing the name with the stored value.
  return rclcpp::Parameter(name, it->second);
}

// Overrides that were never declared do not count.
bool NodeParameters::has_parameter(const std::string& name) const {
  return declared_.count(name) != 0;
}

}  // namespace rclcpp_compat
