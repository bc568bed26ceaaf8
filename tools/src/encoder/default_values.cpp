/*
 * Builds a type's default values as JSON by constructing one message in raw memory with the type's
 * own init and fini functions, then reading every member back through its byte offset.
 * read_message and read_value recurse into nested messages, and read_member walks arrays through
 * the introspection accessor functions.
 */
#include "encoder/default_values.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include <rosidl_typesupport_introspection_cpp/field_types.hpp>

namespace tarnwick_tools {

namespace {

namespace ros = rosidl_typesupport_introspection_cpp;

/// A message constructed in memory by its type's init function and finalised on destruction.
class MessageInMemory {
 public:
  // The buffer is sized from the description and lives until the destructor, which finalises the
  // message before freeing it so owned strings and sequences are released first.
  explicit MessageInMemory(const MessageMembers& members)
      : members_(members), memory_(::operator new(members.size_of_)) {
    // ALL asks the init function to fill in declared defaults and zero the rest.
    members_.init_function(memory_, rosidl_runtime_cpp::MessageInitialization::ALL);
  }
  ~MessageInMemory() {
    members_.fini_function(memory_);
    ::operator delete(memory_);
  }
  MessageInMemory(const MessageInMemory&) = delete;
  MessageInMemory& operator=(const MessageInMemory&) = delete;

  const void* data() const { return memory_; }

 private:
  const MessageMembers& members_;
  void* memory_;
};

template <typename T>
const T& as(const void* value) {
  return *static_cast<const T*>(value);
}

// Declared ahead because read_value and read_message call each other for nested messages.
nlohmann::json read_message(const MessageMembers& members, const void* message);

nlohmann::json read_value(const MessageMember& member, const void* value) {
  switch (member.type_id_) {
    case ros::ROS_TYPE_FLOAT:
      return as<float>(value);
    case ros::ROS_TYPE_DOUBLE:
      return as<double>(value);
    case ros::ROS_TYPE_LONG_DOUBLE:
      // JSON has no long double, so the value is narrowed to double.
      return static_cast<double>(as<long double>(value));
    case ros::ROS_TYPE_CHAR:
      // Read as unsigned so a char default is 0 to 255, matching the range the writer accepts.
      return static_cast<unsigned char>(as<char>(value));
    case ros::ROS_TYPE_WCHAR:
      return static_cast<uint16_t>(as<char16_t>(value));
    case ros::ROS_TYPE_BOOLEAN:
      return as<bool>(value);
    case ros::ROS_TYPE_OCTET:
      return as<unsigned char>(value);
    case ros::ROS_TYPE_UINT8:
      return as<uint8_t>(value);
    case ros::ROS_TYPE_INT8:
      return as<int8_t>(value);
    case ros::ROS_TYPE_UINT16:
      return as<uint16_t>(value);
    case ros::ROS_TYPE_INT16:
      return as<int16_t>(value);
    case ros::ROS_TYPE_UINT32:
      return as<uint32_t>(value);
    case ros::ROS_TYPE_INT32:
      return as<int32_t>(value);
    case ros::ROS_TYPE_UINT64:
      return as<uint64_t>(value);
    case ros::ROS_TYPE_INT64:
      return as<int64_t>(value);
    case ros::ROS_TYPE_STRING:
      return as<std::string>(value);
    case ros::ROS_TYPE_MESSAGE:
      return read_message(introspection_of(member.members_), value);
    default:  // wstring and kinds unknown to this reader
      return nullptr;
  }
}

nlohmann::json read_member(const MessageMember& member, const void* field) {
  if (!member.is_array_) {
    return read_value(member, field);
  }
  nlohmann::json values = nlohmann::json::array();
  // size_function gives the element count of the array or sequence at this field, 0 for an empty
  // sequence.
  const size_t count = member.size_function(field);
  for (size_t i = 0; i < count; ++i) {
    // std::vector<bool> hands out no element pointers; its elements are fetched by copy.
    if (member.type_id_ == ros::ROS_TYPE_BOOLEAN && member.fetch_function != nullptr) {
      bool element = false;
      member.fetch_function(field, i, &element);
      values.push_back(element);
    } else {
      // get_const_function points at element i, which is then read like a single value of the
      // element type.
      values.push_back(read_value(member, member.get_const_function(field, i)));
    }
  }
  return values;
}

nlohmann::json read_message(const MessageMembers& members, const void* message) {
  nlohmann::json object = nlohmann::json::object();
  for (uint32_t i = 0; i < members.member_count_; ++i) {
    const MessageMember& member = members.members_[i];
    // offset_ is the member's byte offset inside the in-memory message.
    object[member.name_] =
        read_member(member, static_cast<const unsigned char*>(message) + member.offset_);
  }
  return object;
}

}  // namespace

nlohmann::json default_values(const MessageMembers& members) {
  const MessageInMemory message(members);
  return read_message(members, message.data());
}

}  // namespace tarnwick_tools
