/*
 * Converts between ROS and DDS names. Topics gain or lose the "rt" prefix, and ROS types
 * "pkg/msg/T" map to "pkg::msg::dds_::T_" and back. Relative and private topic names are expanded
 * against a node. dds_type_name reads the type name from the message's introspection type support,
 * trying the C++ flavour before the C one.
 */
#include "dds/names.hpp"

#include <stdexcept>

#include <rosidl_typesupport_introspection_c/message_introspection.h>
#include <rosidl_typesupport_introspection_cpp/message_introspection.hpp>

namespace rclcpp_compat {

namespace {

const std::string kRosTopicPrefix = "rt";
const std::string kDdsInfix = "::dds_::";
// Spelled out: the identifier symbols live in static libraries this shared library avoids.
constexpr const char* kIntrospectionCpp = "rosidl_typesupport_introspection_cpp";
constexpr const char* kIntrospectionC = "rosidl_typesupport_introspection_c";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // rescanned. Example: "a/b/c" with "/" to "::" gives "a::b::c".
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

const rosidl_message_type_support_t* find_flavour(const rosidl_message_type_support_t& handle,
                                                  const char* identifier) {
  // A handle without a lookup function offers no flavours, so the caller gets nullptr just as for
  // a missing one.
  if (handle.func == nullptr) {
    return nullptr;
  }
  return handle.func(&handle, identifier);
}

}  // namespace

std::string to_dds_topic(const std::string& ros_topic) { return kRosTopicPrefix + ros_topic; }

std::optional<std::string> from_dds_topic(const std::string& dds_topic) {
  // Requires "rt/" and at least one character after it. Example: "rt/" and "rq/x" give nothing.
  if (dds_topic.size() <= kRosTopicPrefix.size() + 1 ||
      dds_topic.compare(0, kRosTopicPrefix.size() + 1, kRosTopicPrefix + "/") != 0) {
    return std::nullopt;
  }
  // Only "rt" is cut, so the slash stays as the ROS topic's leading slash: "rt/chatter" gives
  // "/chatter".
  return dds_topic.substr(kRosTopicPrefix.size());
}

std::string to_dds_type(const std::string& ros_type) {
  const auto last_slash = ros_type.rfind('/');
  if (last_slash == std::string::npos) {
    // A type without a slash is passed through unchanged.
    return ros_type;
  }
  return replace_all(ros_type.substr(0, last_slash), "/", "::") + kDdsInfix +
         ros_type.substr(last_slash + 1) + "_";
}

std::string from_dds_type(const std::string& dds_type) {
  const auto infix = dds_type.rfind(kDdsInfix);
  // Example: "std_msgs::msg::dds_::String_" splits at the last infix into "std_msgs::msg" and
  // "String", giving "std_msgs/msg/String".
  if (infix == std::string::npos || dds_type.empty() || dds_type.back() != '_') {
    return dds_type;
  }
  const auto name_start = infix + kDdsInfix.size();
  const std::string name = dds_type.substr(name_start, dds_type.size() - name_start - 1);
  return replace_all(dds_type.substr(0, infix), "::", "/") + "/" + name;
}

std::string dds_type_name(const rosidl_message_type_support_t& type_support) {
  if (const auto* cpp = find_flavour(type_support, kIntrospectionCpp)) {
    const auto* members =
        static_cast<const rosidl_typesupport_introspection_cpp::MessageMembers*>(cpp->data);
    return std::string(members->message_namespace_) + kDdsInfix + members->message_name_ + "_";
  }
  if (const auto* c = find_flavour(type_support, kIntrospectionC)) {
    const auto* members =
        static_cast<const rosidl_typesupport_introspection_c__MessageMembers*>(c->data);
    // The C flavour spells its namespace with "__", which is rewritten to "::" to match the C++
    // form.
    return replace_all(members->message_namespace_, "__", "::") + kDdsInfix +
           members->message_name_ + "_";
  }
  throw std::runtime_error(std::string("type support '") +
                           (type_support.typesupport_identifier != nullptr
                                ? type_support.typesupport_identifier
                                : "(null)") +
                           "' offers no introspection description to name the DDS type");
}

std::string expand_topic_name(const std::string& topic, const std::string& node_name,
                              const std::string& node_namespace) {
  if (topic.empty()) {
    throw std::invalid_argument("topic name must not be empty");
  }
  // The root namespace "/" becomes empty so expansions do not start with "//".
  const std::string ns = node_namespace == "/" ? "" : node_namespace;
  if (topic.front() == '/') {
    return topic;
  }
  if (topic.front() == '~') {
    const std::string rest = topic.substr(1);
    // Example: "~/scan" for node "lidar" in "/robot" gives "/robot/lidar/scan"; "~" alone gives
    // "/robot/lidar".
    return ns + "/" + node_name + rest;
  }
  // Example: "scan" in namespace "/" gives "/scan", and in "/robot" gives "/robot/scan".
  return ns + "/" + topic;
}

}  // namespace rclcpp_compat
