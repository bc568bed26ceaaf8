#pragma once

#include <optional>
#include <string>

#include <rosidl_runtime_c/message_type_support_struct.h>

namespace rclcpp_compat {

/// ROS topic "/a/b" → DDS topic "rt/a/b".
std::string to_dds_topic(const std::string& ros_topic);

/// DDS topic "rt/a/b" → ROS topic "/a/b"; nothing for topics outside the ROS conventions.
std::optional<std::string> from_dds_topic(const std::string& dds_topic);

/// ROS type "pkg/msg/T" → DDS type "pkg::msg::dds_::T_" (as every ROS 2 middleware names it).
std::string to_dds_type(const std::string& ros_type);

/// DDS type "pkg::msg::dds_::T_" → ROS type "pkg/msg/T"; other names are returned unchanged.
std::string from_dds_type(const std::string& dds_type);

/// The DDS type name of a message, read from its introspection description. Throws
/// std::runtime_error when the handle offers no introspection flavour.
std::string dds_type_name(const rosidl_message_type_support_t& type_support);

/// Expands a relative or private topic name against the node, as rcl does: "x" → ns + "/x",
/// "~/x" → node's fully qualified name + "/x". Throws std::invalid_argument for an empty name.
std::string expand_topic_name(const std::string& topic, const std::string& node_name,
                              const std::string& node_namespace);

}  // namespace rclcpp_compat
