#include "tarnwick_tools/message_encoder.hpp"

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <rclcpp/typesupport_helpers.hpp>
#include <rosidl_typesupport_introspection_cpp/field_types.hpp>

#include "encoder/cdr_writer.hpp"
#include "encoder/default_values.hpp"
#include "encoder/introspection.hpp"

namespace tarnwick_tools {

namespace {

constexpr const char* kIntrospectionCpp = "rosidl_typesupport_introspection_cpp";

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
  eprosima::fastcdr::FastBuffer buffer;
  eprosima::fastcdr::Cdr cdr(buffer,
                             order == ByteOrder::big_endian
                                 ? eprosima::fastcdr::Cdr::BIG_ENDIANNESS
                                 : eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS,
                             eprosima::fastcdr::Cdr::DDS_CDR);
  cdr.serialize_encapsulation();
  CdrWriter(cdr, defaults_).write_message(*members_, message, "");
  const auto* begin = reinterpret_cast<const uint8_t*>(buffer.getBuffer());
  return std::vector<uint8_t>(begin, begin + cdr.getSerializedDataLength());
}

const nlohmann::json& MessageEncoder::defaults() const { return defaults_.at(members_); }

}  // namespace tarnwick_tools
