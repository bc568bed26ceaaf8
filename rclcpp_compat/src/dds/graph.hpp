#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "rmw/types.h"

namespace rclcpp_compat {

/// One DDS endpoint as discovery reported it (DDS names, not demangled).
struct GraphEndpoint {
  std::array<uint8_t, 16> guid{};
  std::string dds_topic;
  std::string dds_type;
  rmw_endpoint_type_t kind = RMW_ENDPOINT_INVALID;
  rmw_qos_reliability_policy_t reliability = RMW_QOS_POLICY_RELIABILITY_UNKNOWN;
  rmw_qos_durability_policy_t durability = RMW_QOS_POLICY_DURABILITY_UNKNOWN;
};

/// The DDS graph of one participant, kept from its discovery callbacks (Fast DDS 2.9 cannot list
/// discovered topics itself). Thread-safe: discovery threads write, node threads read.
class Graph {
 public:
  void upsert(const GraphEndpoint& endpoint);
  void remove(const std::array<uint8_t, 16>& guid);
  /// Drops every endpoint whose GUID starts with this 12-byte participant prefix.
  void remove_participant(const std::array<uint8_t, 12>& prefix);

  std::vector<GraphEndpoint> endpoints() const;
  std::vector<GraphEndpoint> endpoints_on(const std::string& dds_topic,
                                          rmw_endpoint_type_t kind) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::array<uint8_t, 16>, GraphEndpoint> endpoints_;
};

}  // namespace rclcpp_compat
