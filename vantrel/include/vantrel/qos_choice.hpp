#pragma once

#include <cstddef>
#include <vector>

#include <rclcpp/qos.hpp>
#include <rclcpp/topic_endpoint_info.hpp>

namespace vantrel {

/// A subscription QoS that connects to every current publisher of a topic, and what was given
/// up to get it (the node logs those).
struct QosChoice {
  rclcpp::QoS qos{1};
  size_t depth_sum = 0;               ///< sum of the publishers' depths, an unknown one (0) as 10
  bool depth_limited = false;         ///< depth_sum was above the cap
  bool reliability_fallback = false;  ///< some, not all, publishers are reliable
  bool durability_fallback = false;   ///< some, not all, publishers are transient local
};

/// Keep-last history of the publishers' summed depth, a publisher of unknown depth (0, as every
/// remote one reports it) counted as ROS 2's default of 10, at most `max_depth`, 10 without
/// publishers; reliable and transient local only when every publisher offers it.
QosChoice choose_qos(const std::vector<rclcpp::TopicEndpointInfo>& publishers, size_t max_depth);

}  // namespace vantrel
