#pragma once

#include <cstddef>

#include "rcl/allocator.h"
#include "rcl/types.h"

namespace rclcpp {

/// A serialized (CDR) message: owns an rcutils byte array. With a Fast DDS publisher or
/// subscription it holds the encapsulation header followed by the CDR body.
class SerializedMessage {
 public:
  explicit SerializedMessage(const rcl_allocator_t& allocator = rcl_get_default_allocator());
  SerializedMessage(size_t initial_capacity,
                    const rcl_allocator_t& allocator = rcl_get_default_allocator());
  SerializedMessage(const SerializedMessage& other);
  explicit SerializedMessage(const rcl_serialized_message_t& other);
  SerializedMessage(SerializedMessage&& other);
  explicit SerializedMessage(rcl_serialized_message_t&& other);
  SerializedMessage& operator=(const SerializedMessage& other);
  SerializedMessage& operator=(const rcl_serialized_message_t& other);
  SerializedMessage& operator=(SerializedMessage&& other);
  SerializedMessage& operator=(rcl_serialized_message_t&& other);
  virtual ~SerializedMessage();

  rcl_serialized_message_t& get_rcl_serialized_message();
  const rcl_serialized_message_t& get_rcl_serialized_message() const;

  /// Number of bytes in use.
  size_t size() const;
  size_t capacity() const;
  /// Grows or shrinks the buffer to `capacity` bytes (the size is cut when it is larger).
  void reserve(size_t capacity);
  /// Hands the array to the caller, who must finalize it; this message is left empty.
  rcl_serialized_message_t release_rcl_serialized_message();

 private:
  void copy_from(const rcl_serialized_message_t& other);
  void release();

  rcl_serialized_message_t serialized_message_;
};

}  // namespace rclcpp
