// QoS profiles and their explicit mapping onto DDS QoS.
#include <gtest/gtest.h>

#include <rcl/subscription.h>
#include <rclcpp/qos.hpp>

#include "dds/qos_mapping.hpp"

namespace {

namespace dds = eprosima::fastdds::dds;

// Checks how rclcpp::QoS builds rmw profiles from a depth and from chained setters, and that rcl's
// default subscription options equal the depth-10 profile. It also checks that rclcpp_compat's
// to_reader_qos and to_writer_qos fill Fast DDS history, reliability, durability and resource
// limits from a profile, and that from_dds maps DDS kinds back to rmw values. The QosMapping suite
// drives one table of MappingCase rows through both conversions, so covering another profile means
// adding a row with its expected DDS kinds and depth.
TEST(QoS, depth_constructor_is_the_ros_default_profile_with_keep_last) {
  const rclcpp::QoS qos(7);
  const auto& profile = qos.get_rmw_qos_profile();
  EXPECT_EQ(profile.history, RMW_QOS_POLICY_HISTORY_KEEP_LAST);
  EXPECT_EQ(profile.depth, 7u);
  EXPECT_EQ(profile.reliability, RMW_QOS_POLICY_RELIABILITY_RELIABLE);
  EXPECT_EQ(profile.durability, RMW_QOS_POLICY_DURABILITY_VOLATILE);
}

TEST(QoS, setters_change_one_policy_each) {
  rclcpp::QoS qos(rclcpp::KeepLast(3));
  // Each setter returns the QoS itself, so they chain; each touches only its own policy, which the
  // depth check below confirms by still reading 3.
  qos.best_effort().transient_local();
  EXPECT_EQ(qos.get_rmw_qos_profile().reliability, RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT);
  EXPECT_EQ(qos.get_rmw_qos_profile().durability, RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL);
  EXPECT_EQ(qos.depth(), 3u);
  qos.keep_all();
  EXPECT_EQ(qos.get_rmw_qos_profile().history, RMW_QOS_POLICY_HISTORY_KEEP_ALL);
  // QoS(3) is keep-last 3, reliable and volatile, so this profile now differs in three policies
  // and must compare unequal.
  EXPECT_NE(qos, rclcpp::QoS(3));
}

TEST(QoS, default_subscription_options_carry_the_ros_default_profile) {
  const auto options = rcl_subscription_get_default_options();
  // from_rmw takes history and depth from the rmw profile, and the second argument supplies the
  // remaining policies, so equality with QoS(10) means rcl's defaults are keep-last 10, reliable
  // and volatile.
  EXPECT_EQ(rclcpp::QoS(rclcpp::QoSInitialization::from_rmw(options.qos), options.qos),
            rclcpp::QoS(10));
  EXPECT_TRUE(rcutils_allocator_is_valid(&options.allocator));
}

// One row of the mapping table: the profile to convert, and the DDS history kind, depth,
// reliability and durability that both the reader and the writer QoS must carry; name becomes the
// test-case suffix.
struct MappingCase {
  const char* name;
  rclcpp::QoS qos;
  dds::HistoryQosPolicyKind history;
  int32_t depth;
  dds::ReliabilityQosPolicyKind reliability;
  dds::DurabilityQosPolicyKind durability;
};

class QosMapping : public ::testing::TestWithParam<MappingCase> {};

// The lambda names each instance after its row, for example .../sensor_data, so row names must be
// unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Profiles, QosMapping,
    ::testing::Values(MappingCase{"ros_default", rclcpp::QoS(10), dds::KEEP_LAST_HISTORY_QOS, 10,
                                  dds::RELIABLE_RELIABILITY_QOS, dds::VOLATILE_DURABILITY_QOS},
                      MappingCase{"sensor_data", rclcpp::SensorDataQoS(),
                                  dds::KEEP_LAST_HISTORY_QOS, 5, dds::BEST_EFFORT_RELIABILITY_QOS,
                                  dds::VOLATILE_DURABILITY_QOS},
                      MappingCase{"latched", rclcpp::QoS(1).transient_local(),
                                  dds::KEEP_LAST_HISTORY_QOS, 1, dds::RELIABLE_RELIABILITY_QOS,
                                  dds::TRANSIENT_LOCAL_DURABILITY_QOS},
                      MappingCase{"deep", rclcpp::QoS(1000), dds::KEEP_LAST_HISTORY_QOS, 1000,
                                  dds::RELIABLE_RELIABILITY_QOS, dds::VOLATILE_DURABILITY_QOS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(QosMapping, reader_and_writer_get_every_policy_explicitly) {
  const auto& param = GetParam();
  const auto reader = rclcpp_compat::to_reader_qos(param.qos.get_rmw_qos_profile());
  const auto writer = rclcpp_compat::to_writer_qos(param.qos.get_rmw_qos_profile());
  // Loops over pointers to both history policies so one pair of checks covers the reader and the
  // writer.
  for (const auto* history : {&reader.history(), &writer.history()}) {
    EXPECT_EQ(history->kind, param.history);
    EXPECT_EQ(history->depth, param.depth);
  }
  EXPECT_EQ(reader.reliability().kind, param.reliability);
  EXPECT_EQ(writer.reliability().kind, param.reliability);
  EXPECT_EQ(reader.durability().kind, param.durability);
  EXPECT_EQ(writer.durability().kind, param.durability);
  // Keep-last queues hold exactly `depth` samples.
  EXPECT_EQ(reader.resource_limits().max_samples_per_instance, param.depth);
  // The writer is bounded through max_samples and the reader through max_samples_per_instance; for
  // the deep row both must read 1000.
  EXPECT_EQ(writer.resource_limits().max_samples, param.depth);
}

TEST(QosMapping, keep_all_has_no_sample_limit) {
  // keep_all on a depth-1 profile: the depth must not turn into a limit, and -1 is the DDS value
  // for unlimited.
  const auto reader = rclcpp_compat::to_reader_qos(rclcpp::QoS(1).keep_all().get_rmw_qos_profile());
  EXPECT_EQ(reader.history().kind, dds::KEEP_ALL_HISTORY_QOS);
  EXPECT_EQ(reader.resource_limits().max_samples, -1);
}

// from_dds is given both reliability and durability kinds, and for each it must return the
// matching rmw value of that policy.
TEST(QosMapping, discovery_policies_map_back) {
  EXPECT_EQ(rclcpp_compat::from_dds(dds::RELIABLE_RELIABILITY_QOS),
            RMW_QOS_POLICY_RELIABILITY_RELIABLE);
  EXPECT_EQ(rclcpp_compat::from_dds(dds::BEST_EFFORT_RELIABILITY_QOS),
            RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT);
  EXPECT_EQ(rclcpp_compat::from_dds(dds::TRANSIENT_LOCAL_DURABILITY_QOS),
            RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL);
  EXPECT_EQ(rclcpp_compat::from_dds(dds::VOLATILE_DURABILITY_QOS),
            RMW_QOS_POLICY_DURABILITY_VOLATILE);
}

}  // namespace
