/*
 * Turns YAML nodes, from params files or command-line text, into ParameterValues. Scalars are
 * typed by trying, in order, string tags, boolean words, integers and doubles, falling back to
 * text. Sequences become typed arrays whose elements must all resolve to one type. Maps, nulls and
 * empty sequences are rejected with RCLInvalidROSArgsError messages that begin with the caller's
 * what.
 */
#include "yaml_value.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "rclcpp/exceptions.hpp"

namespace rclcpp_compat {
namespace {

using rclcpp::ParameterType;
using rclcpp::ParameterValue;
using rclcpp::exceptions::RCLInvalidROSArgsError;

// Matching is exact, so only these spellings count and "tRue" stays a string.
constexpr std::array<const char*, 11> kTrueWords = {"y",    "Y",    "yes", "Yes", "YES", "true",
                                                    "True", "TRUE", "on",  "On",  "ON"};
constexpr std::array<const char*, 11> kFalseWords = {"n",     "N",     "no",  "No",  "NO", "false",
                                                     "False", "FALSE", "off", "Off", "OFF"};

bool is_one_of(const std::string& text, const std::array<const char*, 11>& words) {
  for (const char* word : words) {
    if (text == word) {
      return true;
    }
  }
  return false;
}

std::optional<int64_t> to_integer(const std::string& text) {
  if (text.empty()) {
    return std::nullopt;
  }
  // errno is cleared first because strtoll sets it only on failure. Base 0 follows C prefixes:
  // "0x1A" gives 26 and "017" gives octal 15. Overflow sets errno, so "99999999999999999999" is no
  // integer and falls through to to_double.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  // Trailing text rejects the whole scalar: "1e3" stops at 'e', so it is left for to_double, which
  // reads 1000.0.
  if (errno != 0 || end == text.c_str() || *end != '\0') {
    return std::nullopt;
  }
  return static_cast<int64_t>(value);
}

std::optional<double> to_double(const std::string& text) {
  // YAML spells these special values with a leading dot, which strtod does not accept, so they are
  // matched by name first.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    return std::numeric_limits<double>::quiet_NaN();
  }
  for (const char* sign : {"", "+", "-"}) {
    for (const char* inf : {".inf", ".Inf", ".INF"}) {
      if (text == std::string(sign) + inf) {
        const double infinity = std::numeric_limits<double>::infinity();
        return *sign == '-' ? -infinity : infinity;
      }
    }
  }
  if (text.empty()) {
    return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0') {
    return std::nullopt;
  }
  return value;
}

ParameterValue scalar_to_value(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  // yaml-cpp tags quoted scalars "!" and plain ones "?"; an explicit !!str keeps text as text.
  const std::string& tag = node.Tag();
  if (tag == "!" || tag == "tag:yaml.org,2002:str" || tag == "!!str") {
    return ParameterValue(text);
  }
  // Booleans are tried before numbers, and integers before doubles, so "yes" is true, "10" is
  // integer 10 and "10.0" is a double.
  if (is_one_of(text, kTrueWords)) {
    return ParameterValue(true);
  }
  if (is_one_of(text, kFalseWords)) {
    return ParameterValue(false);
  }
  if (auto integer = to_integer(text)) {
    return ParameterValue(*integer);
  }
  if (auto real = to_double(text)) {
    return ParameterValue(*real);
  }
  return ParameterValue(text);
}

template <typename T>
std::vector<T> collect(const std::vector<ParameterValue>& elements) {
  std::vector<T> values;
  values.reserve(elements.size());
  // The caller has already checked that every element holds T, so get<T> matches each element.
  for (const auto& element : elements) {
    values.push_back(element.get<T>());
  }
  return values;
}

ParameterValue sequence_to_value(const YAML::Node& node, const std::string& what) {
  // With no elements there is no type to choose for the array, so [] is refused.
  if (node.size() == 0) {
    throw RCLInvalidROSArgsError(what + ": an empty array has no element type");
  }
  std::vector<ParameterValue> elements;
  for (const auto& item : node) {
    if (!item.IsScalar()) {
      throw RCLInvalidROSArgsError(what + ": array elements must be plain values");
    }
    elements.push_back(scalar_to_value(item));
    // Each element is compared with the first, so [1, 2.5] fails, naming integer and double;
    // integers are never widened to double.
    if (elements.back().get_type() != elements.front().get_type()) {
      throw RCLInvalidROSArgsError(what + ": array elements must all have one type, found [" +
                                   rclcpp::to_string(elements.front().get_type()) + "] and [" +
                                   rclcpp::to_string(elements.back().get_type()) + "]");
    }
  }
  switch (elements.front().get_type()) {
    case ParameterType::PARAMETER_BOOL:
      return ParameterValue(collect<bool>(elements));
    case ParameterType::PARAMETER_INTEGER:
      return ParameterValue(collect<int64_t>(elements));
    case ParameterType::PARAMETER_DOUBLE:
      return ParameterValue(collect<double>(elements));
    // Only strings reach this case, since scalar_to_value yields no other type.
    default:
      return ParameterValue(collect<std::string>(elements));
  }
}

}  // namespace

ParameterValue yaml_to_parameter_value(const YAML::Node& node, const std::string& what) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return scalar_to_value(node);
    case YAML::NodeType::Sequence:
      return sequence_to_value(node, what);
    case YAML::NodeType::Map:
      throw RCLInvalidROSArgsError(what + ": a map is not a parameter value");
    default:
      // yaml-cpp reads ~, null and nothing alike; quoting keeps the first two as text.
      throw RCLInvalidROSArgsError(what + ": no value given (quote '~' or 'null' to pass text)");
  }
}

// Command-line text goes through the same YAML rules as file values, so "[1, 2]" gives an integer
// array and "'5'" gives the string "5".
ParameterValue parse_parameter_value(const std::string& text, const std::string& what) {
  YAML::Node node;
  try {
    node = YAML::Load(text);
  } catch (const YAML::Exception& e) {
    throw RCLInvalidROSArgsError(what + ": value '" + text + "' is not valid YAML: " + e.what());
  }
  return yaml_to_parameter_value(node, what);
}

}  // namespace rclcpp_compat
