/*
 * Defines Parameter, a name paired with a ParameterValue, along with its typed accessors and a
 * JSON-like text form. Each as_* accessor forwards to get_value with the matching type tag, and
 * the stream operator builds on _to_json_dict_entry.
 */
#include "rclcpp/parameter.hpp"

namespace rclcpp {

Parameter::Parameter() = default;

Parameter::Parameter(const std::string& name) : name_(name) {}

Parameter::Parameter(const std::string& name, const ParameterValue& value)
    : name_(name), value_(value) {}

// Parameters are equal only when both name and value are equal.
bool Parameter::operator==(const Parameter& rhs) const {
  return name_ == rhs.name_ && value_ == rhs.value_;
}

std::string Parameter::get_type_name() const { return to_string(get_type()); }

bool Parameter::as_bool() const { return get_value<PARAMETER_BOOL>(); }

int64_t Parameter::as_int() const { return get_value<PARAMETER_INTEGER>(); }

double Parameter::as_double() const { return get_value<PARAMETER_DOUBLE>(); }

const std::string& Parameter::as_string() const { return get_value<PARAMETER_STRING>(); }

const std::vector<uint8_t>& Parameter::as_byte_array() const {
  return get_value<PARAMETER_BYTE_ARRAY>();
}

const std::vector<bool>& Parameter::as_bool_array() const {
  return get_value<PARAMETER_BOOL_ARRAY>();
}

const std::vector<int64_t>& Parameter::as_integer_array() const {
  return get_value<PARAMETER_INTEGER_ARRAY>();
}

const std::vector<double>& Parameter::as_double_array() const {
  return get_value<PARAMETER_DOUBLE_ARRAY>();
}

const std::vector<std::string>& Parameter::as_string_array() const {
  return get_value<PARAMETER_STRING_ARRAY>();
}

std::string Parameter::value_to_string() const { return to_string(value_); }

// Values are always written as JSON strings: an integer parameter "rate" set to 10 gives "rate":
// {"type": "integer", "value": "10"}.
std::string _to_json_dict_entry(const Parameter& param) {
  return "\"" + param.get_name() + "\": {\"type\": \"" + param.get_type_name() +
         "\", \"value\": \"" + param.value_to_string() + "\"}";
}

std::ostream& operator<<(std::ostream& os, const Parameter& param) {
  // Wraps the entry in braces, so streaming a parameter gives one object with a single key.
  return os << "{" << _to_json_dict_entry(param) << "}";
}

}  // namespace rclcpp
