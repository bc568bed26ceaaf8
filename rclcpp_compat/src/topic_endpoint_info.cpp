/*
 * Holds what discovery reports about one endpoint: its node's name and namespace, message type,
 * endpoint kind, GID bytes and QoS. The constructor takes strings by value and moves them into the
 * fields.
 */
#include "rclcpp/topic_endpoint_info.hpp"

#include <utility>

namespace rclcpp {

TopicEndpointInfo::TopicEndpointInfo(std::string node_name, std::string node_namespace,
                                     std::string topic_type, EndpointType endpoint_type,
                                     const std::array<uint8_t, RMW_GID_STORAGE_SIZE>& endpoint_gid,
                                     const rclcpp::QoS& qos_profile)
    : node_name_(std::move(node_name)),
      node_namespace_(std::move(node_namespace)),
      topic_type_(std::move(topic_type)),
      endpoint_type_(endpoint_type),
      endpoint_gid_(endpoint_gid),
      qos_profile_(qos_profile) {}

}  // namespace rclcpp
