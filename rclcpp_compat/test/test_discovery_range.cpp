// The discovery range from ROS_LOCALHOST_ONLY and ROS_AUTOMATIC_DISCOVERY_RANGE, and the
// participant configuration built for it; nothing is sent.
#include <gtest/gtest.h>

#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastrtps/utils/IPLocator.h>

#include <optional>
#include <string>
#include <vector>

#include "dds/middleware.hpp"

namespace {

using rclcpp_compat::DiscoveryEnvironment;
using rclcpp_compat::DiscoveryRange;
using Flags = eprosima::fastrtps::rtps::ParticipantFilteringFlags;

// Marks a variable that is absent from the environment, which is distinct from one set to the
// empty string.
constexpr std::nullopt_t kUnset = std::nullopt;

// One combination of the two environment variables and the range they must produce.
struct RangeCase {
  std::optional<std::string> localhost_only;
  std::optional<std::string> automatic_range;
  DiscoveryRange expected;
};

// Prints "unset" for an absent variable, so a trace can tell it apart from an empty value, which
// prints nothing.
std::string describe(const std::optional<std::string>& value) { return value ? *value : "unset"; }

TEST(DiscoveryRange, localhost_only_one_forces_this_host_else_a_set_range_decides) {
  // Per this table, "1" for localhost-only wins over any range. Otherwise a recognised range
  // decides, and "0" with no range gives Subnet. Both unset, both empty, and unrecognised values
  // such as "NEARBY" or "yes" give Localhost.
  const std::vector<RangeCase> cases = {
      {kUnset, kUnset, DiscoveryRange::Localhost},
      {std::string(""), std::string(""), DiscoveryRange::Localhost},
      {std::string("1"), kUnset, DiscoveryRange::Localhost},
      {std::string("0"), kUnset, DiscoveryRange::Subnet},
      {std::string("0"), std::string(""), DiscoveryRange::Subnet},
      {std::string("1"), std::string("SUBNET"), DiscoveryRange::Localhost},
      {std::string("1"), std::string("SYSTEM_DEFAULT"), DiscoveryRange::Localhost},
      {std::string("1"), std::string("OFF"), DiscoveryRange::Localhost},
      {std::string("0"), std::string("LOCALHOST"), DiscoveryRange::Localhost},
      {std::string("0"), std::string("OFF"), DiscoveryRange::Off},
      {std::string("0"), std::string("SYSTEM_DEFAULT"), DiscoveryRange::SystemDefault},
      {kUnset, std::string("OFF"), DiscoveryRange::Off},
      {kUnset, std::string("LOCALHOST"), DiscoveryRange::Localhost},
      {kUnset, std::string("SUBNET"), DiscoveryRange::Subnet},
      {kUnset, std::string("SYSTEM_DEFAULT"), DiscoveryRange::SystemDefault},
      {kUnset, std::string("NEARBY"), DiscoveryRange::Localhost},
      {std::string("yes"), kUnset, DiscoveryRange::Localhost},
  };
  // The trace names both variables, so a failure shows which combination it came from.
  for (const auto& c : cases) {
    SCOPED_TRACE("ROS_LOCALHOST_ONLY=" + describe(c.localhost_only) +
                 " ROS_AUTOMATIC_DISCOVERY_RANGE=" + describe(c.automatic_range));
    EXPECT_EQ(
        rclcpp_compat::discovery_range(DiscoveryEnvironment{c.localhost_only, c.automatic_range}),
        c.expected);
  }
}

// The participant settings expected for one range: built-in transports, loopback restriction and
// the participant filter.
struct QosCase {
  const char* name;
  DiscoveryRange range;
  bool builtin_transports;
  bool loopback_only;
  Flags ignored;
};

TEST(DiscoveryRange, participant_configuration_follows_the_range) {
  // Off and Localhost confine traffic to loopback, and only Off also ignores participants from
  // other processes. Subnet and SystemDefault keep the built-in transports.
  const std::vector<QosCase> cases = {
      {"off", DiscoveryRange::Off, false, true, Flags::FILTER_DIFFERENT_PROCESS},
      {"localhost", DiscoveryRange::Localhost, false, true, Flags::NO_FILTER},
      {"subnet", DiscoveryRange::Subnet, true, false, Flags::NO_FILTER},
      {"system_default", DiscoveryRange::SystemDefault, true, false, Flags::NO_FILTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto qos = rclcpp_compat::participant_qos(c.range);
    EXPECT_EQ(qos.transport().use_builtin_transports, c.builtin_transports);
    EXPECT_EQ(qos.wire_protocol().builtin.discovery_config.ignoreParticipantFlags, c.ignored);
    const auto& peers = qos.wire_protocol().builtin.initialPeersList;
    if (c.loopback_only) {
      // ASSERT returns from the whole test, so a failure here skips the cases after it.
      ASSERT_EQ(qos.transport().user_transports.size(), 2u) << "UDP and shared memory";
      // The first user transport must be UDPv4; dynamic_pointer_cast yields null for any other
      // descriptor type.
      const auto udp = std::dynamic_pointer_cast<eprosima::fastdds::rtps::UDPv4TransportDescriptor>(
          qos.transport().user_transports.front());
      ASSERT_NE(udp, nullptr);
      EXPECT_EQ(udp->interfaceWhiteList, std::vector<std::string>{"127.0.0.1"});
      ASSERT_EQ(peers.size(), 1u);
      // The single initial peer must be the loopback address, matching the UDP whitelist.
      EXPECT_EQ(eprosima::fastrtps::rtps::IPLocator::toIPv4string(*peers.begin()), "127.0.0.1");
    } else {
      // Wider ranges add no user transports and no initial peers, leaving discovery to the
      // built-in defaults.
      EXPECT_TRUE(qos.transport().user_transports.empty());
      EXPECT_EQ(peers.size(), 0u);
    }
  }
}

}  // namespace
