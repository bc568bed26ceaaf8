// tarnwick_pub refuses what it cannot publish with exit status 2 and a line naming the problem,
// before it touches DDS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

// One bad command line and the text its refusal must contain.
struct BadInput {
  const char* name;
  // The test puts the program path in front of these.
  std::vector<std::string> args;  // after the program name
  // Need only appear somewhere in the combined stdout and stderr.
  const char* expected_text;
};

class PubRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(PubRefuses, with_exit_status_2_and_a_line_naming_the_problem) {
  // The program path comes from the TARNWICK_PUB macro.
  std::vector<std::string> argv = {TARNWICK_PUB};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  const auto result = tools_test::run_program(argv);
  // The output is streamed on failure, so the actual message can be compared with the expected
  // text.
  EXPECT_EQ(result.exit_status, 2) << result.output;
  EXPECT_NE(result.output.find(GetParam().expected_text), std::string::npos) << result.output;
}

// 23 bytes, one past the bound of 22 that the string_beyond_its_bound case expects in its message.
const std::string kLong23(23, 'x');

// The cases cover unknown types, JSON that does not match the type (wrong kind, unknown field,
// ranges, array size and bounds, unsupported wstring), --raw-hex digits, and options that conflict
// or are out of range. Numbers are echoed as parsed, so 1e39 appears as 1e+39. A JSON 1 is not
// accepted as a boolean. The offset in "00zz" is 2, counted in hex digits.
INSTANTIATE_TEST_SUITE_P(
    BadInputs, PubRefuses,
    ::testing::Values(
        BadInput{"unknown_package",
                 {"--once", "/t", "nosuch_msgs/msg/Foo", "{}"},
                 "unknown message type 'nosuch_msgs/msg/Foo'"},
        BadInput{"unknown_type_in_known_package",
                 {"--once", "/t", "std_msgs/msg/Nope", "{}"},
                 "unknown message type 'std_msgs/msg/Nope'"},
        BadInput{"type_without_package",
                 {"--once", "/t", "String", "{}"},
                 "unknown message type 'String'"},
        BadInput{"json_that_does_not_parse",
                 {"--once", "/t", "std_msgs/msg/String", "{\"data\":"},
                 "JSON argument does not parse"},
        BadInput{"json_that_is_not_an_object",
                 {"--once", "/t", "std_msgs/msg/String", "[1]"},
                 "the message: expected an object (std_msgs/msg/String), got array"},
        BadInput{"number_for_a_string",
                 {"--once", "/t", "std_msgs/msg/String", "{\"data\":5}"},
                 "field 'data': expected a string, got number 5"},
        BadInput{"unknown_field",
                 {"--once", "/t", "std_msgs/msg/String", "{\"dta\":\"x\"}"},
                 "unknown field 'dta' (std_msgs/msg/String has: data)"},
        BadInput{"unknown_nested_field",
                 {"--once", "/t", "sensor_msgs/msg/Imu", "{\"header\":{\"stampp\":{}}}"},
                 "unknown field 'header.stampp'"},
        BadInput{"uint8_above_255",
                 {"--once", "/t", "test_msgs/msg/BasicTypes", "{\"uint8_value\":256}"},
                 "field 'uint8_value': value 256 is out of range for uint8"},
        BadInput{"negative_uint64",
                 {"--once", "/t", "test_msgs/msg/BasicTypes", "{\"uint64_value\":-1}"},
                 "field 'uint64_value': value -1 is out of range for uint64"},
        BadInput{"int16_below_its_minimum",
                 {"--once", "/t", "test_msgs/msg/BasicTypes", "{\"int16_value\":-32769}"},
                 "out of range for int16"},
        BadInput{"float32_beyond_its_range",
                 {"--once", "/t", "test_msgs/msg/BasicTypes", "{\"float32_value\":1e39}"},
                 "field 'float32_value': value 1e+39 is out of range for float32"},
        BadInput{"fraction_for_an_integer",
                 {"--once", "/t", "test_msgs/msg/BasicTypes", "{\"int32_value\":1.5}"},
                 "field 'int32_value': expected an integer (int32), got number 1.5"},
        BadInput{"number_for_a_bool",
                 {"--once", "/t", "test_msgs/msg/BasicTypes", "{\"bool_value\":1}"},
                 "field 'bool_value': expected a boolean, got number 1"},
        BadInput{"fixed_array_of_the_wrong_size",
                 {"--once", "/t", "sensor_msgs/msg/Imu", "{\"orientation_covariance\":[1]}"},
                 "field 'orientation_covariance': expected exactly 9 elements, got 1"},
        BadInput{"sequence_beyond_its_bound",
                 {"--once", "/t", "test_msgs/msg/BoundedSequences", "{\"int8_values\":[1,2,3,4]}"},
                 "field 'int8_values': 4 elements exceed the bound of 3"},
        BadInput{"string_beyond_its_bound",
                 {"--once", "/t", "test_msgs/msg/Strings",
                  "{\"bounded_string_value\":\"" + kLong23 + "\"}"},
                 "field 'bounded_string_value': string of 23 bytes exceeds the bound of 22"},
        BadInput{"object_for_an_array",
                 {"--once", "/t", "test_msgs/msg/UnboundedSequences", "{\"int32_values\":{}}"},
                 "field 'int32_values': expected an array, got object"},
        BadInput{"wstring_field",
                 {"--once", "/t", "test_msgs/msg/WStrings", "{}"},
                 "field 'wstring_value': wstring fields are not supported"},
        BadInput{"raw_hex_of_odd_length",
                 {"--raw-hex", "abc", "/t", "std_msgs/msg/String"},
                 "--raw-hex needs an even number of hex digits"},
        BadInput{"raw_hex_with_a_non_hex_digit",
                 {"--raw-hex", "00zz", "/t", "std_msgs/msg/String"},
                 "'zz' at offset 2 is not a hex byte"},
        BadInput{"raw_hex_and_json",
                 {"--raw-hex", "00", "/t", "std_msgs/msg/String", "{}"},
                 "expected TOPIC TYPE with --raw-hex"},
        BadInput{"sequence_token_with_raw_hex",
                 {"--sequence-token", "N", "--raw-hex", "00", "/t", "std_msgs/msg/String"},
                 "--sequence-token numbers JSON messages; it excludes --raw-hex"},
        BadInput{"missing_type", {"--once", "/t"}, "expected TOPIC TYPE [JSON]"},
        BadInput{
            "zero_rate", {"--rate", "0", "/t", "std_msgs/msg/String"}, "--rate must be above 0"},
        BadInput{"once_with_a_count",
                 {"--once", "--count", "3", "/t", "std_msgs/msg/String"},
                 "--once publishes one message"},
        BadInput{
            "unknown_option", {"--bogus", "/t", "std_msgs/msg/String"}, "unknown option --bogus"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(PubCommandLine, help_prints_the_usage_with_status_0) {
  const auto result = tools_test::run_program({TARNWICK_PUB, "--help"});
  EXPECT_EQ(result.exit_status, 0);
  // rfind from position 0 can only match at the start, so this checks that the output begins with
  // the usage line rather than merely containing it.
  EXPECT_EQ(result.output.rfind("usage: tarnwick_pub", 0), 0u) << result.output;
}

}  // namespace
