/*
 * Builds CDR payloads for ROS 2 test messages with Fast CDR and, alongside, the JSON the decoder
 * must produce for them. Each put_ function writes one message's fields in declared order into a
 * Cdr and returns the matching JSON; nested messages call the writers of their members, so deep
 * types reuse the flat ones. Every value comes from a per-kind generator indexed by a position k,
 * and the writers step k from field to field so neighbouring values differ. CdrMessage owns the
 * buffer and writes the encapsulation header before any writer runs.
 */
#pragma once

// Messages written field by field with eProsima Fast CDR (classic CDR, either byte order),
// each writer returning the JSON document the decoder must give for what it wrote. The field
// order and kinds follow the .msg definitions (a .msg char is a uint8 in ROS 2).

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <nlohmann/json.hpp>

namespace vantrel_test {

using eprosima::fastcdr::Cdr;
using nlohmann::json;

/// A serialized message under construction: the encapsulation header is written first.
class CdrMessage {
 public:
  // buffer_ is declared before cdr_, so it is constructed when cdr_ binds to it; DDS_CDR selects
  // the encapsulated format whose header serialize_encapsulation writes.
  explicit CdrMessage(bool little_endian)
      : cdr_(buffer_, little_endian ? Cdr::LITTLE_ENDIANNESS : Cdr::BIG_ENDIANNESS, Cdr::DDS_CDR) {
    cdr_.serialize_encapsulation();
  }
  Cdr& cdr() { return cdr_; }
  std::vector<uint8_t> bytes() const {
    const auto* data = reinterpret_cast<const uint8_t*>(buffer_.getBuffer());
    // Copies only the serialized length from the buffer's start, not the buffer's whole capacity.
    return std::vector<uint8_t>(data, data + cdr_.getSerializedDataLength());
  }

 private:
  eprosima::fastcdr::FastBuffer buffer_;
  Cdr cdr_;
};

// The value of each kind at position k.
inline bool bool_at(int k) { return k % 3 != 1; }
// Each position steps the value by a fixed amount, wrapping through the cast: byte_at(0) is 171
// and byte_at(1) is 184.
inline uint8_t byte_at(int k) { return static_cast<uint8_t>(171 + 13 * k); }
inline char char_at(int k) { return static_cast<char>('a' + k % 26); }
// Multiples of 0.25 are exact in float, so widening to double in as_json keeps the expected value
// equal to what was written; k 0 gives -1.25 and k 5 gives 1.25.
inline float float32_at(int k) { return -1.25f + 0.5f * static_cast<float>(k); }
inline double float64_at(int k) { return 3.0625 - 1.5 * k; }
// Example: k 0 gives -128 and k 1 gives -121, climbing by 7 per position.
inline int8_t int8_at(int k) { return static_cast<int8_t>(-128 + (7 * k) % 256); }
inline uint8_t uint8_at(int k) { return static_cast<uint8_t>(255 - (3 * k) % 256); }
inline int16_t int16_at(int k) { return static_cast<int16_t>(-32768 + (1000 * k) % 65536); }
inline uint16_t uint16_at(int k) { return static_cast<uint16_t>(65535 - (1000 * k) % 65536); }
inline int32_t int32_at(int k) { return std::numeric_limits<int32_t>::min() + 100000 * k; }
inline uint32_t uint32_at(int k) { return 4294967295u - 100000u * static_cast<uint32_t>(k); }
inline int64_t int64_at(int k) { return std::numeric_limits<int64_t>::min() + 1000000007LL * k; }
inline uint64_t uint64_at(int k) {
  return std::numeric_limits<uint64_t>::max() - 1000000007ULL * static_cast<uint64_t>(k);
}
// Cycles on k % 4, so any four consecutive positions cover all four cases, the empty string among
// them.
inline std::string string_at(int k) {
  switch (k % 4) {
    case 0:
      return "";
    case 1:
      return "x";
    case 2:
      return "h\xc3\xa9llo";
    default:
      return "line " + std::to_string(k);
  }
}

enum class Shape { kArray, kSequence };

/// n values of one kind from position k, as a fixed array or a sequence (count first).
template <typename T, typename Value, typename ToJson>
json put_collection(Cdr& cdr, Shape shape, size_t n, int k, Value value, ToJson to_json) {
  // Element i uses position k + i and is stored for the CDR write and pushed as JSON in the same
  // step, so expected[i] always matches the i-th written element.
  std::vector<T> values;
  json expected = json::array();
  for (size_t i = 0; i < n; ++i) {
    values.push_back(value(k + static_cast<int>(i)));
    expected.push_back(to_json(values.back()));
  }
  // A sequence goes through Fast CDR's vector overload, which writes a uint32 count before the
  // elements; a fixed array has no count, so only the elements are written.
  if (shape == Shape::kSequence) {
    cdr.serialize(values);
  } else {
    // const_reference is a plain bool value for std::vector<bool>, whose packed elements cannot
    // bind to const bool&, so this loop works for every kind.
    for (typename std::vector<T>::const_reference v : values) {
      cdr.serialize(v);
    }
  }
  return expected;
}

inline json as_json(bool v) { return v; }
// A char becomes its unsigned byte value, matching a .msg char being a uint8; 'a' is expected as
// 97.
inline json as_json(char v) { return static_cast<uint64_t>(static_cast<unsigned char>(v)); }
inline json as_json(float v) { return static_cast<double>(v); }
inline json as_json(double v) { return v; }
// Signed kinds widen to int64 and unsigned ones to uint64, so each expected value stays a JSON
// integer of its own signedness.
inline json as_json(int8_t v) { return static_cast<int64_t>(v); }
inline json as_json(uint8_t v) { return static_cast<uint64_t>(v); }
inline json as_json(int16_t v) { return static_cast<int64_t>(v); }
inline json as_json(uint16_t v) { return static_cast<uint64_t>(v); }
inline json as_json(int32_t v) { return static_cast<int64_t>(v); }
inline json as_json(uint32_t v) { return static_cast<uint64_t>(v); }
inline json as_json(int64_t v) { return v; }
inline json as_json(uint64_t v) { return v; }
inline json as_json(const std::string& v) { return v; }

/// The fourteen collections bool ... string of Arrays and the sequence types, named
/// <kind><suffix>.
inline void put_primitive_collections(Cdr& cdr, Shape shape, size_t n, int k,
                                      const std::string& suffix, json& out) {
  // A generic lambda picks the as_json overload for each T; an overload set like as_json cannot be
  // passed as one function argument.
  auto to_json = [](const auto& v) { return as_json(v); };
  // The collections follow the message's declared order, bool through string; CDR carries no field
  // names, so reordering these lines breaks every expectation after the change.
  out["bool" + suffix] = put_collection<bool>(cdr, shape, n, k, bool_at, to_json);
  out["byte" + suffix] = put_collection<uint8_t>(cdr, shape, n, k, byte_at, to_json);
  out["char" + suffix] = put_collection<char>(cdr, shape, n, k, char_at, to_json);
  out["float32" + suffix] = put_collection<float>(cdr, shape, n, k, float32_at, to_json);
  out["float64" + suffix] = put_collection<double>(cdr, shape, n, k, float64_at, to_json);
  out["int8" + suffix] = put_collection<int8_t>(cdr, shape, n, k, int8_at, to_json);
  out["uint8" + suffix] = put_collection<uint8_t>(cdr, shape, n, k, uint8_at, to_json);
  out["int16" + suffix] = put_collection<int16_t>(cdr, shape, n, k, int16_at, to_json);
  out["uint16" + suffix] = put_collection<uint16_t>(cdr, shape, n, k, uint16_at, to_json);
  out["int32" + suffix] = put_collection<int32_t>(cdr, shape, n, k, int32_at, to_json);
  out["uint32" + suffix] = put_collection<uint32_t>(cdr, shape, n, k, uint32_at, to_json);
  out["int64" + suffix] = put_collection<int64_t>(cdr, shape, n, k, int64_at, to_json);
  out["uint64" + suffix] = put_collection<uint64_t>(cdr, shape, n, k, uint64_at, to_json);
  out["string" + suffix] = put_collection<std::string>(cdr, shape, n, k, string_at, to_json);
}

/// test_msgs/msg/BasicTypes, and test_msgs/msg/Defaults (the same fields).
inline json put_basic_types(Cdr& cdr, int k) {
  json out = json::object();
  // Each field takes the next position, k through k + 12, so no two fields share a generator
  // index.
  const bool b = bool_at(k);
  cdr.serialize(b);
  out["bool_value"] = b;
  cdr.serialize(byte_at(k + 1));
  out["byte_value"] = as_json(byte_at(k + 1));
  cdr.serialize(char_at(k + 2));
  out["char_value"] = as_json(char_at(k + 2));
  cdr.serialize(float32_at(k + 3));
  out["float32_value"] = as_json(float32_at(k + 3));
  cdr.serialize(float64_at(k + 4));
  out["float64_value"] = float64_at(k + 4);
  cdr.serialize(int8_at(k + 5));
  out["int8_value"] = as_json(int8_at(k + 5));
  cdr.serialize(uint8_at(k + 6));
  out["uint8_value"] = as_json(uint8_at(k + 6));
  cdr.serialize(int16_at(k + 7));
  out["int16_value"] = as_json(int16_at(k + 7));
  cdr.serialize(uint16_at(k + 8));
  out["uint16_value"] = as_json(uint16_at(k + 8));
  cdr.serialize(int32_at(k + 9));
  out["int32_value"] = as_json(int32_at(k + 9));
  cdr.serialize(uint32_at(k + 10));
  out["uint32_value"] = as_json(uint32_at(k + 10));
  cdr.serialize(int64_at(k + 11));
  out["int64_value"] = int64_at(k + 11);
  cdr.serialize(uint64_at(k + 12));
  out["uint64_value"] = uint64_at(k + 12);
  return out;
}

/// test_msgs/msg/Constants and test_msgs/msg/Empty: rosidl's one placeholder member.
inline json put_placeholder(Cdr& cdr, int k) {
  // The placeholder is a uint8 on the wire, taking one byte and needing no padding before it.
  cdr.serialize(uint8_at(k));
  return {{"structure_needs_at_least_one_member", as_json(uint8_at(k))}};
}

template <typename Put>
json put_messages(Cdr& cdr, Shape shape, size_t n, int k, Put put) {
  // A sequence of messages carries one uint32 count up front; each element then follows inline
  // with no framing of its own.
  if (shape == Shape::kSequence) {
    cdr.serialize(static_cast<uint32_t>(n));
  }
  json out = json::array();
  for (size_t i = 0; i < n; ++i) {
    out.push_back(put(cdr, k + static_cast<int>(i)));
  }
  return out;
}

/// test_msgs/msg/Arrays (shape kArray, n 3) or BoundedSequences/UnboundedSequences (kSequence).
inline json put_collections_message(Cdr& cdr, Shape shape, size_t n, int k) {
  json out = json::object();
  // The _values collections start at k, defaults_values at k + 1 and the _values_default
  // collections at k + 2, so the two groups of primitive collections hold different values.
  put_primitive_collections(cdr, shape, n, k, "_values", out);
  out["basic_types_values"] = put_messages(cdr, shape, n, k, put_basic_types);
  out["constants_values"] = put_messages(cdr, shape, n, k, put_placeholder);
  out["defaults_values"] = put_messages(cdr, shape, n, k + 1, put_basic_types);
  put_primitive_collections(cdr, shape, n, k + 2, "_values_default", out);
  // alignment_check is an int32 written last, after strings and byte data of varying length, so
  // reading it correctly depends on the decoder applying 4-byte alignment.
  cdr.serialize(int32_at(k));
  out["alignment_check"] = as_json(int32_at(k));
  return out;
}

inline json put_arrays(Cdr& cdr, int k) {
  return put_collections_message(cdr, Shape::kArray, 3, k);
}
/// Bounded sequences of 0 to 3 elements, depending on k.
inline json put_bounded_sequences(Cdr& cdr, int k) {
  // Example: k 6 gives 6 % 4 = 2 elements in every collection and nested list of the message.
  return put_collections_message(cdr, Shape::kSequence, static_cast<size_t>(k % 4), k);
}
/// Unbounded sequences of 0 to 4 elements, depending on k.
inline json put_unbounded_sequences(Cdr& cdr, int k) {
  // k 9 gives 4 elements, the most; multiples of 5 give empty sequences.
  return put_collections_message(cdr, Shape::kSequence, static_cast<size_t>(k % 5), k);
}

inline json put_nested(Cdr& cdr, int k) { return {{"basic_types_value", put_basic_types(cdr, k)}}; }

inline json put_multi_nested(Cdr& cdr, int k) {
  const auto fixed = Shape::kArray;
  const auto counted = Shape::kSequence;
  json out = json::object();
  // Each field sets its own outer count and start k, so inner lengths vary too:
  // array_of_bounded_sequences with k 0 holds positions 1, 2 and 3, whose sequences have 1, 2 and
  // 3 elements.
  out["array_of_arrays"] = put_messages(cdr, fixed, 3, k, put_arrays);
  out["array_of_bounded_sequences"] = put_messages(cdr, fixed, 3, k + 1, put_bounded_sequences);
  out["array_of_unbounded_sequences"] = put_messages(cdr, fixed, 3, k, put_unbounded_sequences);
  out["bounded_sequence_of_arrays"] = put_messages(cdr, counted, 2, k, put_arrays);
  out["bounded_sequence_of_bounded_sequences"] =
      put_messages(cdr, counted, 1, k + 3, put_bounded_sequences);
  out["bounded_sequence_of_unbounded_sequences"] =
      put_messages(cdr, counted, 3, k, put_unbounded_sequences);
  out["unbounded_sequence_of_arrays"] = put_messages(cdr, counted, 1, k, put_arrays);
  // A zero count writes only the uint32 0 and yields an empty JSON array.
  out["unbounded_sequence_of_bounded_sequences"] =
      put_messages(cdr, counted, 0, k, put_bounded_sequences);
  out["unbounded_sequence_of_unbounded_sequences"] =
      put_messages(cdr, counted, 2, k + 4, put_unbounded_sequences);
  return out;
}

inline json put_strings(Cdr& cdr, int k) {
  json out = json::object();
  const char* names[] = {"string_value",
                         "string_value_default1",
                         "string_value_default2",
                         "string_value_default3",
                         "string_value_default4",
                         "string_value_default5",
                         "bounded_string_value",
                         "bounded_string_value_default1",
                         "bounded_string_value_default2",
                         "bounded_string_value_default3",
                         "bounded_string_value_default4",
                         "bounded_string_value_default5"};
  // Twelve strings take consecutive positions, so each string_at case appears three times in one
  // message.
  int position = k;
  for (const char* name : names) {
    const std::string value = string_at(position++);
    cdr.serialize(value);
    out[name] = value;
  }
  return out;
}

/// std_msgs/msg/Header.
inline json put_header(Cdr& cdr, int k) {
  // Written in the Header's field order, sec, nanosec and then frame_id; the stamp's two integers
  // are flat on the wire and nested only in the JSON.
  cdr.serialize(int32_at(k));
  cdr.serialize(uint32_at(k + 1));
  const std::string frame = "frame_" + std::to_string(k);
  cdr.serialize(frame);
  return {{"stamp", {{"sec", as_json(int32_at(k))}, {"nanosec", as_json(uint32_at(k + 1))}}},
          {"frame_id", frame}};
}

// Each name takes the next position: with k 2, x is 0.0625 and y is -1.4375.
inline json put_doubles(Cdr& cdr, std::initializer_list<const char*> names, int k) {
  json out = json::object();
  for (const char* name : names) {
    cdr.serialize(float64_at(k));
    out[name] = float64_at(k++);
  }
  return out;
}

/// sensor_msgs/msg/Imu.
inline json put_imu(Cdr& cdr, int k) {
  json out = json::object();
  out["header"] = put_header(cdr, k);
  // The orientation and its covariance both start at k, so the covariance's first entry repeats
  // orientation.x.
  out["orientation"] = put_doubles(cdr, {"x", "y", "z", "w"}, k);
  auto to_json = [](double v) { return as_json(v); };
  // Each covariance is a fixed array of nine doubles, written with no count.
  out["orientation_covariance"] =
      put_collection<double>(cdr, Shape::kArray, 9, k, float64_at, to_json);
  out["angular_velocity"] = put_doubles(cdr, {"x", "y", "z"}, k + 1);
  out["angular_velocity_covariance"] =
      put_collection<double>(cdr, Shape::kArray, 9, k + 1, float64_at, to_json);
  out["linear_acceleration"] = put_doubles(cdr, {"x", "y", "z"}, k + 2);
  out["linear_acceleration_covariance"] =
      put_collection<double>(cdr, Shape::kArray, 9, k + 2, float64_at, to_json);
  return out;
}

/// sensor_msgs/msg/LaserScan with `points` ranges and intensities.
inline json put_laser_scan(Cdr& cdr, int k, size_t points) {
  json out = json::object();
  out["header"] = put_header(cdr, k);
  int position = k;
  // The seven float32 scalars use positions k to k + 6; after them the ranges restart at k and the
  // intensities at k + 1.
  for (const char* name : {"angle_min", "angle_max", "angle_increment", "time_increment",
                           "scan_time", "range_min", "range_max"}) {
    cdr.serialize(float32_at(position));
    out[name] = as_json(float32_at(position++));
  }
  auto to_json = [](float v) { return as_json(v); };
  // Each sequence carries its own uint32 count, and both counts equal points.
  out["ranges"] = put_collection<float>(cdr, Shape::kSequence, points, k, float32_at, to_json);
  out["intensities"] =
      put_collection<float>(cdr, Shape::kSequence, points, k + 1, float32_at, to_json);
  return out;
}

/// sensor_msgs/msg/Image with `bytes` bytes of data.
inline json put_image(Cdr& cdr, int k, size_t bytes) {
  json out = json::object();
  out["header"] = put_header(cdr, k);
  cdr.serialize(uint32_at(k));
  out["height"] = as_json(uint32_at(k));
  cdr.serialize(uint32_at(k + 1));
  out["width"] = as_json(uint32_at(k + 1));
  const std::string encoding = "mono8";
  cdr.serialize(encoding);
  out["encoding"] = encoding;
  // is_bigendian is just a generated value; it does not follow the byte order the CdrMessage was
  // built with.
  cdr.serialize(uint8_at(k));
  out["is_bigendian"] = as_json(uint8_at(k));
  cdr.serialize(uint32_at(k + 2));
  out["step"] = as_json(uint32_at(k + 2));
  auto to_json = [](uint8_t v) { return as_json(v); };
  // Each data byte becomes a separate JSON number in the expected array.
  out["data"] = put_collection<uint8_t>(cdr, Shape::kSequence, bytes, k, uint8_at, to_json);
  return out;
}

/// std_msgs/msg/String.
inline json put_string_message(Cdr& cdr, const std::string& text) {
  // The message's only field, written as a CDR string.
  cdr.serialize(text);
  return {{"data", text}};
}

}  // namespace vantrel_test
