#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>
#include <tarnwick/message_field.hpp>

namespace vantrel {

// The CDR-to-JSON decoder. Offsets count from the first payload byte (the byte after the
// 4-byte encapsulation header), so alignment is relative to it. No read goes past
// `payload_size`: data that runs out, an element count or string length that cannot fit in
// the bytes left (checked before anything is allocated) and a bounded sequence longer than its
// bound are std::runtime_error naming the field and the offset. A kind the decoder cannot read
// (UNSUPPORTED, or MESSAGE where a builtin value is expected) is std::runtime_error
// "Unsupported builtin type." before its bytes are consumed. On any error the offset stays
// where the failure happened and the output holds what was decoded so far.

/// Raises `offset` to the next multiple of `alignment` (2, 4 or 8).
void align_offset(size_t& offset, int alignment);

/// Checks the encapsulation header and returns true for little-endian data. Only the classic
/// CDR identifiers 00 00 (big-endian) and 00 01 (little-endian) are accepted; the two option
/// bytes are ignored. Throws std::runtime_error when `size` < 4 or for any other identifier.
bool read_encapsulation(const uint8_t* buffer, size_t size);

/// Reads one value of `kind` at `offset` (aligned first as the kind needs) and replaces
/// `output` with it: floats as doubles, signed kinds as signed and unsigned kinds as unsigned
/// JSON integers, strings without their terminating byte.
void deserialize_builtin(const uint8_t* payload, size_t payload_size, size_t& offset,
                         tarnwick::RosDataType kind, nlohmann::json& output, bool is_little_endian,
                         bool host_is_little_endian = true);

/// Reads one message of the table's type and sets one member of `output` per field (a null
/// `output` becomes an object; an empty table leaves it untouched). Fixed-size arrays have no
/// count in the data; sequences, bounded ones included, carry a 32-bit count. Nested messages
/// get no alignment of their own.
void deserialize_message(const uint8_t* payload, size_t payload_size, size_t& offset,
                         const std::vector<tarnwick::MessageField>& fields, nlohmann::json& output,
                         bool is_little_endian, bool host_is_little_endian = true);

/// Decodes a whole serialized message (encapsulation header, then the payload) on a
/// little-endian host. Bytes left after the last field (padding) are ignored. Throws the
/// errors of read_encapsulation and deserialize_message.
nlohmann::json decode_serialized_message(const uint8_t* buffer, size_t size,
                                         const std::vector<tarnwick::MessageField>& fields);

}  // namespace vantrel
