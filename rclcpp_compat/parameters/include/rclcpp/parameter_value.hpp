#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace rclcpp {

/// The parameter types of ROS 2, with the numbers of rcl_interfaces/msg/ParameterType.
enum ParameterType : uint8_t {
  PARAMETER_NOT_SET = 0,
  PARAMETER_BOOL = 1,
  PARAMETER_INTEGER = 2,
  PARAMETER_DOUBLE = 3,
  PARAMETER_STRING = 4,
  PARAMETER_BYTE_ARRAY = 5,
  PARAMETER_BOOL_ARRAY = 6,
  PARAMETER_INTEGER_ARRAY = 7,
  PARAMETER_DOUBLE_ARRAY = 8,
  PARAMETER_STRING_ARRAY = 9,
};

/// "not set", "bool", "integer", "double", "string", "byte_array", ... as rclcpp names them.
std::string to_string(ParameterType type);

std::ostream& operator<<(std::ostream& os, ParameterType type);

/// Thrown by ParameterValue::get when the stored type is not the one asked for.
class ParameterTypeException : public std::runtime_error {
 public:
  /// Message: "expected [<expected>] got [<actual>]".
  ParameterTypeException(ParameterType expected, ParameterType actual);
};

/// One parameter value of any ROS 2 parameter type (a tagged union, as in rclcpp).
class ParameterValue {
 public:
  /// A value of type PARAMETER_NOT_SET.
  ParameterValue();
  explicit ParameterValue(bool bool_value);
  explicit ParameterValue(int int_value);
  explicit ParameterValue(int64_t int_value);
  explicit ParameterValue(float double_value);
  explicit ParameterValue(double double_value);
  explicit ParameterValue(const std::string& string_value);
  explicit ParameterValue(const char* string_value);
  explicit ParameterValue(const std::vector<uint8_t>& byte_array_value);
  explicit ParameterValue(const std::vector<bool>& bool_array_value);
  explicit ParameterValue(const std::vector<int>& int_array_value);
  explicit ParameterValue(const std::vector<int64_t>& int_array_value);
  explicit ParameterValue(const std::vector<float>& double_array_value);
  explicit ParameterValue(const std::vector<double>& double_array_value);
  explicit ParameterValue(const std::vector<std::string>& string_array_value);

  ParameterType get_type() const { return static_cast<ParameterType>(value_.index()); }

  bool operator==(const ParameterValue& rhs) const { return value_ == rhs.value_; }
  bool operator!=(const ParameterValue& rhs) const { return !(*this == rhs); }

  /// The value as the given ParameterType; throws ParameterTypeException on another type.
  template <ParameterType type>
  const auto& get() const {
    static_assert(type != PARAMETER_NOT_SET, "a value that is not set has nothing to get");
    if (get_type() != type) {
      throw ParameterTypeException(type, get_type());
    }
    return std::get<static_cast<std::size_t>(type)>(value_);
  }

  /// The value as a C++ type: bool, any other integral type (int64_t), floating point (double),
  /// anything convertible to std::string, or the vector types. Throws ParameterTypeException.
  template <typename T>
  const auto& get() const {
    if constexpr (std::is_same_v<T, bool>) {
      return get<PARAMETER_BOOL>();
    } else if constexpr (std::is_integral_v<T>) {
      return get<PARAMETER_INTEGER>();
    } else if constexpr (std::is_floating_point_v<T>) {
      return get<PARAMETER_DOUBLE>();
    } else if constexpr (std::is_convertible_v<T, std::string>) {
      return get<PARAMETER_STRING>();
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
      return get<PARAMETER_BYTE_ARRAY>();
    } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
      return get<PARAMETER_BOOL_ARRAY>();
    } else if constexpr (std::is_same_v<T, std::vector<int>> ||
                         std::is_same_v<T, std::vector<int64_t>>) {
      return get<PARAMETER_INTEGER_ARRAY>();
    } else if constexpr (std::is_same_v<T, std::vector<float>> ||
                         std::is_same_v<T, std::vector<double>>) {
      return get<PARAMETER_DOUBLE_ARRAY>();
    } else {
      static_assert(std::is_same_v<T, std::vector<std::string>>,
                    "type is not a ROS 2 parameter type");
      return get<PARAMETER_STRING_ARRAY>();
    }
  }

 private:
  // Alternatives in ParameterType order, so index() is the type.
  std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<uint8_t>,
               std::vector<bool>, std::vector<int64_t>, std::vector<double>,
               std::vector<std::string>>
      value_;
};

/// The value as text: "true", "42", "1.5", the string itself, "[1, 2]", "not set".
std::string to_string(const ParameterValue& value);

}  // namespace rclcpp
