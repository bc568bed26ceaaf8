/*
 * Turns a rosidl introspection member table into a tree of MessageField entries, recursing into
 * the member table of each nested message type. Type ids up to 17 become builtin kinds, and higher
 * ids become nested messages whose namespace and fields are copied in.
 */
#include "vantrel/field_table.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace vantrel {

using tarnwick::MessageField;
using tarnwick::RosDataType;

RosDataType convert_to_rostype(uint8_t type_id) {
  static constexpr std::array<RosDataType, 16> kKinds = {
      RosDataType::FLOAT32,     RosDataType::FLOAT64,     RosDataType::UNSUPPORTED,
      RosDataType::UNSUPPORTED, RosDataType::UNSUPPORTED, RosDataType::BOOL,
      RosDataType::BYTE,        RosDataType::UINT8,       RosDataType::INT8,
      RosDataType::UINT16,      RosDataType::INT16,       RosDataType::UINT32,
      RosDataType::INT32,       RosDataType::UINT64,      RosDataType::INT64,
      RosDataType::STRING};
  // Ids 1 to 16 index the table in order; for example, id 6 gives index 5, which is BOOL. Id 0
  // wraps to 255 and, like 17, falls outside the table, so both become UNSUPPORTED.
  const auto index = static_cast<uint8_t>(type_id - 1u);
  return index < kKinds.size() ? kKinds[index] : RosDataType::UNSUPPORTED;
}

std::vector<MessageField> build_message_fields(
    const rosidl_typesupport_introspection_cpp::MessageMembers* members) {
  std::vector<MessageField> fields;
  // An empty table gives no fields, which the decoder turns into a null value.
  if (members->member_count_ == 0) {
    return fields;
  }
  fields.reserve(members->member_count_);
  for (uint32_t i = 0; i < members->member_count_; ++i) {
    const auto& member = members->members_[i];
    MessageField field;
    field.name = member.name_;
    field.is_array = member.is_array_;
    field.array_size = member.array_size_;
    field.is_upper_bound = member.is_upper_bound_;
    if (member.type_id_ <= 17) {
      field.is_builtin = true;
      field.type = convert_to_rostype(member.type_id_);
    } else {
      field.is_builtin = false;
      const rosidl_message_type_support_t* nested = member.members_;
      // A nested member without introspection data cannot be expanded, so building the whole table
      // fails with that member's name.
      if (nested == nullptr || nested->data == nullptr) {
        throw std::runtime_error(std::string("Invalid message members for field: ") + member.name_);
      }
      const auto* nested_members =
          static_cast<const rosidl_typesupport_introspection_cpp::MessageMembers*>(nested->data);
      field.message_namespace = nested_members->message_namespace_;
      field.type = RosDataType::MESSAGE;
      field.nested_fields = build_message_fields(nested_members);
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace vantrel
