#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dds_bench {

/// Both sides carry std_msgs/msg/UInt8MultiArray: an empty layout, then `payload_size` data bytes
/// whose first eight hold the step number and the sample's sequence number within the step.
constexpr const char* kRosType = "std_msgs/msg/UInt8MultiArray";
constexpr const char* kDdsType = "std_msgs::msg::dds_::UInt8MultiArray_";
/// Encapsulation header, layout.dim length, layout.data_offset, data length.
constexpr size_t kDataOffset = 16;

/// The CDR image (encapsulation header included) of a message with `payload_size` data bytes.
inline std::vector<uint8_t> make_payload(size_t payload_size) {
  std::vector<uint8_t> bytes(kDataOffset + payload_size, 0xA5);
  const uint8_t header[4] = {0x00, 0x01, 0x00, 0x00};  // classic CDR, little endian
  std::memcpy(bytes.data(), header, sizeof header);
  const uint32_t zero = 0;
  const auto length = static_cast<uint32_t>(payload_size);
  std::memcpy(bytes.data() + 4, &zero, 4);
  std::memcpy(bytes.data() + 8, &zero, 4);
  std::memcpy(bytes.data() + 12, &length, 4);
  return bytes;
}

/// Stamps step and sequence number into a payload made by make_payload (payload_size >= 8).
inline void stamp(uint8_t* bytes, uint32_t step, uint32_t sequence) {
  std::memcpy(bytes + kDataOffset, &step, 4);
  std::memcpy(bytes + kDataOffset + 4, &sequence, 4);
}

/// The step a received payload belongs to, or UINT32_MAX when it is too short to carry one.
inline uint32_t step_of(const uint8_t* bytes, size_t size) {
  uint32_t step = UINT32_MAX;
  if (size >= kDataOffset + 8) {
    std::memcpy(&step, bytes + kDataOffset, 4);
  }
  return step;
}

}  // namespace dds_bench
