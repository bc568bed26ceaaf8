#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vantrel {

/// A bounds-checked reader over a CDR payload. It advances the caller's offset in place, so
/// the offset stays where a failure happened. `what` names the field being read in errors.
class CdrCursor {
 public:
  CdrCursor(const uint8_t* data, size_t size, size_t& offset, bool swap)
      : data_(data), size_(size), offset_(offset), swap_(swap) {}

  size_t offset() const { return offset_; }
  /// Bytes between the offset and the end (0 when an alignment gap ran past the end).
  size_t left() const { return offset_ < size_ ? size_ - offset_ : 0; }
  bool swap() const { return swap_; }
  const uint8_t* here() const { return data_ + offset_; }

  void align(size_t alignment) {
    const size_t remainder = offset_ % alignment;
    if (remainder != 0) {
      offset_ += alignment - remainder;
    }
  }

  /// Throws unless `bytes` bytes follow the offset.
  void need(size_t bytes, const std::string& what) const {
    if (bytes > left()) {
      fail(what, std::to_string(bytes) + " bytes needed, " + std::to_string(left()) + " left");
    }
  }

  void skip(size_t bytes) { offset_ += bytes; }

  /// Aligns to the value's size, checks and reads it in the payload's byte order.
  template <typename T>
  T read(const std::string& what) {
    if (sizeof(T) > 1) {
      align(sizeof(T));
    }
    need(sizeof(T), what);
    const T value = load<T>(data_ + offset_, swap_);
    offset_ += sizeof(T);
    return value;
  }

  /// The value at `at`, which the caller has checked; byte-swapped when `swap`.
  template <typename T>
  static T load(const uint8_t* at, bool swap) {
    using Bits = typename BitsOf<sizeof(T)>::type;
    Bits bits;
    std::memcpy(&bits, at, sizeof bits);
    if (swap) {
      bits = byte_swap(bits);
    }
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  [[noreturn]] void fail(const std::string& what, const std::string& problem) const {
    throw std::runtime_error("Cannot decode field '" + what + "' at offset " +
                             std::to_string(offset_) + ": " + problem);
  }

 private:
  template <size_t N>
  struct BitsOf;

  static uint8_t byte_swap(uint8_t bits) { return bits; }
  static uint16_t byte_swap(uint16_t bits) { return __builtin_bswap16(bits); }
  static uint32_t byte_swap(uint32_t bits) { return __builtin_bswap32(bits); }
  static uint64_t byte_swap(uint64_t bits) { return __builtin_bswap64(bits); }

  const uint8_t* data_;
  size_t size_;
  size_t& offset_;
  bool swap_;
};

template <>
struct CdrCursor::BitsOf<1> {
  using type = uint8_t;
};
template <>
struct CdrCursor::BitsOf<2> {
  using type = uint16_t;
};
template <>
struct CdrCursor::BitsOf<4> {
  using type = uint32_t;
};
template <>
struct CdrCursor::BitsOf<8> {
  using type = uint64_t;
};

}  // namespace vantrel
