#pragma once

#include <cstdint>
#include <vector>

#include <rosidl_typesupport_introspection_cpp/message_introspection.hpp>
#include <tarnwick/message_field.hpp>

namespace vantrel {

/// The kind of an introspection field type id: 1 to 16 map to the kind of the same value,
/// except long double (3), char (4) and wchar (5), which, like 0 and 17 (wstring) and above,
/// are UNSUPPORTED.
tarnwick::RosDataType convert_to_rostype(uint8_t type_id);

/// The field table of a message type, in member order, nested types included by value (nothing
/// points into the introspection library). Throws std::runtime_error "Invalid message members
/// for field: <name>" when a nested member has no description.
std::vector<tarnwick::MessageField> build_message_fields(
    const rosidl_typesupport_introspection_cpp::MessageMembers* members);

}  // namespace vantrel
