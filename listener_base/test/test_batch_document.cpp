/*
 * Tests the batch-building helpers. build_batch_entries turns cache rows into an array of objects
 * with msg, msgType, topic and ts, in input order and without the row id; it calls the given
 * parser once per row, in order, to get msg. build_batch_document wraps that array under
 * "messages". parse_message_or_empty is the shared parser: it returns the parsed value, or an
 * empty object plus one ERROR line for text that does not parse or nests too deep to serialise.
 * Timestamp cases check that ts uses the shortest text that reads back to the same double.
 */
#include "tarnwick/batch_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_files.hpp"
#include "test_log_dir.hpp"

namespace {

using tarnwick::MessageCache;

// Aggregate order is id, topic, message, datatype, timestamp. The id 7 must not appear in any
// entry.
MessageCache record(const std::string& topic, const std::string& message, double timestamp) {
  return MessageCache{7, topic, message, "pkg/msg/T", timestamp};
}

TEST(BatchDocument, entries_keep_batch_order_and_leave_out_the_row_id) {
  std::vector<std::string> seen;
  const auto entries = tarnwick::build_batch_entries(
      {record("/b", "first", 1.0), record("/a", "second", 2.0)}, [&seen](const std::string& text) {
        seen.push_back(text);
        return nlohmann::json(text.size());
      });

  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(entries.dump(), R"([{"msg":5,"msgType":"pkg/msg/T","topic":"/b","ts":1.0},)"
                            R"({"msg":6,"msgType":"pkg/msg/T","topic":"/a","ts":2.0}])");
}

TEST(BatchDocument, document_wraps_the_entries_in_messages) {
  const auto document = tarnwick::build_batch_document(
      {record("/chatter", R"({"data":"hello"})", 12.25)}, tarnwick::parse_message_or_empty);
  EXPECT_EQ(document.dump(), R"({"messages":[{"msg":{"data":"hello"},"msgType":"pkg/msg/T",)"
                             R"("topic":"/chatter","ts":12.25}]})");
  // An empty input still produces a document, with an empty messages array.
  EXPECT_EQ(tarnwick::build_batch_document({}, tarnwick::parse_message_or_empty).dump(),
            R"({"messages":[]})");
}

struct TimestampCase {
  double timestamp;
  const char* text;
};

class BatchTimestampTest : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(BatchTimestampTest, timestamps_use_the_shortest_text_that_reads_back) {
  const auto entries = tarnwick::build_batch_entries({record("/t", "{}", GetParam().timestamp)},
                                                     tarnwick::parse_message_or_empty);
  EXPECT_EQ(entries[0]["ts"].dump(), GetParam().text);
}

// 12.0 keeps its ".0", and 0.1 prints as 0.1 rather than a longer expansion of the binary value.
INSTANTIATE_TEST_SUITE_P(Values, BatchTimestampTest,
                         ::testing::Values(TimestampCase{12.0, "12.0"},
                                           TimestampCase{12.25, "12.25"},
                                           TimestampCase{1765838400.123456, "1765838400.123456"},
                                           TimestampCase{0.1, "0.1"}));

TEST(BatchDocument, message_parser_logs_one_error_per_unparsable_text) {
  tarnwick_test::LogCapture log(tarnwick_test::test_log_dir());

  // Parsed objects come back with sorted keys, so "b" written first ends up after "a".
  EXPECT_EQ(tarnwick::parse_message_or_empty(R"({"b":1,"a":2})").dump(), R"({"a":2,"b":1})");
  // A comment and two values in a row are both rejected; together they account for the two error
  // lines counted below.
  EXPECT_EQ(tarnwick::parse_message_or_empty("/* c */ 1"), nlohmann::json::object());
  EXPECT_EQ(tarnwick::parse_message_or_empty("1 2"), nlohmann::json::object());

  EXPECT_EQ(log.lines_with("[ERROR] [batch_document.cpp:").size(), 2u);
}

TEST(BatchDocument, message_parser_refuses_texts_nested_too_deep_to_serialise) {
  tarnwick_test::LogCapture log(tarnwick_test::test_log_dir());
  const auto nested = [](size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };

  // Depth 1000 is accepted as an array.
  EXPECT_TRUE(tarnwick::parse_message_or_empty(nested(1000)).is_array());
  // Brackets inside strings, also after an escaped quote, are text, not nesting.
  const std::string text_with_brackets = "[\"\\\"" + std::string(2000, '[') + "\"]";
  EXPECT_EQ(tarnwick::parse_message_or_empty(text_with_brackets).at(0).get<std::string>().size(),
            2001u);
  EXPECT_TRUE(log.lines_with("[ERROR]").empty());

  // Depth 100000 is refused with one logged failure instead of being parsed into a value too deep
  // to dump.
  EXPECT_EQ(tarnwick::parse_message_or_empty(nested(100000)), nlohmann::json::object());
  EXPECT_EQ(log.lines_with("] Failed to parse msg as JSON: ").size(), 1u);
}

}  // namespace
