#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "rclcpp/parameter_value.hpp"

namespace rclcpp {

/// A named parameter value, as a node reports it.
class Parameter {
 public:
  /// A parameter with an empty name and no value.
  Parameter();
  /// A parameter without a value (PARAMETER_NOT_SET).
  explicit Parameter(const std::string& name);
  Parameter(const std::string& name, const ParameterValue& value);
  /// Any type ParameterValue can be built from: Parameter("n", 5), Parameter("s", "text").
  template <typename ValueTypeT>
  Parameter(const std::string& name, ValueTypeT value) : Parameter(name, ParameterValue(value)) {}

  bool operator==(const Parameter& rhs) const;
  bool operator!=(const Parameter& rhs) const { return !(*this == rhs); }

  ParameterType get_type() const { return value_.get_type(); }
  /// The type's name as rclcpp prints it: "integer", "string", "double_array", ...
  std::string get_type_name() const;
  const std::string& get_name() const { return name_; }
  const ParameterValue& get_parameter_value() const { return value_; }

  template <ParameterType ParamT>
  const auto& get_value() const {
    return value_.get<ParamT>();
  }
  template <typename T>
  const auto& get_value() const {
    return value_.get<T>();
  }

  /// Each accessor throws ParameterTypeException when the parameter holds another type.
  bool as_bool() const;
  int64_t as_int() const;
  double as_double() const;
  const std::string& as_string() const;
  const std::vector<uint8_t>& as_byte_array() const;
  const std::vector<bool>& as_bool_array() const;
  const std::vector<int64_t>& as_integer_array() const;
  const std::vector<double>& as_double_array() const;
  const std::vector<std::string>& as_string_array() const;

  /// The value as text (see to_string(ParameterValue)).
  std::string value_to_string() const;

 private:
  std::string name_;
  ParameterValue value_;
};

/// {"name": {"type": "<type>", "value": "<value>"}} as rclcpp writes it.
std::string _to_json_dict_entry(const Parameter& param);

std::ostream& operator<<(std::ostream& os, const Parameter& param);

}  // namespace rclcpp
