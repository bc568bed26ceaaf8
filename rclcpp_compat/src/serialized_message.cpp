/*
 * Wraps an rcutils byte array that the message owns. Each constructor or assignment either
 * allocates a fresh array and copies the used bytes, or takes the source's array and leaves a
 * zero-initialised one behind. release() finalises any buffer and re-zeroes the array, so
 * destroying or reassigning a moved-from message frees nothing twice. Allocation failures surface
 * as std::bad_alloc.
 */
#include "rclcpp/serialized_message.hpp"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include <rcutils/types/uint8_array.h>

namespace rclcpp {

namespace {

// Failure throws instead of returning, so no constructor leaves a half-built message.
rcl_serialized_message_t make_array(size_t capacity, const rcl_allocator_t& allocator) {
  rcl_serialized_message_t array = rcutils_get_zero_initialized_uint8_array();
  // A moved-from message has no allocator; its copies use the default one.
  const rcl_allocator_t chosen =
      rcutils_allocator_is_valid(&allocator) ? allocator : rcl_get_default_allocator();
  if (rcutils_uint8_array_init(&array, capacity, &chosen) != RCUTILS_RET_OK) {
    throw std::bad_alloc();
  }
  return array;
}

}  // namespace

SerializedMessage::SerializedMessage(const rcl_allocator_t& allocator)
    : SerializedMessage(0u, allocator) {}

SerializedMessage::SerializedMessage(size_t initial_capacity, const rcl_allocator_t& allocator)
    : serialized_message_(make_array(initial_capacity, allocator)) {}

SerializedMessage::SerializedMessage(const SerializedMessage& other)
    : SerializedMessage(other.serialized_message_) {}

// The copy gets the source's capacity, not just its length; copy_from then brings over the used
// bytes. For example, capacity 64 with length 10 gives a 64-byte buffer holding 10 bytes.
SerializedMessage::SerializedMessage(const rcl_serialized_message_t& other)
    : serialized_message_(make_array(other.buffer_capacity, other.allocator)) {
  copy_from(other);
}

SerializedMessage::SerializedMessage(SerializedMessage&& other)
    : serialized_message_(
          std::exchange(other.serialized_message_, rcutils_get_zero_initialized_uint8_array())) {}

SerializedMessage::SerializedMessage(rcl_serialized_message_t&& other)
    : serialized_message_(std::exchange(other, rcutils_get_zero_initialized_uint8_array())) {}

SerializedMessage& SerializedMessage::operator=(const SerializedMessage& other) {
  if (this != &other) {
    *this = other.serialized_message_;
  }
  return *this;
}

// The self-check compares against the held array itself, because releasing first would free the
// bytes about to be copied.
SerializedMessage& SerializedMessage::operator=(const rcl_serialized_message_t& other) {
  if (&other != &serialized_message_) {
    // Released before allocating, so if make_array throws, this message is left empty rather than
    // holding a freed buffer.
    release();
    serialized_message_ = make_array(other.buffer_capacity, other.allocator);
    copy_from(other);
  }
  return *this;
}

// Goes through the raw rvalue assignment, which releases this message's old buffer before taking
// the source's array.
SerializedMessage& SerializedMessage::operator=(SerializedMessage&& other) {
  if (this != &other) {
    *this = std::move(other.serialized_message_);
    other.serialized_message_ = rcutils_get_zero_initialized_uint8_array();
  }
  return *this;
}

SerializedMessage& SerializedMessage::operator=(rcl_serialized_message_t&& other) {
  if (&other != &serialized_message_) {
    release();
    serialized_message_ = std::exchange(other, rcutils_get_zero_initialized_uint8_array());
  }
  return *this;
}

SerializedMessage::~SerializedMessage() { release(); }

rcl_serialized_message_t& SerializedMessage::get_rcl_serialized_message() {
  return serialized_message_;
}

const rcl_serialized_message_t& SerializedMessage::get_rcl_serialized_message() const {
  return serialized_message_;
}

size_t SerializedMessage::size() const { return serialized_message_.buffer_length; }

size_t SerializedMessage::capacity() const { return serialized_message_.buffer_capacity; }

void SerializedMessage::reserve(size_t capacity) {
  // rcutils refuses to resize to 0 bytes and arrays without an allocator: start afresh instead.
  if (capacity == 0 || !rcutils_allocator_is_valid(&serialized_message_.allocator)) {
    // The allocator is saved before release() zeroes it. make_array falls back to the default
    // allocator when it is invalid, so reserve(0) leaves a valid zero-capacity array.
    const rcl_allocator_t allocator = serialized_message_.allocator;
    release();
    serialized_message_ = make_array(capacity, allocator);
    return;
  }
  if (rcutils_uint8_array_resize(&serialized_message_, capacity) != RCUTILS_RET_OK) {
    throw std::bad_alloc();
  }
}

// The caller takes the array and must finalise it. This message is left empty, so its destructor
// frees nothing.
rcl_serialized_message_t SerializedMessage::release_rcl_serialized_message() {
  return std::exchange(serialized_message_, rcutils_get_zero_initialized_uint8_array());
}

// Needs a destination capacity of at least other.buffer_length; the callers size it from
// other.buffer_capacity. memcpy is skipped for an empty source, whose buffer may be null.
void SerializedMessage::copy_from(const rcl_serialized_message_t& other) {
  if (other.buffer_length > 0) {
    std::memcpy(serialized_message_.buffer, other.buffer, other.buffer_length);
  }
  serialized_message_.buffer_length = other.buffer_length;
}

// A null buffer means a zero-initialised or moved-from array, so fini is skipped. The array is
// re-zeroed either way.
void SerializedMessage::release() {
  if (serialized_message_.buffer != nullptr) {
    // Nothing to do about a failure while releasing.
    const rcutils_ret_t ret = rcutils_uint8_array_fini(&serialized_message_);
    static_cast<void>(ret);
  }
  serialized_message_ = rcutils_get_zero_initialized_uint8_array();
}

}  // namespace rclcpp
