#include "tarnwick_tools/message_encoder.hpp"

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <fastcdr/exceptions/NotEnoughMemoryException.h>
#include <rclcpp/typesupport_helpers.hpp>
#include <rosidl_typesupport_introspection_cpp/field_types.hpp>

#include "encoder/cdr_writer.hpp"
#include "encoder/default_values.hpp"
#include "encoder/message_members.hpp"

namespace tarnwick_tools {

namespace {

constexpr size_t kInitialRoom = 1024;

}  // namespace

MessageEncoder::MessageEncoder(const std::string& type) : type_(type) {
  try {
    library_ = rclcpp::get_typesupport_library(type, kIntrospectionCpp);
    members_ =
        &introspection_of(rclcpp::get_typesupport_handle(type, kIntrospectionCpp, *library_));
  } catch (const std::exception& error) {
    throw EncodeError("unknown message type '" + type + "': " + error.what());
  }
  collect_defaults(*members_);
}

MessageEncoder::~MessageEncoder() = default;

void MessageEncoder::collect_defaults(const Members& members) {
  if (defaults_.count(&members) != 0) {
    return;
  }
  defaults_.emplace(&members, default_values(members));
  for (uint32_t i = 0; i < members.member_count_; ++i) {
    const MessageMember& member = members.members_[i];
    if (member.type_id_ == rosidl_typesupport_introspection_cpp::ROS_TYPE_MESSAGE) {
      collect_defaults(introspection_of(member.members_));
    }
  }
}

std::vector<uint8_t> MessageEncoder::encode(const nlohmann::json& message, ByteOrder order) const {
  const auto endianness = order == ByteOrder::big_endian
                              ? eprosima::fastcdr::Cdr::BIG_ENDIANNESS
                              : eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS;
  // Fast CDR skips alignment gaps without writing them, so it writes into zeroed memory of our
  // own, which cannot grow: a message that does not fit is written again into twice the room.
  for (size_t room = kInitialRoom;; room *= 2) {
    std::vector<char> memory(room, 0);
    eprosima::fastcdr::FastBuffer buffer(memory.data(), memory.size());
    eprosima::fastcdr::Cdr cdr(buffer, endianness, eprosima::fastcdr::Cdr::DDS_CDR);
    try {
      cdr.serialize_encapsulation();
      CdrWriter(cdr, defaults_).write_message(*members_, message, "");
    } catch (const eprosima::fastcdr::exception::NotEnoughMemoryException&) {
      continue;
    }
    // DDS carries payloads in multiples of 4 bytes; the options' last two bits say how many
    // bytes of padding end the message, so a reader gets back exactly these bytes.
    const size_t length = cdr.getSerializedDataLength();
    const size_t padding = (4 - length % 4) % 4;
    if (length + padding > room) {
      continue;
    }
    std::vector<uint8_t> bytes(memory.begin(),
                               memory.begin() + static_cast<std::ptrdiff_t>(length + padding));
    bytes[3] = static_cast<uint8_t>(padding);
    return bytes;
  }
}

const nlohmann::json& MessageEncoder::defaults() const { return defaults_.at(members_); }

}  // namespace tarnwick_tools
