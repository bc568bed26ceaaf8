/*
 * Checks rclcpp::ParameterValue and rclcpp::Parameter: which ParameterType each C++ constructor
 * argument maps to, the type names and text produced by to_string, the typed get and as_
 * accessors, equality, and stream output. Narrower C++ types are widened, so int becomes integer
 * and float becomes double, and a vector<int> reads back as vector<int64_t>. Reading a value as
 * any type other than the stored one throws ParameterTypeException.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "rclcpp/parameter.hpp"
#include "rclcpp/parameter_value.hpp"

namespace {

using rclcpp::Parameter;
using rclcpp::ParameterType;
using rclcpp::ParameterValue;

struct TypeCase {
  const char* label;
  ParameterValue value;
  ParameterType type;
  const char* type_name;
  const char* text;
};

TEST(ParameterValue, constructed_value_has_the_rclcpp_type_name_and_text) {
  // Note the print formats in the table: scalar doubles print with six decimals (1.5f gives
  // 1.500000), array doubles print in short form (0.5, 2), and bytes print in hex (255 gives
  // 0xff).
  const std::vector<TypeCase> cases = {
      {"not set", ParameterValue(), rclcpp::PARAMETER_NOT_SET, "not set", "not set"},
      {"bool", ParameterValue(true), rclcpp::PARAMETER_BOOL, "bool", "true"},
      {"int", ParameterValue(42), rclcpp::PARAMETER_INTEGER, "integer", "42"},
      {"int64", ParameterValue(int64_t{-7}), rclcpp::PARAMETER_INTEGER, "integer", "-7"},
      {"float", ParameterValue(1.5f), rclcpp::PARAMETER_DOUBLE, "double", "1.500000"},
      {"double", ParameterValue(2.25), rclcpp::PARAMETER_DOUBLE, "double", "2.250000"},
      {"char*", ParameterValue("kestin"), rclcpp::PARAMETER_STRING, "string", "kestin"},
      {"string", ParameterValue(std::string("x")), rclcpp::PARAMETER_STRING, "string", "x"},
      {"bytes", ParameterValue(std::vector<uint8_t>{1, 255}), rclcpp::PARAMETER_BYTE_ARRAY,
       "byte_array", "[0x1, 0xff]"},
      {"bools", ParameterValue(std::vector<bool>{true, false}), rclcpp::PARAMETER_BOOL_ARRAY,
       "bool_array", "[true, false]"},
      {"ints", ParameterValue(std::vector<int>{1, 2}), rclcpp::PARAMETER_INTEGER_ARRAY,
       "integer_array", "[1, 2]"},
      {"int64s", ParameterValue(std::vector<int64_t>{3}), rclcpp::PARAMETER_INTEGER_ARRAY,
       "integer_array", "[3]"},
      {"floats", ParameterValue(std::vector<float>{0.5f}), rclcpp::PARAMETER_DOUBLE_ARRAY,
       "double_array", "[0.5]"},
      {"doubles", ParameterValue(std::vector<double>{1.5, 2}), rclcpp::PARAMETER_DOUBLE_ARRAY,
       "double_array", "[1.5, 2]"},
      {"strings", ParameterValue(std::vector<std::string>{"a", "b"}),
       rclcpp::PARAMETER_STRING_ARRAY, "string_array", "[a, b]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.value.get_type(), c.type);
    EXPECT_EQ(rclcpp::to_string(c.value.get_type()), c.type_name);
    EXPECT_EQ(rclcpp::to_string(c.value), c.text);
    // A Parameter wrapping the value reports the same type name.
    EXPECT_EQ(Parameter("p", c.value).get_type_name(), c.type_name);
  }
}

TEST(ParameterValue, get_returns_the_value_as_the_cpp_type_asked_for) {
  EXPECT_TRUE(ParameterValue(true).get<bool>());
  EXPECT_EQ(ParameterValue(3600).get<int>(), 3600);
  // 1<<40 does not fit in 32 bits, which shows that integers are stored as int64.
  EXPECT_EQ(ParameterValue(int64_t{1} << 40).get<int64_t>(), int64_t{1} << 40);
  EXPECT_DOUBLE_EQ(ParameterValue(0.25).get<double>(), 0.25);
  EXPECT_EQ(ParameterValue("Info").get<std::string>(), "Info");
  EXPECT_EQ(ParameterValue(std::vector<int>{4, 5}).get<std::vector<int64_t>>(),
            (std::vector<int64_t>{4, 5}));
  // get can also be asked for a type by ParameterType instead of by a C++ type.
  EXPECT_EQ(ParameterValue(7).get<rclcpp::PARAMETER_INTEGER>(), 7);
}

TEST(ParameterValue, get_of_another_type_throws_naming_both_types) {
  try {
    ParameterValue("text").get<int64_t>();
    FAIL() << "no exception";
  } catch (const rclcpp::ParameterTypeException& e) {
    // The message names the requested type first and the stored type second.
    EXPECT_STREQ(e.what(), "expected [integer] got [string]");
  }
  EXPECT_THROW(ParameterValue().get<bool>(), rclcpp::ParameterTypeException);
  // An integer is not converted to double on get.
  EXPECT_THROW(ParameterValue(1).get<double>(), rclcpp::ParameterTypeException);
}

TEST(ParameterValue, values_compare_by_type_and_content) {
  EXPECT_EQ(ParameterValue(1), ParameterValue(int64_t{1}));
  // Equal numbers of different types compare unequal, while two unset values compare equal.
  EXPECT_NE(ParameterValue(1), ParameterValue(1.0));
  EXPECT_NE(ParameterValue("1"), ParameterValue(1));
  EXPECT_EQ(ParameterValue(), ParameterValue());
}

TEST(Parameter, accessors_return_the_value_of_the_matching_type) {
  const Parameter expire("persistence_expire_secs", 3600);
  EXPECT_EQ(expire.get_name(), "persistence_expire_secs");
  EXPECT_EQ(expire.as_int(), 3600);
  EXPECT_EQ(expire.get_parameter_value(), ParameterValue(3600));
  EXPECT_EQ(expire.value_to_string(), "3600");
  EXPECT_EQ(Parameter("action_type", "kestin").as_string(), "kestin");
  EXPECT_TRUE(Parameter("flag", true).as_bool());
  EXPECT_DOUBLE_EQ(Parameter("rate", 2.5).as_double(), 2.5);
  EXPECT_EQ(Parameter("names", std::vector<std::string>{"a"}).as_string_array(),
            std::vector<std::string>{"a"});
  EXPECT_EQ(Parameter("ids", std::vector<int64_t>{9}).as_integer_array(), std::vector<int64_t>{9});
  EXPECT_EQ(Parameter("ks", std::vector<double>{0.5}).as_double_array(), std::vector<double>{0.5});
  EXPECT_EQ(Parameter("bs", std::vector<bool>{false}).as_bool_array(), std::vector<bool>{false});
  EXPECT_EQ(Parameter("raw", std::vector<uint8_t>{7}).as_byte_array(), std::vector<uint8_t>{7});
}

TEST(Parameter, accessor_of_another_type_throws) {
  EXPECT_THROW(Parameter("n", 5).as_string(), rclcpp::ParameterTypeException);
  EXPECT_THROW(Parameter("s", "5").as_int(), rclcpp::ParameterTypeException);
  // A Parameter built from a name alone holds an unset value, so every typed accessor throws.
  EXPECT_THROW(Parameter("unset").as_bool(), rclcpp::ParameterTypeException);
  EXPECT_EQ(Parameter("unset").get_type(), rclcpp::PARAMETER_NOT_SET);
}

TEST(Parameter, prints_as_a_json_dict_entry) {
  std::ostringstream out;
  out << Parameter("log_level", "Info");
  // The output is a one-entry JSON object keyed by the parameter name, holding its type name and
  // its value.
  EXPECT_EQ(out.str(), "{\"log_level\": {\"type\": \"string\", \"value\": \"Info\"}}");
}

}  // namespace
