/*
 * Converts ROS 2 QoS profiles into Fast DDS reader and writer QoS, and converts discovered DDS
 * reliability and durability kinds back. Both converters start from the Fast DDS default QoS. They
 * then apply history and resource limits, then reliability and durability, then set dynamic
 * reusable history memory and turn data sharing off. History goes first because the resource
 * limits are derived from the clamped depth. SYSTEM_DEFAULT reliability and durability leave the
 * Fast DDS default in place. An UNKNOWN value throws std::invalid_argument, so no QoS is returned
 * for it.
 */
#include "dds/qos_mapping.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace rclcpp_compat {

namespace dds = eprosima::fastdds::dds;

namespace {

// Keeps a keep-last depth within a signed 32-bit DDS field. Depth 0 becomes 1, a depth above
// INT32_MAX becomes INT32_MAX, and 10 stays 10.
int32_t clamp_depth(size_t depth) {
  const size_t max = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(std::clamp<size_t>(depth, 1, max));
}

// Keep-all sets every sample limit to -1, which Fast DDS reads as unbounded. SYSTEM_DEFAULT is
// handled as keep-last with the profile's depth. UNKNOWN breaks out of the switch and reaches the
// throw.
void apply_history(const rmw_qos_profile_t& profile, dds::HistoryQosPolicy& history,
                   dds::ResourceLimitsQosPolicy& limits) {
  switch (profile.history) {
    case RMW_QOS_POLICY_HISTORY_KEEP_ALL:
      history.kind = dds::KEEP_ALL_HISTORY_QOS;
      limits.max_samples = -1;
      limits.max_instances = -1;
      limits.max_samples_per_instance = -1;
      return;
    case RMW_QOS_POLICY_HISTORY_SYSTEM_DEFAULT:
    case RMW_QOS_POLICY_HISTORY_KEEP_LAST:
      history.kind = dds::KEEP_LAST_HISTORY_QOS;
      history.depth = clamp_depth(profile.depth);
      // Keyless topics have one instance: the history is the whole queue.
      limits.max_instances = 1;
      limits.max_samples_per_instance = history.depth;
      limits.max_samples = history.depth;
      // The preallocated pool is lowered so it never exceeds max_samples. For example, depth 5
      // with a prior value of 100 gives 5, while depth 500 keeps 100.
      limits.allocated_samples = std::min(history.depth, limits.allocated_samples);
      return;
    case RMW_QOS_POLICY_HISTORY_UNKNOWN:
      break;
  }
  throw std::invalid_argument("unsupported QoS history policy");
}

// A template because DataReaderQos and DataWriterQos both expose reliability() and durability()
// with the same shape. Both switches are checked, so an UNKNOWN durability throws even after
// reliability was already set.
template <typename Qos>
void apply_reliability_and_durability(const rmw_qos_profile_t& profile, Qos& qos) {
  switch (profile.reliability) {
    case RMW_QOS_POLICY_RELIABILITY_RELIABLE:
      qos.reliability().kind = dds::RELIABLE_RELIABILITY_QOS;
      break;
    case RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT:
      qos.reliability().kind = dds::BEST_EFFORT_RELIABILITY_QOS;
      break;
    case RMW_QOS_POLICY_RELIABILITY_SYSTEM_DEFAULT:
      break;
    case RMW_QOS_POLICY_RELIABILITY_UNKNOWN:
      throw std::invalid_argument("unsupported QoS reliability policy");
  }
  switch (profile.durability) {
    case RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL:
      qos.durability().kind = dds::TRANSIENT_LOCAL_DURABILITY_QOS;
      break;
    case RMW_QOS_POLICY_DURABILITY_VOLATILE:
      qos.durability().kind = dds::VOLATILE_DURABILITY_QOS;
      break;
    case RMW_QOS_POLICY_DURABILITY_SYSTEM_DEFAULT:
      break;
    case RMW_QOS_POLICY_DURABILITY_UNKNOWN:
      throw std::invalid_argument("unsupported QoS durability policy");
  }
}

}  // namespace

dds::DataReaderQos to_reader_qos(const rmw_qos_profile_t& profile) {
  dds::DataReaderQos qos = dds::DATAREADER_QOS_DEFAULT;
  apply_history(profile, qos.history(), qos.resource_limits());
  apply_reliability_and_durability(profile, qos);
  // Payload sizes are unknown in advance: let the pools grow and reuse.
  qos.endpoint().history_memory_policy = eprosima::fastrtps::rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
  qos.data_sharing().off();
  return qos;
}

dds::DataWriterQos to_writer_qos(const rmw_qos_profile_t& profile) {
  dds::DataWriterQos qos = dds::DATAWRITER_QOS_DEFAULT;
  apply_history(profile, qos.history(), qos.resource_limits());
  apply_reliability_and_durability(profile, qos);
  qos.endpoint().history_memory_policy = eprosima::fastrtps::rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
  qos.data_sharing().off();
  return qos;
}

// Any kind other than RELIABLE maps to best effort.
rmw_qos_reliability_policy_t from_dds(dds::ReliabilityQosPolicyKind kind) {
  return kind == dds::RELIABLE_RELIABILITY_QOS ? RMW_QOS_POLICY_RELIABILITY_RELIABLE
                                               : RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT;
}

// Kinds with no ROS 2 counterpart, such as transient or persistent, report UNKNOWN rather than
// throwing.
rmw_qos_durability_policy_t from_dds(dds::DurabilityQosPolicyKind kind) {
  switch (kind) {
    case dds::VOLATILE_DURABILITY_QOS:
      return RMW_QOS_POLICY_DURABILITY_VOLATILE;
    case dds::TRANSIENT_LOCAL_DURABILITY_QOS:
      return RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL;
    default:
      return RMW_QOS_POLICY_DURABILITY_UNKNOWN;
  }
}

}  // namespace rclcpp_compat
