#pragma once

#include <string>

#include <rosidl_typesupport_introspection_cpp/message_introspection.hpp>

namespace tarnwick_tools {

using rosidl_typesupport_introspection_cpp::MessageMember;
using rosidl_typesupport_introspection_cpp::MessageMembers;

/// The type support flavour whose description the encoder walks.
inline constexpr const char kIntrospectionCpp[] = "rosidl_typesupport_introspection_cpp";

/// The introspection description behind a handle (a nested member's `members_`, or a handle of
/// another flavour that dispatches to it). Throws EncodeError when there is none.
const MessageMembers& introspection_of(const rosidl_message_type_support_t* handle);

/// "pkg/msg/Type" of a description.
std::string type_name_of(const MessageMembers& members);

/// A fixed-size array (no count on the wire), as opposed to a bounded or unbounded sequence.
inline bool is_fixed_array(const MessageMember& member) {
  return member.is_array_ && !member.is_upper_bound_ && member.array_size_ > 0;
}

}  // namespace tarnwick_tools
