#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

/// Kind of one message field. 1 to 16 equal the introspection type ids of the same kinds.
enum class RosDataType : int32_t {
  FLOAT32 = 1,
  FLOAT64 = 2,
  BOOL = 6,
  BYTE = 7,
  UINT8 = 8,
  INT8 = 9,
  UINT16 = 10,
  INT16 = 11,
  UINT32 = 12,
  INT32 = 13,
  UINT64 = 14,
  INT64 = 15,
  STRING = 16,
  MESSAGE = 18,
  UNSUPPORTED = 99,
};

/// One field of a message type; a field table is a vector of these in declaration order.
struct MessageField {
  RosDataType type = RosDataType::UNSUPPORTED;
  std::string name;
  bool is_array = false;
  size_t array_size = 0;  ///< Fixed array size or sequence bound; 0 for an unbounded sequence.
  bool is_builtin = false;
  std::string message_namespace;
  std::vector<MessageField> nested_fields;
  /// A bounded sequence: the data carries an element count of at most `array_size`.
  bool is_upper_bound = false;
};

}  // namespace tarnwick
