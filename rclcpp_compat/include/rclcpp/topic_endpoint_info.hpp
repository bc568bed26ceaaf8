/*
 * Holds one graph endpoint as a plain record of node name, namespace, type name, kind, 24-byte GID
 * and QoS. Each field has a const and a non-const accessor, so a caller can edit a stored record
 * in place without setters.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rclcpp/qos.hpp"
#include "rmw/types.h"

namespace rclcpp {

// Each member takes the numeric value of its rmw_endpoint_type_t counterpart (Invalid 0, Publisher
// 1, Subscription 2), so a static_cast between the two enums keeps the meaning.
enum class EndpointType {
  Invalid = RMW_ENDPOINT_INVALID,
  Publisher = RMW_ENDPOINT_PUBLISHER,
  Subscription = RMW_ENDPOINT_SUBSCRIPTION
};

/// One publisher or subscription of a topic as the graph knows it. Discovery carries no history:
/// the profile reports it unknown with depth 0, as ROS 2 does on Fast DDS.
class TopicEndpointInfo {
 public:
  TopicEndpointInfo(std::string node_name, std::string node_namespace, std::string topic_type,
                    EndpointType endpoint_type,
                    const std::array<uint8_t, RMW_GID_STORAGE_SIZE>& endpoint_gid,
                    const rclcpp::QoS& qos_profile);

  // These references stay valid only while this object lives.
  std::string& node_name() { return node_name_; }
  const std::string& node_name() const { return node_name_; }
  std::string& node_namespace() { return node_namespace_; }
  const std::string& node_namespace() const { return node_namespace_; }
  std::string& topic_type() { return topic_type_; }
  const std::string& topic_type() const { return topic_type_; }
  EndpointType& endpoint_type() { return endpoint_type_; }
  const EndpointType& endpoint_type() const { return endpoint_type_; }
  std::array<uint8_t, RMW_GID_STORAGE_SIZE>& endpoint_gid() { return endpoint_gid_; }
  const std::array<uint8_t, RMW_GID_STORAGE_SIZE>& endpoint_gid() const { return endpoint_gid_; }
  rclcpp::QoS& qos_profile() { return qos_profile_; }
  const rclcpp::QoS& qos_profile() const { return qos_profile_; }

 private:
  std::string node_name_;
  std::string node_namespace_;
  std::string topic_type_;
  EndpointType endpoint_type_;
  // Same RMW_GID_STORAGE_SIZE (24 bytes) as rmw_gid_t::data, so a GID's data copies into it byte
  // for byte.
  std::array<uint8_t, RMW_GID_STORAGE_SIZE> endpoint_gid_;
  rclcpp::QoS qos_profile_;
};

}  // namespace rclcpp
