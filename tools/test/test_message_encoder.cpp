// The encoder against byte strings written out by hand and against Fast CDR reading its output
// back, for std_msgs, sensor_msgs and test_msgs types.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <nlohmann/json.hpp>

#include "tarnwick_tools/hex.hpp"
#include "tarnwick_tools/message_encoder.hpp"

namespace {

using nlohmann::json;
using tarnwick_tools::ByteOrder;
using tarnwick_tools::MessageEncoder;

std::string encoded_hex(const std::string& type, const json& message,
                        ByteOrder order = ByteOrder::little_endian) {
  // Renders the encoded bytes as hex so expectations can be written as hex strings. The byte order
  // is little-endian unless a test asks for big-endian.
  return tarnwick_tools::hex_from_bytes(MessageEncoder(type).encode(message, order));
}

/// Reads an encoded message back with Fast CDR, field by field.
class ReadBack {
 public:
  // bytes_ is declared before buffer_ and cdr_, so it is built first and its storage exists before
  // the FastBuffer wraps it.
  explicit ReadBack(std::vector<uint8_t> bytes)
      : bytes_(std::move(bytes)),
        buffer_(reinterpret_cast<char*>(bytes_.data()), bytes_.size()),
        cdr_(buffer_, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN, eprosima::fastcdr::Cdr::DDS_CDR) {
    // Consumes the 4-byte encapsulation header and takes the byte order from it, so next() reads
    // either endianness.
    cdr_.read_encapsulation();
  }
  template <typename T>
  T next() {
    T value{};
    cdr_.deserialize(value);
    return value;
  }
  /// Bytes not read yet, apart from the end padding the header announces.
  size_t left() const { return bytes_.size() - cdr_.getSerializedDataLength() - (bytes_[3] & 3u); }

 private:
  // Owns the storage the FastBuffer wraps. left() also reads the end-padding count from the low
  // two bits of its byte 3. For the "hello" String: 16 bytes in total, 14 read (4 header, 4
  // length, 6 text) and 2 padding, so 0 are left.
  std::vector<uint8_t> bytes_;
  eprosima::fastcdr::FastBuffer buffer_;
  eprosima::fastcdr::Cdr cdr_;
};

// The length 6 counts the terminating NUL. The body of 4 + 6 = 10 bytes is padded to 12, and the
// header's last byte announces that as 2. Big-endian turns the header's second byte to 00 and
// reverses the length's bytes.
TEST(MessageEncoder, writes_a_string_message_as_header_length_text_and_nul) {
  EXPECT_EQ(encoded_hex("std_msgs/msg/String", {{"data", "hello"}}),
            "00010002"  // little-endian CDR, 2 bytes of end padding
            "06000000"
            "68656c6c6f00"
            "0000");
  EXPECT_EQ(encoded_hex("std_msgs/msg/String", {{"data", "hello"}}, ByteOrder::big_endian),
            "00000002"
            "00000006"
            "68656c6c6f00"
            "0000");
}

// Offsets count from the byte after the header: bool, byte and char at 0 to 2, one pad byte,
// float32 at 4, float64 at 8, the four small integers at 16 to 21, two pad bytes, int32 at 24,
// uint32 at 28, int64 at 32 and uint64 at 40. The total of 48 needs no end padding. The bytes
// follow the type's field order, not the order of the JSON keys.
TEST(MessageEncoder, aligns_each_primitive_to_its_size_from_the_start_of_the_body) {
  const json basic = {{"bool_value", true},
                      {"byte_value", 255},
                      {"char_value", 65},
                      {"float32_value", 1.5},
                      {"float64_value", -2.25},
                      {"int8_value", -1},
                      {"uint8_value", 200},
                      {"int16_value", -2},
                      {"uint16_value", 65535},
                      {"int32_value", -3},
                      {"uint32_value", 4000000000u},
                      {"int64_value", -4},
                      {"uint64_value", 18446744073709551615ull}};
  EXPECT_EQ(encoded_hex("test_msgs/msg/BasicTypes", basic),
            "00010000"
            "01ff4100"          // bool, byte, char, pad
            "0000c03f"          // float32 1.5
            "00000000000002c0"  // float64 -2.25
            "ffc8"
            "feff"
            "ffff"
            "0000"  // int8, uint8, int16, uint16, pad
            "fdffffff"
            "00286bee"            // int32 -3, uint32 4000000000
            "fcffffffffffffff"    // int64 -4
            "ffffffffffffffff");  // uint64 max
}

TEST(MessageEncoder, fills_missing_fields_with_the_types_defaults) {
  // Only int8_value is given. Every other field is read back as the type's default, and left() of
  // 0 shows that nothing else was written.
  ReadBack cdr(MessageEncoder("test_msgs/msg/Defaults").encode({{"int8_value", 5}}));
  EXPECT_EQ(cdr.next<bool>(), true);
  EXPECT_EQ(cdr.next<uint8_t>(), 50);
  EXPECT_EQ(cdr.next<char>(), 100);
  EXPECT_EQ(cdr.next<float>(), 1.125f);
  EXPECT_EQ(cdr.next<double>(), 1.125);
  EXPECT_EQ(cdr.next<int8_t>(), 5);  // given
  EXPECT_EQ(cdr.next<uint8_t>(), 200);
  EXPECT_EQ(cdr.next<int16_t>(), -1000);
  EXPECT_EQ(cdr.next<uint16_t>(), 2000);
  EXPECT_EQ(cdr.next<int32_t>(), -30000);
  EXPECT_EQ(cdr.next<uint32_t>(), 60000u);
  EXPECT_EQ(cdr.next<int64_t>(), -40000000);
  EXPECT_EQ(cdr.next<uint64_t>(), 50000000u);
  EXPECT_EQ(cdr.left(), 0u);
}

// defaults() returns JSON values. The string defaults hold the embedded double and single quote as
// plain characters. A nested message's default is an object of its own fields, and a fixed array's
// default is a full-length array.
TEST(MessageEncoder, reports_default_strings_and_nested_defaults) {
  const MessageEncoder strings("test_msgs/msg/Strings");
  EXPECT_EQ(strings.defaults().at("string_value_default3"), "Hello\"world!");
  EXPECT_EQ(strings.defaults().at("bounded_string_value_default4"), "Hello'world!");
  const MessageEncoder imu("sensor_msgs/msg/Imu");
  EXPECT_EQ(imu.defaults().at("orientation"),
            json({{"w", 1.0}, {"x", 0.0}, {"y", 0.0}, {"z", 0.0}}));
  EXPECT_EQ(imu.defaults().at("angular_velocity_covariance"), json(std::vector<double>(9, 0.0)));
}

TEST(MessageEncoder, writes_nested_messages_and_fixed_arrays_without_a_count) {
  const json imu = {{"header", {{"stamp", {{"sec", 7}, {"nanosec", 9}}}, {"frame_id", "imu"}}},
                    {"orientation", {{"z", 0.5}}},
                    {"linear_acceleration", {{"z", 9.81}}},
                    {"linear_acceleration_covariance", {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  // Fields absent from the nested objects keep their defaults. Orientation gives only z, so x and
  // y read 0 and w reads 1. Fixed arrays have no count prefix, so each covariance is nine doubles
  // in a row.
  ReadBack cdr(MessageEncoder("sensor_msgs/msg/Imu").encode(imu));
  EXPECT_EQ(cdr.next<int32_t>(), 7);
  EXPECT_EQ(cdr.next<uint32_t>(), 9u);
  EXPECT_EQ(cdr.next<std::string>(), "imu");
  const double orientation[] = {0.0, 0.0, 0.5, 1.0};  // x, y, z, w: w keeps its default 1
  for (const double expected : orientation) {
    EXPECT_EQ(cdr.next<double>(), expected);
  }
  for (int i = 0; i < 9 + 3 + 9; ++i) {  // orientation covariance, angular velocity and its
    EXPECT_EQ(cdr.next<double>(), 0.0);  // covariance
  }
  // linear_acceleration's x and y are absent and read 0. z is the given 9.81.
  EXPECT_EQ(cdr.next<double>(), 0.0);
  EXPECT_EQ(cdr.next<double>(), 0.0);
  EXPECT_EQ(cdr.next<double>(), 9.81);
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(cdr.next<double>(), i);
  }
  EXPECT_EQ(cdr.left(), 0u);
}

TEST(MessageEncoder, writes_sequences_with_a_count_and_their_elements_defaults) {
  const json cloud = {{"height", 1},
                      {"fields", {{{"name", "x"}, {"datatype", 7}}, {{"name", "intensity"}}}},
                      {"data", {1, 2, 3}}};
  // header is absent entirely, so stamp and frame_id take their defaults. Each sequence starts
  // with a uint32 count. Each element of fields is a full PointField whose missing members take
  // defaults, so the second element, given only its name, reads 0 for offset, datatype and count.
  ReadBack cdr(MessageEncoder("sensor_msgs/msg/PointCloud2").encode(cloud));
  EXPECT_EQ(cdr.next<int32_t>(), 0);        // header.stamp.sec
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);      // header.stamp.nanosec
  EXPECT_EQ(cdr.next<std::string>(), "");   // header.frame_id
  EXPECT_EQ(cdr.next<uint32_t>(), 1u);      // height
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);      // width
  EXPECT_EQ(cdr.next<uint32_t>(), 2u);      // fields: count
  EXPECT_EQ(cdr.next<std::string>(), "x");  // name
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);      // offset
  EXPECT_EQ(cdr.next<uint8_t>(), 7);        // datatype
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);      // count
  EXPECT_EQ(cdr.next<std::string>(), "intensity");
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);
  EXPECT_EQ(cdr.next<uint8_t>(), 0);
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);
  EXPECT_EQ(cdr.next<bool>(), false);   // is_bigendian
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);  // point_step
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);  // row_step
  EXPECT_EQ(cdr.next<uint32_t>(), 3u);  // data: count
  EXPECT_EQ(cdr.next<uint8_t>(), 1);
  EXPECT_EQ(cdr.next<uint8_t>(), 2);
  EXPECT_EQ(cdr.next<uint8_t>(), 3);
  EXPECT_EQ(cdr.next<bool>(), false);  // is_dense
  EXPECT_EQ(cdr.left(), 0u);
}

TEST(MessageEncoder, writes_bounded_sequences_of_every_primitive_kind_up_to_their_bound) {
  const json sequences = {{"bool_values", {true, false}},
                          {"int16_values", {-1}},
                          {"float64_values", {0.5, 1.5, 2.5}},
                          {"string_values", {"a", "bc"}}};
  // Each sequence field is written in order, and one not given becomes a bare count of 0 unless
  // the type gives it a default. bool_values_default defaults to three elements. The reads stop
  // there, so later fields are not checked.
  ReadBack cdr(MessageEncoder("test_msgs/msg/BoundedSequences").encode(sequences));
  EXPECT_EQ(cdr.next<uint32_t>(), 2u);  // bool_values
  EXPECT_EQ(cdr.next<bool>(), true);
  EXPECT_EQ(cdr.next<bool>(), false);
  for (int i = 0; i < 3; ++i) {  // byte, char, float32: empty
    EXPECT_EQ(cdr.next<uint32_t>(), 0u);
  }
  EXPECT_EQ(cdr.next<uint32_t>(), 3u);  // float64_values, aligned to 8 after the count
  EXPECT_EQ(cdr.next<double>(), 0.5);
  EXPECT_EQ(cdr.next<double>(), 1.5);
  EXPECT_EQ(cdr.next<double>(), 2.5);
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);  // int8
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);  // uint8
  EXPECT_EQ(cdr.next<uint32_t>(), 1u);  // int16
  EXPECT_EQ(cdr.next<int16_t>(), -1);
  for (int i = 0; i < 5; ++i) {  // uint16 to uint64: empty
    EXPECT_EQ(cdr.next<uint32_t>(), 0u);
  }
  EXPECT_EQ(cdr.next<uint32_t>(), 2u);
  EXPECT_EQ(cdr.next<std::string>(), "a");
  EXPECT_EQ(cdr.next<std::string>(), "bc");
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);  // basic_types_values
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);  // constants_values
  EXPECT_EQ(cdr.next<uint32_t>(), 0u);  // defaults_values
  EXPECT_EQ(cdr.next<uint32_t>(), 3u);  // bool_values_default [false, true, false]
  EXPECT_EQ(cdr.next<bool>(), false);
  EXPECT_EQ(cdr.next<bool>(), true);
  EXPECT_EQ(cdr.next<bool>(), false);
}

TEST(MessageEncoder, throws_an_error_naming_the_field_that_does_not_fit) {
  const MessageEncoder encoder("test_msgs/msg/UnboundedSequences");
  try {
    // The first element 1 passes. The error path names index 1, where "two" is not an integer.
    encoder.encode({{"int32_values", {1, "two"}}});
    // FAIL covers the case where no exception is thrown. An exception of another type is caught by
    // gtest and also fails the test.
    FAIL() << "no error";
  } catch (const tarnwick_tools::EncodeError& error) {
    EXPECT_STREQ(error.what(),
                 "field 'int32_values[1]': expected an integer (int32), got string \"two\"");
  }
}

}  // namespace
