/*
 * Decodes classic CDR payloads into JSON by walking a MessageField table. read_encapsulation
 * checks the 4-byte header and reports the byte order. A CdrCursor over the bytes after the header
 * is then driven by decode_message, which recurses into nested messages and arrays. Offsets are
 * counted from the first payload byte. Every read is checked against the bytes left, and element
 * counts taken from the data are bounded by message_min_size before anything is reserved, so a
 * corrupt payload ends in a std::runtime_error that names the field and the offset.
 */
#include "vantrel/cdr_decoder.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "cdr_cursor.hpp"

namespace vantrel {

namespace {

using nlohmann::json;
using tarnwick::MessageField;
using tarnwick::RosDataType;

// Field name shown in error messages when a lone builtin value is decoded outside any field table.
const std::string kUnnamedValue = "(value)";

// Marked noreturn so the switch defaults that call it need no return value.
[[noreturn]] void throw_unsupported() { throw std::runtime_error("Unsupported builtin type."); }

// Clamps to the largest size_t instead of wrapping, so a minimum size summed from huge table
// counts stays huge rather than turning into a small number that would let a corrupt count
// through.
size_t saturating_add(size_t a, size_t b) {
  size_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<size_t>::max() : sum;
}

// Same clamp for products: on a 64-bit size_t, a fixed array of 2^62 uint64 elements gives the
// maximum instead of the wrapped 0.
size_t saturating_mul(size_t a, size_t b) {
  size_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<size_t>::max() : product;
}

/// Bytes one value of a fixed-size kind takes (strings: their length word); 0 for kinds the
/// decoder cannot read.
size_t builtin_size(RosDataType kind) {
  // Strings give 4 because an empty string can be just its length word. Kinds without a case here,
  // such as MESSAGE or UNSUPPORTED, give 0, which element_count treats as unreadable for builtin
  // fields.
  switch (kind) {
    case RosDataType::BOOL:
    case RosDataType::BYTE:
    case RosDataType::UINT8:
    case RosDataType::INT8:
      return 1;
    case RosDataType::UINT16:
    case RosDataType::INT16:
      return 2;
    case RosDataType::FLOAT32:
    case RosDataType::UINT32:
    case RosDataType::INT32:
    case RosDataType::STRING:
      return 4;
    case RosDataType::FLOAT64:
    case RosDataType::UINT64:
    case RosDataType::INT64:
      return 8;
    default:
      return 0;
  }
}

// True for sequences, unbounded (array_size 0) or bounded, whose element count is a 4-byte word in
// the data; false for fixed arrays, whose count comes from the table.
bool count_in_data(const MessageField& field) {
  return field.array_size == 0 || field.is_upper_bound;
}

// Declared ahead because it and element_min_size call each other for nested messages.
size_t message_min_size(const std::vector<MessageField>& fields);

/// The fewest bytes one element of the field takes, alignment gaps not counted.
size_t element_min_size(const MessageField& field) {
  return field.is_builtin ? builtin_size(field.type) : message_min_size(field.nested_fields);
}

/// The fewest bytes one message of the table takes: a lower bound that lets a corrupt element
/// count be rejected before anything is allocated.
size_t message_min_size(const std::vector<MessageField>& fields) {
  // Example: the fields int32 a, float64[3] b and string[] c give 4 + 24 + 4 = 32. The sequence
  // counts only its count word, since it may be empty.
  size_t total = 0;
  for (const MessageField& field : fields) {
    size_t size = 0;
    if (!field.is_array) {
      size = element_min_size(field);
    } else if (count_in_data(field)) {
      size = 4;
    } else {
      size = saturating_mul(field.array_size, element_min_size(field));
    }
    total = saturating_add(total, size);
  }
  return total;
}

// A CDR string length includes the terminating byte: a length of 6 for "hello" keeps 5 characters
// and skips all 6. A length of 0 is accepted as an empty string. The length is checked against the
// bytes left before any character is copied.
void decode_string(CdrCursor& cursor, json& output, const std::string& what) {
  const auto length = cursor.read<uint32_t>(what);
  if (length == 0) {
    output = json::string_t();
    return;
  }
  if (length > cursor.left()) {
    cursor.fail(what, "string length " + std::to_string(length) + " does not fit in the " +
                          std::to_string(cursor.left()) + " bytes left");
  }
  const auto* begin = reinterpret_cast<const char*>(cursor.here());
  output = json::string_t(begin, length - 1);
  cursor.skip(length);
}

// Widens each kind to a JSON type that holds it without loss: float32 becomes double, unsigned
// kinds become uint64, and signed kinds become int64 so the sign survives. A bool is true for any
// nonzero byte, and each read first aligns to the value's own size.
void decode_value(CdrCursor& cursor, RosDataType kind, json& output, const std::string& what) {
  switch (kind) {
    case RosDataType::FLOAT32:
      output = static_cast<double>(cursor.read<float>(what));
      return;
    case RosDataType::FLOAT64:
      output = cursor.read<double>(what);
      return;
    case RosDataType::BOOL:
      output = cursor.read<uint8_t>(what) != 0;
      return;
    case RosDataType::BYTE:
    case RosDataType::UINT8:
      output = static_cast<uint64_t>(cursor.read<uint8_t>(what));
      return;
    case RosDataType::INT8:
      output = static_cast<int64_t>(cursor.read<int8_t>(what));
      return;
    case RosDataType::UINT16:
      output = static_cast<uint64_t>(cursor.read<uint16_t>(what));
      return;
    case RosDataType::INT16:
      output = static_cast<int64_t>(cursor.read<int16_t>(what));
      return;
    case RosDataType::UINT32:
      output = static_cast<uint64_t>(cursor.read<uint32_t>(what));
      return;
    case RosDataType::INT32:
      output = static_cast<int64_t>(cursor.read<int32_t>(what));
      return;
    case RosDataType::UINT64:
      output = cursor.read<uint64_t>(what);
      return;
    case RosDataType::INT64:
      output = cursor.read<int64_t>(what);
      return;
    case RosDataType::STRING:
      decode_string(cursor, output, what);
      return;
    default:
      throw_unsupported();
  }
}

/// Appends `count` values stored as `Raw`, converted to `Json`, from checked bytes.
template <typename Raw, typename Json>
void append_values(CdrCursor& cursor, size_t count, json::array_t& array) {
  const uint8_t* at = cursor.here();
  // The swap test is made once, outside the per-element loop; the caller has already checked all
  // count * sizeof(Raw) bytes.
  if (cursor.swap()) {
    for (size_t i = 0; i < count; ++i, at += sizeof(Raw)) {
      array.emplace_back(static_cast<Json>(CdrCursor::load<Raw>(at, true)));
    }
  } else {
    for (size_t i = 0; i < count; ++i, at += sizeof(Raw)) {
      array.emplace_back(static_cast<Json>(CdrCursor::load<Raw>(at, false)));
    }
  }
  cursor.skip(count * sizeof(Raw));
}

/// Elements of a fixed-size kind lie back to back after one alignment gap: one check for all.
template <typename Raw, typename Json>
void append_fixed_size(CdrCursor& cursor, size_t count, json::array_t& array,
                       const std::string& what) {
  // An empty array adds no alignment padding, so the offset stays right after the count word.
  if (count == 0) {
    return;
  }
  if (sizeof(Raw) > 1) {
    cursor.align(sizeof(Raw));
  }
  // One bounds check covers the whole run. For a sequence, element_count bounded count by the
  // bytes left before this alignment, so this check still catches the padding.
  cursor.need(count * sizeof(Raw), what);
  append_values<Raw, Json>(cursor, count, array);
}

// Bools take one byte each and need no alignment.
void append_bools(CdrCursor& cursor, size_t count, json::array_t& array, const std::string& what) {
  cursor.need(count, what);
  const uint8_t* at = cursor.here();
  for (size_t i = 0; i < count; ++i) {
    array.emplace_back(at[i] != 0);
  }
  cursor.skip(count);
}

void decode_message(CdrCursor& cursor, const std::vector<MessageField>& fields, json& output);

void append_builtins(CdrCursor& cursor, const MessageField& field, size_t count,
                     json::array_t& array) {
  const std::string& what = field.name;
  switch (field.type) {
    case RosDataType::FLOAT32:
      return append_fixed_size<float, double>(cursor, count, array, what);
    case RosDataType::FLOAT64:
      return append_fixed_size<double, double>(cursor, count, array, what);
    case RosDataType::BOOL:
      return append_bools(cursor, count, array, what);
    case RosDataType::BYTE:
    case RosDataType::UINT8:
      return append_fixed_size<uint8_t, uint64_t>(cursor, count, array, what);
    case RosDataType::INT8:
      return append_fixed_size<int8_t, int64_t>(cursor, count, array, what);
    case RosDataType::UINT16:
      return append_fixed_size<uint16_t, uint64_t>(cursor, count, array, what);
    case RosDataType::INT16:
      return append_fixed_size<int16_t, int64_t>(cursor, count, array, what);
    case RosDataType::UINT32:
      return append_fixed_size<uint32_t, uint64_t>(cursor, count, array, what);
    case RosDataType::INT32:
      return append_fixed_size<int32_t, int64_t>(cursor, count, array, what);
    case RosDataType::UINT64:
      return append_fixed_size<uint64_t, uint64_t>(cursor, count, array, what);
    case RosDataType::INT64:
      return append_fixed_size<int64_t, int64_t>(cursor, count, array, what);
    case RosDataType::STRING:
      // Strings vary in length, so each one is checked and read on its own.
      for (size_t i = 0; i < count; ++i) {
        array.emplace_back();
        decode_string(cursor, array.back(), what);
      }
      return;
    default:
      // An unsupported kind is an error only when it has elements; with none it yields an empty
      // array.
      if (count != 0) {
        throw_unsupported();
      }
  }
}

/// The element count of an array field: from the table for a fixed-size array, from the data
/// (checked against the bound and the bytes left) for a sequence.
size_t element_count(CdrCursor& cursor, const MessageField& field) {
  // A fixed-size array reads no count word; its count comes from the table.
  if (!count_in_data(field)) {
    return static_cast<uint32_t>(field.array_size);
  }
  const size_t count = cursor.read<uint32_t>(field.name);
  if (field.is_upper_bound && count > field.array_size) {
    cursor.fail(field.name, "element count " + std::to_string(count) + " exceeds the bound " +
                                std::to_string(field.array_size));
  }
  // Returns before the unsupported-kind check, so an empty sequence of an unreadable kind decodes
  // as [].
  if (count == 0) {
    return 0;
  }
  if (field.is_builtin && builtin_size(field.type) == 0) {
    throw_unsupported();
  }
  // Elements of messages without fields take no bytes; one byte each still bounds what a
  // corrupt count can make the decoder allocate.
  const size_t element_size = std::max<size_t>(element_min_size(field), 1);
  // Divides instead of multiplying, so the test cannot overflow. Example: 100 bytes left and int32
  // elements allow 25, so a count of 30 fails here before any reserve.
  if (count > cursor.left() / element_size) {
    cursor.fail(field.name, "element count " + std::to_string(count) + " does not fit in the " +
                                std::to_string(cursor.left()) + " bytes left");
  }
  return count;
}

void decode_array(CdrCursor& cursor, const MessageField& field, json& output) {
  // Replaces whatever the member held before with an empty array.
  output = json::array();
  const size_t count = element_count(cursor, field);
  auto& array = output.get_ref<json::array_t&>();
  // For a sequence, count is at most one element per remaining byte, which bounds this reserve.
  array.reserve(count);
  if (field.is_builtin) {
    append_builtins(cursor, field, count, array);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    array.emplace_back();
    decode_message(cursor, field.nested_fields, array.back());
  }
}

void decode_message(CdrCursor& cursor, const std::vector<MessageField>& fields, json& output) {
  // An empty table leaves the output untouched, so a message without fields decodes as JSON null.
  if (fields.empty()) {
    return;
  }
  // An existing object keeps its members; members with the same name as a field are overwritten.
  if (output.is_null()) {
    output = json::object();
  }
  // object_t is an ordered map by default, so the dumped JSON lists members by name, not in
  // declaration order.
  auto& members = output.get_ref<json::object_t&>();
  for (const MessageField& field : fields) {
    // operator[] inserts the member as null, and the field is then decoded in place.
    json& member = members[field.name];
    if (field.is_array) {
      decode_array(cursor, field, member);
    } else if (field.is_builtin) {
      decode_value(cursor, field.type, member, field.name);
    } else {
      // Decoded into a fresh value and moved in, so the nested message never merges into what the
      // member held.
      json nested;
      decode_message(cursor, field.nested_fields, nested);
      member = std::move(nested);
    }
  }
}

}  // namespace

// Free-standing counterpart of CdrCursor::align. The alignment must be positive, since 0 would
// divide by zero.
void align_offset(size_t& offset, int alignment) {
  const auto step = static_cast<size_t>(alignment);
  const size_t remainder = offset % step;
  if (remainder != 0) {
    offset += step - remainder;
  }
}

// Returns true when the payload is little-endian. Only the classic CDR identifiers 00 00
// (big-endian) and 00 01 (little-endian) pass, and the last two header bytes are not read. A
// buffer of exactly 4 bytes leaves an empty payload.
bool read_encapsulation(const uint8_t* buffer, size_t size) {
  if (size < 4) {
    throw std::runtime_error("Serialized message of " + std::to_string(size) +
                             " bytes is shorter than its 4-byte encapsulation header");
  }
  if (buffer[0] != 0x00 || buffer[1] > 0x01) {
    char identifier[8];
    // "XX XX" takes 5 characters plus the terminator, which fits in the 8-byte buffer.
    std::snprintf(identifier, sizeof identifier, "%02X %02X", buffer[0], buffer[1]);
    throw std::runtime_error(std::string("Unsupported encapsulation ") + identifier +
                             ": only classic CDR (00 00, 00 01) is decoded");
  }
  return buffer[1] == 0x01;
}

void deserialize_builtin(const uint8_t* payload, size_t payload_size, size_t& offset,
                         RosDataType kind, json& output, bool is_little_endian,
                         bool host_is_little_endian) {
  // Bytes are swapped only when the payload's byte order differs from the host's.
  CdrCursor cursor(payload, payload_size, offset, is_little_endian != host_is_little_endian);
  decode_value(cursor, kind, output, kUnnamedValue);
}

void deserialize_message(const uint8_t* payload, size_t payload_size, size_t& offset,
                         const std::vector<MessageField>& fields, json& output,
                         bool is_little_endian, bool host_is_little_endian) {
  CdrCursor cursor(payload, payload_size, offset, is_little_endian != host_is_little_endian);
  decode_message(cursor, fields, output);
}

json decode_serialized_message(const uint8_t* buffer, size_t size,
                               const std::vector<MessageField>& fields) {
  // Rejects buffers under 4 bytes first, so size - 4 below cannot wrap.
  const bool little_endian = read_encapsulation(buffer, size);
  json output;
  size_t offset = 0;
  // The offset starts at 0 on the first payload byte, which is where CDR alignment is measured
  // from.
  deserialize_message(buffer + 4, size - 4, offset, fields, output, little_endian);
  return output;
}

}  // namespace vantrel
