#include "vantrel/qos_choice.hpp"

namespace vantrel {

namespace {
/// ROS 2's default keep-last depth. DDS discovery does not carry a writer's history depth, so
/// every remote publisher reports 0; counting it as 1 would leave one slot per publisher and lose
/// messages whenever intake pauses for longer than one message period.
constexpr size_t kUnknownDepth = 10;
}  // namespace

QosChoice choose_qos(const std::vector<rclcpp::TopicEndpointInfo>& publishers, size_t max_depth) {
  const size_t count = publishers.size();
  size_t reliable = 0;
  size_t transient_local = 0;
  size_t depth = 0;
  for (const auto& publisher : publishers) {
    const auto& profile = publisher.qos_profile().get_rmw_qos_profile();
    if (profile.reliability == RMW_QOS_POLICY_RELIABILITY_RELIABLE) {
      ++reliable;
    }
    if (profile.durability == RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL) {
      ++transient_local;
    }
    depth += profile.depth == 0 ? kUnknownDepth : profile.depth;
  }

  QosChoice choice;
  choice.depth_sum = depth;
  if (count == 0) {
    depth = kUnknownDepth;
  } else if (depth > max_depth) {
    choice.depth_limited = true;
    depth = max_depth;
  }
  choice.qos = rclcpp::QoS(rclcpp::KeepLast(depth));
  if (reliable == count) {
    choice.qos.reliable();
  } else {
    choice.reliability_fallback = reliable > 0;
    choice.qos.best_effort();
  }
  if (transient_local == count) {
    choice.qos.transient_local();
  } else {
    choice.durability_fallback = transient_local > 0;
    choice.qos.durability_volatile();
  }
  return choice;
}

}  // namespace vantrel
