// The stand-in's check of the batch document, body by body.
#include <gtest/gtest.h>

#include <string>

#include "rule_engine/batch_validator.hpp"

namespace {

using tarnwick_tools::validate_batch;

// Every object has its keys in ascending order and no blanks. "é" is written raw, not escaped, and
// each ts has a fraction part. The second entry shows that msg may be any JSON value, here a bare
// number.
constexpr const char* kConforming =
    R"({"messages":[{"msg":{"a":[1,2.5],"b":"é"},"msgType":"std_msgs/msg/String","topic":"/chatter","ts":12.25},)"
    R"({"msg":3,"msgType":"x/msg/Y","topic":"/other","ts":1.0}]})";

TEST(BatchValidator, accepts_a_conforming_batch_and_lists_its_topics_in_order) {
  const auto check = validate_batch(kConforming);
  EXPECT_TRUE(check.parsed);
  // The text after << is evaluated only when the expectation fails, that is when violations is
  // non-empty, so front() has an element there.
  EXPECT_TRUE(check.violations.empty()) << check.violations.front();
  EXPECT_EQ(check.topics, (std::vector<std::string>{"/chatter", "/other"}));
}

TEST(BatchValidator, accepts_an_empty_message_array) {
  EXPECT_TRUE(validate_batch(R"({"messages":[]})").violations.empty());
}

// name becomes the test's suffix through the lambda at the end of the instantiation.
// expected_violation need only be a substring of one of the reported violations.
struct BadBody {
  const char* name;
  std::string body;
  const char* expected_violation;
};

class BatchValidatorFlags : public ::testing::TestWithParam<BadBody> {};

TEST_P(BatchValidatorFlags, the_violation_by_name) {
  const auto check = validate_batch(GetParam().body);
  // ASSERT ends the case when nothing is reported, so the front() call in the failure text below
  // has an element.
  ASSERT_FALSE(check.violations.empty());
  bool found = false;
  for (const auto& violation : check.violations) {
    found = found || violation.find(GetParam().expected_violation) != std::string::npos;
  }
  EXPECT_TRUE(found) << check.violations.front();
}

// The cases show how violations are worded. A repeated key fails the ascending-order check. For
// blank_after_a_colon, counting from 0, {"messages": fills bytes 0 to 11, so the stray blank is
// byte 12. The type names read "a object" and "a array" exactly as the validator writes them.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BatchValidatorFlags,
    ::testing::Values(
        BadBody{"entry_keys_not_sorted",
                R"({"messages":[{"topic":"/a","msg":{},"msgType":"t","ts":1.5}]})",
                "keys not in ascending order in /messages/0: \"msg\" after \"topic\""},
        BadBody{"nested_msg_keys_not_sorted",
                R"({"messages":[{"msg":{"b":1,"a":2},"msgType":"t","topic":"/a","ts":1.5}]})",
                "keys not in ascending order in /messages/0/msg: \"a\" after \"b\""},
        BadBody{"repeated_key",
                R"({"messages":[{"msg":{},"msg":{},"msgType":"t","topic":"/a","ts":1.5}]})",
                "\"msg\" after \"msg\""},
        BadBody{"blank_after_a_colon",
                R"({"messages": [{"msg":{},"msgType":"t","topic":"/a","ts":1.5}]})",
                "not in compact form: first difference at byte 12"},
        BadBody{"escaped_non_ascii",
                R"({"messages":[{"msg":"\u00e9","msgType":"t","topic":"/a","ts":1.5}]})",
                "not in compact form"},
        BadBody{"extra_top_level_member", R"({"count":1,"messages":[]})",
                "unexpected member \"count\""},
        BadBody{"missing_messages", R"({})", "lacks \"messages\""},
        BadBody{"messages_not_an_array", R"({"messages":{}})", "\"messages\" is a object"},
        BadBody{"top_level_array", R"([])", "the body is a array, not an object"},
        BadBody{"extra_entry_member",
                R"({"messages":[{"id":4,"msg":{},"msgType":"t","topic":"/a","ts":1.5}]})",
                "entry 0 has an unexpected member \"id\""},
        BadBody{"missing_ts", R"({"messages":[{"msg":{},"msgType":"t","topic":"/a"}]})",
                "entry 0 lacks \"ts\""},
        BadBody{"ts_as_an_integer",
                R"({"messages":[{"msg":{},"msgType":"t","topic":"/a","ts":12}]})",
                "\"ts\" is 12, not a floating-point number"},
        BadBody{"topic_not_a_string",
                R"({"messages":[{"msg":{},"msgType":"t","topic":5,"ts":1.5}]})",
                "entry 0: \"topic\" is a number, not a string"},
        BadBody{"entry_not_an_object", R"({"messages":[1]})", "entry 0 is a number"},
        BadBody{"not_json", R"({"messages":[)", "the body is not JSON"}),
    [](const ::testing::TestParamInfo<BadBody>& info) { return std::string(info.param.name); });

TEST(BatchValidator, marks_a_body_that_does_not_parse_as_unparsed) {
  // Text after a complete document counts as a parse failure, so parsed is false even though the
  // leading object alone is valid.
  EXPECT_FALSE(validate_batch("{\"messages\":[]} trailing").parsed);
}

}  // namespace
