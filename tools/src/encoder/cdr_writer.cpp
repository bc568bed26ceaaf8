/*
 * Serializes a JSON object into a Fast CDR stream by walking the type's introspection description
 * recursively: write_message checks the object and picks each member's value or default,
 * write_member handles arrays and sequence counts, and write_value dispatches on the type id to
 * the integer, float, string or nested-message writers. Each failed check throws EncodeError with
 * the dotted, indexed path of the field, and since bytes go straight into the shared Cdr, a
 * failure leaves a partly written stream.
 */
#include "encoder/cdr_writer.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <rosidl_typesupport_introspection_cpp/field_types.hpp>

#include "tarnwick_tools/message_encoder.hpp"

namespace tarnwick_tools {

namespace {

namespace ros = rosidl_typesupport_introspection_cpp;

// An empty path is the top-level message itself, so errors there read "the message: ...".
std::string field(const std::string& path) {
  return path.empty() ? std::string("the message") : "field '" + path + "'";
}

[[noreturn]] void fail(const std::string& path, const std::string& problem) {
  throw EncodeError(field(path) + ": " + problem);
}

// The error text shows both the JSON kind and the value, e.g. "expected a boolean, got number 1".
[[noreturn]] void wrong_type(const std::string& path, const std::string& expected,
                             const nlohmann::json& value) {
  fail(path, "expected " + expected + ", got " + value.type_name() + " " + value.dump());
}

// Top-level members have no prefix: ("", "header") gives "header", then ("header", "stamp") gives
// "header.stamp".
std::string child_path(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "." + name;
}

std::string member_names(const MessageMembers& members) {
  std::string names;
  for (uint32_t i = 0; i < members.member_count_; ++i) {
    names += (i == 0 ? "" : ", ") + std::string(members.members_[i].name_);
  }
  return names;
}

const MessageMember* find_member(const MessageMembers& members, const std::string& name) {
  for (uint32_t i = 0; i < members.member_count_; ++i) {
    if (name == members.members_[i].name_) {
      return &members.members_[i];
    }
  }
  return nullptr;
}

}  // namespace

void CdrWriter::write_message(const MessageMembers& members, const nlohmann::json& value,
                              const std::string& path) {
  const std::string type = type_name_of(members);
  if (!value.is_object()) {
    wrong_type(path, "an object (" + type + ")", value);
  }
  // Unknown keys are rejected before any member of this message is written.
  for (const auto& item : value.items()) {
    if (find_member(members, item.key()) == nullptr) {
      throw EncodeError("unknown field '" + child_path(path, item.key()) + "' (" + type +
                        " has: " + member_names(members) + ")");
    }
  }
  // Throws std::out_of_range if the defaults map lacks this type, so it must hold every nested
  // type the walk can reach.
  const nlohmann::json& defaults = defaults_.at(&members);
  // Members go out in definition order whatever the JSON key order, because CDR carries no field
  // names.
  for (uint32_t i = 0; i < members.member_count_; ++i) {
    const MessageMember& member = members.members_[i];
    const auto given = value.find(member.name_);
    write_member(member, given != value.end() ? *given : defaults.at(member.name_),
                 child_path(path, member.name_));
  }
}

void CdrWriter::write_member(const MessageMember& member, const nlohmann::json& value,
                             const std::string& path) {
  if (!member.is_array_) {
    write_value(member, value, path);
    return;
  }
  if (!value.is_array()) {
    wrong_type(path, "an array", value);
  }
  // A fixed array must match its size exactly and writes no count; bounded and unbounded sequences
  // write a uint32 count first.
  if (is_fixed_array(member)) {
    if (value.size() != member.array_size_) {
      fail(path, "expected exactly " + std::to_string(member.array_size_) + " elements, got " +
                     std::to_string(value.size()));
    }
  } else {
    // An unbounded sequence has no upper-bound flag and skips this check; e.g. a bound of 3
    // rejects 4 elements.
    if (member.is_upper_bound_ && value.size() > member.array_size_) {
      fail(path, std::to_string(value.size()) + " elements exceed the bound of " +
                     std::to_string(member.array_size_));
    }
    if (value.size() > std::numeric_limits<uint32_t>::max()) {
      fail(path, "too many elements for a CDR sequence");
    }
    cdr_.serialize(static_cast<uint32_t>(value.size()));
  }
  // Each element is written as the member's element type, with its index added to the path, e.g.
  // "points[2]".
  for (size_t i = 0; i < value.size(); ++i) {
    write_value(member, value[i], path + "[" + std::to_string(i) + "]");
  }
}

void CdrWriter::write_value(const MessageMember& member, const nlohmann::json& value,
                            const std::string& path) {
  switch (member.type_id_) {
    case ros::ROS_TYPE_FLOAT:
      return write_float<float>(value, path, "float32");
    case ros::ROS_TYPE_DOUBLE:
      return write_float<double>(value, path, "float64");
    case ros::ROS_TYPE_BOOLEAN:
      if (!value.is_boolean()) {
        wrong_type(path, "a boolean", value);
      }
      cdr_.serialize(value.get<bool>());
      return;
    case ros::ROS_TYPE_CHAR:
      // A char is range-checked as 0 to 255 and then written as one byte.
      cdr_.serialize(static_cast<char>(checked_integer<uint8_t>(value, path, "char")));
      return;
    case ros::ROS_TYPE_OCTET:
      return write_integer<uint8_t>(value, path, "byte");
    case ros::ROS_TYPE_UINT8:
      return write_integer<uint8_t>(value, path, "uint8");
    case ros::ROS_TYPE_INT8:
      return write_integer<int8_t>(value, path, "int8");
    case ros::ROS_TYPE_UINT16:
      return write_integer<uint16_t>(value, path, "uint16");
    case ros::ROS_TYPE_INT16:
      return write_integer<int16_t>(value, path, "int16");
    case ros::ROS_TYPE_UINT32:
      return write_integer<uint32_t>(value, path, "uint32");
    case ros::ROS_TYPE_INT32:
      return write_integer<int32_t>(value, path, "int32");
    case ros::ROS_TYPE_UINT64:
      return write_integer<uint64_t>(value, path, "uint64");
    case ros::ROS_TYPE_INT64:
      return write_integer<int64_t>(value, path, "int64");
    case ros::ROS_TYPE_STRING:
      return write_string(member, value, path);
    case ros::ROS_TYPE_MESSAGE:
      // Nested messages recurse with the element's own description, reached through the member's
      // members_ handle.
      return write_message(introspection_of(member.members_), value, path);
    case ros::ROS_TYPE_WSTRING:
      // fail never returns, so these cases do not fall through.
      fail(path, "wstring fields are not supported");
    case ros::ROS_TYPE_WCHAR:
      fail(path, "wchar fields are not supported");
    default:
      fail(path, "introspection type id " + std::to_string(member.type_id_) + " is not supported");
  }
}

void CdrWriter::write_string(const MessageMember& member, const nlohmann::json& value,
                             const std::string& path) {
  if (!value.is_string()) {
    wrong_type(path, "a string", value);
  }
  const auto& text = value.get_ref<const std::string&>();
  // CDR writes strings NUL-terminated, so an embedded NUL would cut the text short for a reader.
  if (text.find('\0') != std::string::npos) {
    fail(path, "a CDR string cannot hold a NUL character");
  }
  // A bound of 0 means the string is unbounded; the bound counts bytes, not characters.
  if (member.string_upper_bound_ > 0 && text.size() > member.string_upper_bound_) {
    fail(path, "string of " + std::to_string(text.size()) + " bytes exceeds the bound of " +
                   std::to_string(member.string_upper_bound_));
  }
  cdr_.serialize(text);
}

template <typename T>
T CdrWriter::checked_integer(const nlohmann::json& value, const std::string& path,
                             const char* kind) {
  if (!value.is_number_integer()) {
    wrong_type(path, std::string("an integer (") + kind + ")", value);
  }
  bool in_range = false;
  // JSON integers are held as unsigned or signed 64-bit, and each branch compares in a type that
  // holds the value without wrapping: 300 for uint8 fails 300 <= 255, and -1 for uint8 fails the
  // >= 0 test.
  if (value.is_number_unsigned()) {
    in_range = value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max());
  } else {
    const auto signed_value = value.get<int64_t>();
    if constexpr (std::is_signed_v<T>) {
      in_range = signed_value >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                 signed_value <= static_cast<int64_t>(std::numeric_limits<T>::max());
    } else {
      in_range =
          signed_value >= 0 && static_cast<uint64_t>(signed_value) <= std::numeric_limits<T>::max();
    }
  }
  if (!in_range) {
    fail(path, "value " + value.dump() + " is out of range for " + kind);
  }
  return value.get<T>();
}

template <typename T>
void CdrWriter::write_integer(const nlohmann::json& value, const std::string& path,
                              const char* kind) {
  cdr_.serialize(checked_integer<T>(value, path, kind));
}

template <typename T>
void CdrWriter::write_float(const nlohmann::json& value, const std::string& path,
                            const char* kind) {
  if (!value.is_number()) {
    wrong_type(path, std::string("a number (") + kind + ")", value);
  }
  const auto number = value.get<double>();
  // Only the magnitude is checked: 1e39 exceeds the float32 maximum of about 3.4e38 and fails,
  // while an in-range value is rounded to T by the cast.
  if (std::fabs(number) > static_cast<double>(std::numeric_limits<T>::max())) {
    fail(path, "value " + value.dump() + " is out of range for " + kind);
  }
  cdr_.serialize(static_cast<T>(number));
}

}  // namespace tarnwick_tools
