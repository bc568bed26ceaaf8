// The CDR decoder: the documented example payloads, payloads written by Fast CDR for the
// test_msgs and sensor_msgs types, and corrupt payloads that must fail cleanly.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <vantrel/cdr_decoder.hpp>

#include "cdr_samples.hpp"
#include "ros_types.hpp"
#include "test_helpers.hpp"

namespace {

using nlohmann::json;
using tarnwick::MessageField;
using tarnwick::RosDataType;
using Bytes = std::vector<uint8_t>;
using Table = std::vector<MessageField>;
using vantrel_test::CdrMessage;

// Builds a scalar field of a builtin kind. Every other member keeps its default, so the field is
// not an array and has no nested table.
MessageField builtin(const std::string& name, RosDataType type) {
  MessageField field;
  field.name = name;
  field.type = type;
  field.is_builtin = true;
  return field;
}

// Takes the field by value and turns it into a collection. Size 0 without a bound reads a count
// first, as an unbounded sequence. A nonzero size without a bound is a fixed array read with no
// count. A bound reads a count and checks it against the size.
MessageField array(MessageField field, size_t size, bool upper_bound = false) {
  field.is_array = true;
  field.array_size = size;
  field.is_upper_bound = upper_bound;
  return field;
}

// Builds a MESSAGE field that carries its own field table. is_builtin is not set here, so it keeps
// the MessageField default.
MessageField nested(const std::string& name, Table fields) {
  MessageField field;
  field.name = name;
  field.type = RosDataType::MESSAGE;
  field.nested_fields = std::move(fields);
  return field;
}

/// Decodes a payload (no header) and returns the document; `offset` receives the bytes used.
json decode_payload(const Bytes& payload, const Table& fields, bool little_endian,
                    size_t* consumed = nullptr) {
  // The offset starts at 0 on a payload without the 4-byte header, so every alignment below is
  // counted from the first payload byte.
  json output;
  size_t offset = 0;
  vantrel::deserialize_message(payload.data(), payload.size(), offset, fields, output,
                               little_endian);
  if (consumed != nullptr) {
    *consumed = offset;
  }
  return output;
}

// Worked layout for these fields: bool at 0, one pad byte, uint16 at 2–3, four pad bytes, float64
// at 8–15, string count at 16–19 (value 3), then 'h', 'i' and the NUL at 20–22.
const Table kScalars = {builtin("flag", RosDataType::BOOL), builtin("count", RosDataType::UINT16),
                        builtin("value", RosDataType::FLOAT64),
                        builtin("label", RosDataType::STRING)};
// dump() writes object keys in sorted order, so this text lists the keys alphabetically, not in
// table order.
const char* kScalarsJson = R"({"count":42,"flag":true,"label":"hi","value":1.5})";

TEST(CdrDecoder, decodes_little_endian_scalars_with_alignment_gaps) {
  const Bytes payload = {0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0xF8, 0x3F, 0x03, 0x00, 0x00, 0x00, 0x68, 0x69, 0x00};
  // The 23 bytes consumed include the string's terminating NUL, which does not appear in the
  // decoded text.
  size_t consumed = 0;
  EXPECT_EQ(decode_payload(payload, kScalars, true, &consumed).dump(), kScalarsJson);
  EXPECT_EQ(consumed, 23u);
}

TEST(CdrDecoder, decodes_big_endian_scalars_to_the_same_document) {
  // The same offsets and padding as the little-endian case; only the bytes inside each value are
  // reversed, such as the count 00 00 00 03.
  const Bytes payload = {0x01, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xF8, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x68, 0x69, 0x00};
  EXPECT_EQ(decode_payload(payload, kScalars, false).dump(), kScalarsJson);
}

// The decoder is given the host order explicitly, so both the swap and no-swap paths run on any
// machine. The bytes 2A 00 read without a swap give 42. With a swap they read as 0x2A00, which is
// 10752.
TEST(CdrDecoder, swaps_bytes_only_when_payload_and_host_orders_differ) {
  const Table fields = {builtin("count", RosDataType::UINT16)};
  const Bytes payload = {0x2A, 0x00};
  const struct {
    bool payload_little_endian;
    bool host_little_endian;
    const char* expected;
  } cases[] = {{true, true, R"({"count":42})"},
               {false, false, R"({"count":42})"},
               {true, false, R"({"count":10752})"},
               {false, true, R"({"count":10752})"}};
  for (const auto& c : cases) {
    json output;
    size_t offset = 0;
    vantrel::deserialize_message(payload.data(), payload.size(), offset, fields, output,
                                 c.payload_little_endian, c.host_little_endian);
    EXPECT_EQ(output.dump(), c.expected);
  }
}

TEST(CdrDecoder, reads_a_count_for_sequences_and_none_for_fixed_arrays) {
  const Table fields = {builtin("id", RosDataType::INT32),
                        array(builtin("samples", RosDataType::INT16), 0),
                        array(builtin("values", RosDataType::UINT8), 3)};
  // Layout: int32 -2 at 0–3, sequence count 2 at 4–7, two int16 values at 8–11, then three uint8
  // values at 12–14 with no count in front. That totals 15 bytes.
  const Bytes little = {0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00,
                        0x01, 0x00, 0xFF, 0xFF, 0x07, 0x08, 0x09};
  const Bytes big = {0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02,
                     0x00, 0x01, 0xFF, 0xFF, 0x07, 0x08, 0x09};
  size_t consumed = 0;
  const char* expected = R"({"id":-2,"samples":[1,-1],"values":[7,8,9]})";
  EXPECT_EQ(decode_payload(little, fields, true, &consumed).dump(), expected);
  EXPECT_EQ(consumed, 15u);
  EXPECT_EQ(decode_payload(big, fields, false).dump(), expected);
}

// The float32 nearest to 0.1 is widened exactly to a double. The text therefore shows
// 0.10000000149011612 rather than the shortest float form 0.1.
TEST(CdrDecoder, widens_float32_to_double) {
  const Table fields = {builtin("x", RosDataType::FLOAT32)};
  const json output = decode_payload({0xCD, 0xCC, 0xCC, 0x3D}, fields, true);
  EXPECT_EQ(output["x"].get<double>(), 0.10000000149011612);
  EXPECT_EQ(output.dump(), R"({"x":0.10000000149011612})");
}

// The bytes form a float32 NaN, as the isnan check confirms. The value stays NaN in the document,
// and nlohmann's dump renders non-finite numbers as null.
TEST(CdrDecoder, keeps_non_finite_floats_which_the_text_shows_as_null) {
  const Table fields = {builtin("x", RosDataType::FLOAT32)};
  const json output = decode_payload({0x00, 0x00, 0xC0, 0x7F}, fields, true);
  EXPECT_TRUE(std::isnan(output["x"].get<double>()));
  EXPECT_EQ(output.dump(), R"({"x":null})");
}

TEST(CdrDecoder, keeps_full_range_of_signed_and_unsigned_64_bit_integers) {
  const Table fields = {builtin("big", RosDataType::UINT64), builtin("minus", RosDataType::INT64)};
  // Sixteen 0xFF bytes are the largest uint64 followed by int64 -1. The checks make sure the
  // unsigned value does not wrap to -1 and the signed one is not stored as unsigned.
  const Bytes payload(16, 0xFF);
  const json output = decode_payload(payload, fields, true);
  EXPECT_TRUE(output["big"].is_number_unsigned());
  EXPECT_TRUE(output["minus"].is_number_integer() && !output["minus"].is_number_unsigned());
  EXPECT_EQ(output.dump(), R"({"big":18446744073709551615,"minus":-1})");
}

// The count includes the terminating NUL. Count 0 is followed by no bytes, so it uses 4 bytes in
// total. Count 1 is followed by just the NUL, so it uses 5. Both decode to an empty string.
TEST(CdrDecoder, strings_of_length_zero_and_one_are_empty_and_consume_four_and_five_bytes) {
  const Table fields = {builtin("s", RosDataType::STRING)};
  size_t consumed = 0;
  EXPECT_EQ(decode_payload({0, 0, 0, 0}, fields, true, &consumed).dump(), R"({"s":""})");
  EXPECT_EQ(consumed, 4u);
  EXPECT_EQ(decode_payload({1, 0, 0, 0, 0}, fields, true, &consumed).dump(), R"({"s":""})");
  EXPECT_EQ(consumed, 5u);
}

TEST(CdrDecoder, keeps_string_bytes_as_they_are_and_drops_only_the_last) {
  const Table fields = {builtin("s", RosDataType::STRING)};
  // The count 4 covers 'a', NUL, 0xFF and 'z'. The decoder keeps the first count-1 bytes as they
  // are, with the embedded NUL and the non-UTF-8 byte. It drops the last byte even though that
  // byte is 'z' and not a NUL.
  const json output = decode_payload({4, 0, 0, 0, 'a', 0, 0xFF, 'z'}, fields, true);
  EXPECT_EQ(output["s"].get<std::string>(), std::string("a\0\xFF", 3));
}

// A nested message adds no padding of its own; only its members are aligned. In the second table,
// head is at 0 and inner.x sits right after it at 1. inner.y is a uint16 aligned to 2, so it takes
// bytes 2–3, and the total is 4.
TEST(CdrDecoder, nested_messages_get_no_alignment_of_their_own) {
  const Table fields = {nested("inner", {builtin("x", RosDataType::FLOAT32)}),
                        builtin("tail", RosDataType::UINT8)};
  EXPECT_EQ(decode_payload({0x00, 0x00, 0xC0, 0x3F, 0x05}, fields, true).dump(),
            R"({"inner":{"x":1.5},"tail":5})");
  const Table after_byte = {
      builtin("head", RosDataType::UINT8),
      nested("inner", {builtin("x", RosDataType::UINT8), builtin("y", RosDataType::UINT16)})};
  size_t consumed = 0;
  EXPECT_EQ(decode_payload({1, 2, 5, 0}, after_byte, true, &consumed).dump(),
            R"({"head":1,"inner":{"x":2,"y":5}})");
  EXPECT_EQ(consumed, 4u);
}

TEST(CdrDecoder, empty_sequence_consumes_only_its_count) {
  // A count of 0 means the float64 elements add no alignment padding, so only the 4 count bytes
  // are used, not 8.
  const Table fields = {array(builtin("v", RosDataType::FLOAT64), 0)};
  size_t consumed = 0;
  EXPECT_EQ(decode_payload({0, 0, 0, 0}, fields, true, &consumed).dump(), R"({"v":[]})");
  EXPECT_EQ(consumed, 4u);
}

TEST(CdrDecoder, fixed_array_of_messages_reads_no_count) {
  // Two one-byte messages are read straight from offset 0, with no count in front.
  const Table fields = {array(nested("points", {builtin("x", RosDataType::UINT8)}), 2)};
  EXPECT_EQ(decode_payload({7, 9}, fields, true).dump(), R"({"points":[{"x":7},{"x":9}]})");
}

TEST(CdrDecoder, bounded_sequence_reads_its_count) {
  // The count 2 is read even though the bound is 3. tail follows the two elements at offset 6 with
  // nothing skipped for the unused third slot.
  const Table fields = {array(builtin("v", RosDataType::UINT8), 3, true),
                        builtin("tail", RosDataType::UINT8)};
  EXPECT_EQ(decode_payload({2, 0, 0, 0, 5, 6, 9}, fields, true).dump(), R"({"tail":9,"v":[5,6]})");
}

TEST(CdrDecoder, empty_table_leaves_the_output_null) {
  // With no fields, nothing is written and the default json stays null. The same holds after a
  // valid little-endian header.
  EXPECT_TRUE(decode_payload({}, {}, true).is_null());
  const Bytes message = {0x00, 0x01, 0x00, 0x00};
  EXPECT_TRUE(vantrel::decode_serialized_message(message.data(), message.size(), {}).is_null());
}

// Starting at offset 1, the uint16 is aligned to 2, so the 0x00 at index 1 is skipped. Bytes 34 12
// give 0x1234, which is 4660, and the offset ends at 4. The previous "old" value is replaced, not
// merged.
TEST(CdrDecoder, builtin_value_replaces_the_output) {
  json output = "old";
  size_t offset = 1;
  const Bytes payload = {0xAA, 0x00, 0x34, 0x12};
  vantrel::deserialize_builtin(payload.data(), payload.size(), offset, RosDataType::UINT16, output,
                               true);
  EXPECT_EQ(output.dump(), "4660");
  EXPECT_EQ(offset, 4u);
}

TEST(CdrDecoder, alignment_raises_the_offset_to_the_next_multiple) {
  const struct {
    size_t offset;
    int alignment;
    size_t expected;
  } cases[] = {{0, 4, 0}, {1, 2, 2}, {2, 2, 2}, {1, 4, 4}, {5, 4, 8}, {8, 8, 8}, {9, 8, 16}};
  for (const auto& c : cases) {
    size_t offset = c.offset;
    vantrel::align_offset(offset, c.alignment);
    EXPECT_EQ(offset, c.expected) << c.offset << " aligned to " << c.alignment;
  }
}

TEST(CdrDecoder, unsupported_kinds_fail_before_consuming_bytes) {
  // MESSAGE is rejected here as well, because deserialize_builtin handles only scalars and
  // strings. The throw happens before any alignment, so the offset stays 0.
  for (const RosDataType kind : {RosDataType::UNSUPPORTED, RosDataType::MESSAGE}) {
    json output;
    size_t offset = 0;
    const Bytes payload = {1, 2, 3, 4};
    EXPECT_EQ(vantrel_test::error_of([&] {
                vantrel::deserialize_builtin(payload.data(), payload.size(), offset, kind, output,
                                             true);
              }),
              "Unsupported builtin type.");
    EXPECT_EQ(offset, 0u);
  }
}

TEST(CdrDecoder, wstrings_are_unsupported) {
  CdrMessage message(true);
  // The payload holds a single wstring. Decoding it with the WStrings table stops with the
  // unsupported-type error rather than misreading the bytes.
  message.cdr().serialize(std::wstring(L"hello"));
  const Bytes bytes = message.bytes();
  const Table fields = vantrel_test::field_table_of("test_msgs/msg/WStrings");
  EXPECT_EQ(vantrel_test::error_of(
                [&] { vantrel::decode_serialized_message(bytes.data(), bytes.size(), fields); }),
            "Unsupported builtin type.");
}

// --- Payloads written by Fast CDR --------------------------------------------------------------

struct WrittenType {
  // Type name used to load the installed introspection table for the decoder.
  const char* type;
  // Writes sample values with Fast CDR and returns the document the decoder must produce for them.
  std::function<json(vantrel_test::Cdr&)> put;
};

// Each entry runs in both byte orders through the Combine in the instantiation below.
const WrittenType kWrittenTypes[] = {
    {"test_msgs/msg/BasicTypes", [](auto& cdr) { return vantrel_test::put_basic_types(cdr, 0); }},
    {"test_msgs/msg/Arrays", [](auto& cdr) { return vantrel_test::put_arrays(cdr, 1); }},
    {"test_msgs/msg/UnboundedSequences",
     [](auto& cdr) { return vantrel_test::put_unbounded_sequences(cdr, 4); }},
    {"test_msgs/msg/BoundedSequences",
     [](auto& cdr) { return vantrel_test::put_bounded_sequences(cdr, 3); }},
    {"test_msgs/msg/Nested", [](auto& cdr) { return vantrel_test::put_nested(cdr, 2); }},
    {"test_msgs/msg/MultiNested", [](auto& cdr) { return vantrel_test::put_multi_nested(cdr, 1); }},
    {"test_msgs/msg/Strings", [](auto& cdr) { return vantrel_test::put_strings(cdr, 0); }},
    {"test_msgs/msg/Empty", [](auto& cdr) { return vantrel_test::put_placeholder(cdr, 5); }},
    {"sensor_msgs/msg/Imu", [](auto& cdr) { return vantrel_test::put_imu(cdr, 3); }},
    {"sensor_msgs/msg/LaserScan",
     [](auto& cdr) { return vantrel_test::put_laser_scan(cdr, 1, 5); }},
    {"sensor_msgs/msg/Image", [](auto& cdr) { return vantrel_test::put_image(cdr, 2, 7); }},
};

class FastCdrPayload : public ::testing::TestWithParam<std::tuple<WrittenType, bool>> {
 protected:
  // The message is written with its 4-byte encapsulation header. The expected document, the bytes
  // and the field table all come from the same parameter.
  void SetUp() override {
    const auto& [written, little_endian] = GetParam();
    vantrel_test::CdrMessage message(little_endian);
    expected_ = written.put(message.cdr());
    bytes_ = message.bytes();
    fields_ = vantrel_test::field_table_of(written.type);
  }

  json expected_;
  Bytes bytes_;
  Table fields_;
};

TEST_P(FastCdrPayload, decodes_to_the_written_values) {
  // The second header byte marks the byte order: 01 for little-endian and 00 for big-endian.
  ASSERT_EQ(bytes_[1], std::get<1>(GetParam()) ? 1 : 0);
  const json output = vantrel::decode_serialized_message(bytes_.data(), bytes_.size(), fields_);
  EXPECT_EQ(output.dump(), expected_.dump());
}

TEST_P(FastCdrPayload, consumes_the_whole_payload) {
  size_t consumed = 0;
  // Decoding starts after the header. Equality with the payload size shows the decoder read
  // exactly what Fast CDR wrote, with no byte left over.
  const Bytes payload(bytes_.begin() + 4, bytes_.end());
  decode_payload(payload, fields_, std::get<1>(GetParam()), &consumed);
  EXPECT_EQ(consumed, payload.size());
}

// A full decode first measures the real length. Each shorter prefix, including cuts inside the
// header, must then throw runtime_error rather than return a partial document.
TEST_P(FastCdrPayload, fails_cleanly_when_cut_at_any_byte) {
  size_t consumed = 0;
  decode_payload(Bytes(bytes_.begin() + 4, bytes_.end()), fields_, std::get<1>(GetParam()),
                 &consumed);
  for (size_t cut = 0; cut < 4 + consumed; ++cut) {
    // An exact-size copy, so that a sanitizer build sees any read past the end.
    const Bytes prefix(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(vantrel::decode_serialized_message(prefix.data(), prefix.size(), fields_),
                 std::runtime_error)
        << "cut at " << cut;
  }
}

TEST_P(FastCdrPayload, ignores_padding_and_bytes_after_the_last_field) {
  Bytes padded = bytes_;
  // Both the five trailing bytes and the last header byte, here set to 3, must leave the decoded
  // document unchanged.
  padded.insert(padded.end(), {0, 0, 0, 0xEE, 0xFF});
  padded[3] = 3;
  const json output = vantrel::decode_serialized_message(padded.data(), padded.size(), fields_);
  EXPECT_EQ(output.dump(), expected_.dump());
}

std::string written_name(const ::testing::TestParamInfo<std::tuple<WrittenType, bool>>& info) {
  std::string name = std::get<0>(info.param).type;
  for (char& c : name) {
    // '/' is not allowed in gtest parameter names, so it becomes '_'.
    c = c == '/' ? '_' : c;
  }
  return name + (std::get<1>(info.param) ? "_little_endian" : "_big_endian");
}

INSTANTIATE_TEST_SUITE_P(TypesAndByteOrders, FastCdrPayload,
                         ::testing::Combine(::testing::ValuesIn(kWrittenTypes), ::testing::Bool()),
                         written_name);

// Exact big-endian values are checked. char_value and byte_value come out as numbers, and the
// 64-bit extremes keep every digit.
TEST(CdrDecoder, basic_types_text_matches_the_written_values) {
  vantrel_test::CdrMessage message(false);
  vantrel_test::put_basic_types(message.cdr(), 0);
  const Bytes bytes = message.bytes();
  const json output = vantrel::decode_serialized_message(
      bytes.data(), bytes.size(), vantrel_test::field_table_of("test_msgs/msg/BasicTypes"));
  EXPECT_EQ(output.dump(),
            R"({"bool_value":true,"byte_value":184,"char_value":99,"float32_value":0.25,)"
            R"("float64_value":-2.9375,"int16_value":-25768,"int32_value":-2146583648,)"
            R"("int64_value":-9223372025854775731,"int8_value":-93,"uint16_value":57535,)"
            R"("uint32_value":4293967295,"uint64_value":18446744061709551531,"uint8_value":237})");
}

// --- Corrupt payloads ------------------------------------------------------------------------

struct CorruptCase {
  const char* name;
  Table fields;
  // The byte counts in the errors below are measured from the payload start, after these 4 header
  // bytes.
  Bytes message;  // with its encapsulation header
  const char* error;
};

// A sequence count is read after alignment to 4. The error's offset is the position just after
// that count, and "left" is the payload size minus that offset.
const Table kSequence = {builtin("id", RosDataType::UINT32),
                         array(builtin("samples", RosDataType::FLOAT64), 0)};
// The uint64 fills 0–7 and the count fills 8–11. The float64 elements are then aligned to 16. With
// a 28-byte payload, 12 bytes are left where 16 are needed.
const Table kGappedSequence = {builtin("id", RosDataType::UINT64),
                               array(builtin("samples", RosDataType::FLOAT64), 0)};
// The uint8 id at 0 forces the string count to align to 4. A 3-byte payload thus has 0 bytes left
// at offset 4.
const Table kLabel = {builtin("id", RosDataType::UINT8), builtin("label", RosDataType::STRING)};
// The count 4 read at 0–3 is over the bound 3, so the check runs before any element is read.
const Table kBounded = {array(builtin("values", RosDataType::INT32), 3, true)};
// The elements have no fields, yet a huge count is still refused against the 2 bytes left.
const Table kEmptyMessages = {array(nested("nothing", {}), 0)};
// Each point holds two float64 values. Count 2 needs 32 bytes, but only 20 are left after the
// count at offset 4.
const Table kNestedSequence = {array(
    nested("points", {builtin("x", RosDataType::FLOAT64), builtin("y", RosDataType::FLOAT64)}), 0)};
// The count 1 forces one element to be decoded, which raises the unsupported-type error. Compare
// the count 0 case at the end of the file.
const Table kWStrings = {array(builtin("names", RosDataType::UNSUPPORTED), 0)};

// Only the header identifiers 00 00 (big-endian) and 00 01 (little-endian) are accepted. Any other
// identifier fails before the payload is read.
const CorruptCase kCorruptCases[] = {
    {"empty message",
     kLabel,
     {},
     "Serialized message of 0 bytes is shorter than its 4-byte encapsulation header"},
    {"short header",
     kLabel,
     {0x00, 0x01, 0x00},
     "Serialized message of 3 bytes is shorter than its 4-byte encapsulation header"},
    {"parameter list encapsulation",
     kLabel,
     {0x00, 0x03, 0x00, 0x00, 1, 0, 0, 0, 0},
     "Unsupported encapsulation 00 03: only classic CDR (00 00, 00 01) is decoded"},
    {"XCDR2 encapsulation",
     kLabel,
     {0x00, 0x07, 0x00, 0x00, 1},
     "Unsupported encapsulation 00 07: only classic CDR (00 00, 00 01) is decoded"},
    {"first identifier byte set",
     kLabel,
     {0x01, 0x01, 0x00, 0x00, 1},
     "Unsupported encapsulation 01 01: only classic CDR (00 00, 00 01) is decoded"},
    {"huge sequence count",
     kSequence,
     {0x00, 0x01, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8},
     "Cannot decode field 'samples' at offset 8: element count 4294967295 does not fit in the 8 "
     "bytes left"},
    {"elements past the end after the alignment gap",
     kGappedSequence,
     {0x00, 0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
      0,    0,    0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4},
     "Cannot decode field 'samples' at offset 16: 16 bytes needed, 12 left"},
    {"huge big-endian count",
     kSequence,
     {0x00, 0x00, 0, 0, 0, 0, 0, 7, 0x7F, 0xFF, 0xFF, 0xFF},
     "Cannot decode field 'samples' at offset 8: element count 2147483647 does not fit in the 0 "
     "bytes left"},
    {"huge string length",
     kLabel,
     {0x00, 0x01, 0, 0, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0},
     "Cannot decode field 'label' at offset 8: string length 4294967295 does not fit in the 2 "
     "bytes left"},
    {"string one byte too long",
     kLabel,
     {0x00, 0x01, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0, 'a', 0},
     "Cannot decode field 'label' at offset 8: string length 3 does not fit in the 2 bytes left"},
    {"missing string length",
     kLabel,
     {0x00, 0x01, 0, 0, 9, 0, 0},
     "Cannot decode field 'label' at offset 4: 4 bytes needed, 0 left"},
    {"bounded sequence over its bound",
     kBounded,
     {0x00, 0x01, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0},
     "Cannot decode field 'values' at offset 4: element count 4 exceeds the bound 3"},
    {"messages without fields",
     kEmptyMessages,
     {0x00, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
     "Cannot decode field 'nothing' at offset 4: element count 4294967295 does not fit in the 2 "
     "bytes left"},
    {"nested messages counted by their size",
     kNestedSequence,
     {0x00, 0x01, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8},
     "Cannot decode field 'points' at offset 4: element count 2 does not fit in the 20 bytes left"},
    {"unsupported elements",
     kWStrings,
     {0x00, 0x01, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 'h', 0, 0, 0},
     "Unsupported builtin type."},
};

class CorruptPayload : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptPayload, is_rejected_with_an_error_naming_field_and_offset) {
  const CorruptCase& c = GetParam();
  // error_of yields the message of the exception thrown by the call, which must match the case's
  // error text exactly.
  EXPECT_EQ(vantrel_test::error_of([&] {
              vantrel::decode_serialized_message(c.message.data(), c.message.size(), c.fields);
            }),
            c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, CorruptPayload, ::testing::ValuesIn(kCorruptCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // Spaces and hyphens in the case names are not allowed in gtest
                             // names, so each non-alphanumeric character becomes '_'.
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(CdrDecoder, unsupported_sequence_with_no_elements_decodes_to_an_empty_array) {
  // With a count of 0, no unsupported element is ever decoded, so the field decodes to an empty
  // array without error.
  const Bytes message = {0x00, 0x01, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(vantrel::decode_serialized_message(message.data(), message.size(), kWStrings).dump(),
            R"({"names":[]})");
}

}  // namespace
