/*
 * Bridges type support handles to their introspection descriptions and turns a description into a
 * "pkg/msg/Type" name.
 */
#include "encoder/message_members.hpp"

#include <rosidl_runtime_c/message_type_support_struct.h>

#include "tarnwick_tools/message_encoder.hpp"

namespace tarnwick_tools {

const MessageMembers& introspection_of(const rosidl_message_type_support_t* handle) {
  const rosidl_message_type_support_t* own =
      handle == nullptr ? nullptr : get_message_typesupport_handle(handle, kIntrospectionCpp);
  if (own == nullptr || own->data == nullptr) {
    throw EncodeError("a message type offers no rosidl_typesupport_introspection_cpp description");
  }
  return *static_cast<const MessageMembers*>(own->data);
}

std::string type_name_of(const MessageMembers& members) {
  std::string name = members.message_namespace_;
  // E.g. namespace "std_msgs::msg" and name "String" give "std_msgs/msg/String".
  for (size_t at = name.find("::"); at != std::string::npos; at = name.find("::", at)) {
    name.replace(at, 2, "/");
  }
  return name + "/" + members.message_name_;
}

}  // namespace tarnwick_tools
