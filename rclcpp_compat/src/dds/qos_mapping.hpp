#pragma once

#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>

#include "rmw/types.h"

namespace rclcpp_compat {

/// ROS 2 QoS → DDS QoS, set explicitly: history kind and depth, reliability, durability, and
/// resource limits that agree with the keep-last depth. Fast DDS's own defaults differ from
/// ROS 2's. Throws std::invalid_argument for a policy value outside the enum.
eprosima::fastdds::dds::DataReaderQos to_reader_qos(const rmw_qos_profile_t& profile);
eprosima::fastdds::dds::DataWriterQos to_writer_qos(const rmw_qos_profile_t& profile);

/// DDS policies as a discovery callback reports them.
rmw_qos_reliability_policy_t from_dds(eprosima::fastdds::dds::ReliabilityQosPolicyKind kind);
rmw_qos_durability_policy_t from_dds(eprosima::fastdds::dds::DurabilityQosPolicyKind kind);

}  // namespace rclcpp_compat
