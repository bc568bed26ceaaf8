/*
 * Implements ParameterValue, which holds one scalar or array value of a parameter type, plus text
 * forms for values and type names. Constructors convert int, float and const char* input to the
 * stored int64_t, double and std::string forms, so each type has one stored representation.
 * to_string picks a format per type, and arrays are rendered by array_to_string.
 */
#include "rclcpp/parameter_value.hpp"

#include <ios>
#include <sstream>

namespace rclcpp {
namespace {

template <typename T>
std::string array_to_string(const std::vector<T>& values, std::ios::fmtflags flags = {}) {
  std::ostringstream out;
  // Non-base flags are set directly. Base bits go through the basefield mask, so they replace the
  // stream's default decimal base rather than being added to it.
  out.setf(flags & ~std::ios::basefield);
  if ((flags & std::ios::basefield) != 0) {
    out.setf(flags & std::ios::basefield, std::ios::basefield);  // one base bit only
  }
  out << "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      out << ", ";
    }
    if constexpr (std::is_same_v<T, uint8_t>) {
      out << static_cast<int>(values[i]);  // a number, not a character
    } else {
      out << values[i];
    }
  }
  out << "]";
  return out.str();
}

template <typename From>
std::vector<int64_t> widen_integers(const std::vector<From>& values) {
  // Each int is widened to int64_t, which holds every int value.
  return std::vector<int64_t>(values.begin(), values.end());
}

}  // namespace

// Gives the names used in type-mismatch messages; a value outside the enumerators falls through to
// "unknown type".
std::string to_string(ParameterType type) {
  switch (type) {
    case PARAMETER_NOT_SET:
      return "not set";
    case PARAMETER_BOOL:
      return "bool";
    case PARAMETER_INTEGER:
      return "integer";
    case PARAMETER_DOUBLE:
      return "double";
    case PARAMETER_STRING:
      return "string";
    case PARAMETER_BYTE_ARRAY:
      return "byte_array";
    case PARAMETER_BOOL_ARRAY:
      return "bool_array";
    case PARAMETER_INTEGER_ARRAY:
      return "integer_array";
    case PARAMETER_DOUBLE_ARRAY:
      return "double_array";
    case PARAMETER_STRING_ARRAY:
      return "string_array";
  }
  return "unknown type";
}

std::ostream& operator<<(std::ostream& os, ParameterType type) { return os << to_string(type); }

// For example, this gives "expected [integer] got [string]".
ParameterTypeException::ParameterTypeException(ParameterType expected, ParameterType actual)
    : std::runtime_error("expected [" + to_string(expected) + "] got [" + to_string(actual) + "]") {
}

ParameterValue::ParameterValue() = default;
ParameterValue::ParameterValue(bool bool_value) : value_(bool_value) {}
// The int and float overloads let plain literals such as 5 or 1.5f pick a single constructor,
// storing them as int64_t or double.
ParameterValue::ParameterValue(int int_value) : value_(static_cast<int64_t>(int_value)) {}
ParameterValue::ParameterValue(int64_t int_value) : value_(int_value) {}
ParameterValue::ParameterValue(float double_value) : value_(static_cast<double>(double_value)) {}
ParameterValue::ParameterValue(double double_value) : value_(double_value) {}
ParameterValue::ParameterValue(const std::string& string_value) : value_(string_value) {}
// Without this overload a string literal would convert to bool, because the pointer-to-bool
// conversion is preferred over building a std::string.
ParameterValue::ParameterValue(const char* string_value) : value_(std::string(string_value)) {}
ParameterValue::ParameterValue(const std::vector<uint8_t>& byte_array_value)
    : value_(byte_array_value) {}
ParameterValue::ParameterValue(const std::vector<bool>& bool_array_value)
    : value_(bool_array_value) {}
ParameterValue::ParameterValue(const std::vector<int>& int_array_value)
    : value_(widen_integers(int_array_value)) {}
ParameterValue::ParameterValue(const std::vector<int64_t>& int_array_value)
    : value_(int_array_value) {}
ParameterValue::ParameterValue(const std::vector<float>& double_array_value)
    : value_(std::vector<double>(double_array_value.begin(), double_array_value.end())) {}
ParameterValue::ParameterValue(const std::vector<double>& double_array_value)
    : value_(double_array_value) {}
ParameterValue::ParameterValue(const std::vector<std::string>& string_array_value)
    : value_(string_array_value) {}

std::string to_string(const ParameterValue& value) {
  switch (value.get_type()) {
    case PARAMETER_NOT_SET:
      return "not set";
    case PARAMETER_BOOL:
      return value.get<bool>() ? "true" : "false";
    case PARAMETER_INTEGER:
      return std::to_string(value.get<int64_t>());
    case PARAMETER_DOUBLE:
      // std::to_string prints six fixed decimals, so 0.5 becomes "0.500000", while a double array
      // prints [0.5] through the stream's default format.
      return std::to_string(value.get<double>());
    case PARAMETER_STRING:
      return value.get<std::string>();
    case PARAMETER_BYTE_ARRAY:
      // Bytes print in hex with a 0x prefix: {1, 255} gives "[0x1, 0xff]".
      return array_to_string(value.get<std::vector<uint8_t>>(), std::ios::hex | std::ios::showbase);
    case PARAMETER_BOOL_ARRAY:
      // Bool arrays print as words, for example "[true, false]".
      return array_to_string(value.get<std::vector<bool>>(), std::ios::boolalpha);
    case PARAMETER_INTEGER_ARRAY:
      return array_to_string(value.get<std::vector<int64_t>>());
    case PARAMETER_DOUBLE_ARRAY:
      return array_to_string(value.get<std::vector<double>>());
    case PARAMETER_STRING_ARRAY:
      // Strings are written unquoted: {"a", "b"} gives "[a, b]".
      return array_to_string(value.get<std::vector<std::string>>());
  }
  return "unknown type";
}

}  // namespace rclcpp
