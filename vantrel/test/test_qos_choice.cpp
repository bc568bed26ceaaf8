/*
 * These tests check vantrel::choose_qos, which picks one subscription QoS from the publishers on a
 * topic. Each table case turns Offer triples into TopicEndpointInfo values and calls choose_qos
 * with a cap of 25. It then checks the keep-last depth, reliability, durability and three flags.
 * The table shows the rules. Depth is the sum of the publisher depths, with 0 counting as 10, and
 * is cut to the cap with depth_limited set only when the sum exceeds it. Best effort is chosen if
 * any publisher is best effort, and volatile if any is volatile, each flagged when the offers are
 * mixed. No publishers gives depth 10, reliable and transient local.
 */
#include <gtest/gtest.h>

#include "vantrel/qos_choice.hpp"

namespace {

// A depth of 0 means a remote publisher did not report its depth.
struct Offer {
  bool reliable;
  bool transient_local;
  size_t depth;
};

// The depth is written into the profile directly after the policies are set, so a 0 reaches
// choose_qos unchanged.
rclcpp::TopicEndpointInfo publisher(const Offer& offer) {
  rclcpp::QoS qos{rclcpp::KeepLast(offer.depth)};
  offer.reliable ? qos.reliable() : qos.best_effort();
  offer.transient_local ? qos.transient_local() : qos.durability_volatile();
  qos.get_rmw_qos_profile().depth = offer.depth;  // remote endpoints may report 0
  return rclcpp::TopicEndpointInfo("node", "/", "std_msgs/msg/String",
                                   rclcpp::EndpointType::Publisher, {}, qos);
}

// The expected outcome for the offers: the chosen depth and policies, and which of the three flags
// choose_qos sets.
struct QosCase {
  const char* name;
  std::vector<Offer> offers;
  size_t depth;
  bool reliable;
  bool transient_local;
  bool depth_limited;
  bool reliability_fallback;
  bool durability_fallback;
};

class QosChoiceTable : public ::testing::TestWithParam<QosCase> {};

TEST_P(QosChoiceTable, connects_to_every_publisher_within_the_depth_cap) {
  const QosCase& c = GetParam();
  std::vector<rclcpp::TopicEndpointInfo> publishers;
  for (const auto& offer : c.offers) {
    publishers.push_back(publisher(offer));
  }
  // For example, three_of_ten sums 30 and is cut to 25, so depth_limited is set. exactly_the_cap
  // sums 20+5=25 and is not limited. unknown_beside_known_depth counts 10+3=13.
  const auto choice = vantrel::choose_qos(publishers, 25);
  const auto& profile = choice.qos.get_rmw_qos_profile();
  EXPECT_EQ(profile.history, RMW_QOS_POLICY_HISTORY_KEEP_LAST);
  EXPECT_EQ(profile.depth, c.depth);
  EXPECT_EQ(profile.reliability, c.reliable ? RMW_QOS_POLICY_RELIABILITY_RELIABLE
                                            : RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT);
  EXPECT_EQ(profile.durability, c.transient_local ? RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL
                                                  : RMW_QOS_POLICY_DURABILITY_VOLATILE);
  EXPECT_EQ(choice.depth_limited, c.depth_limited);
  EXPECT_EQ(choice.reliability_fallback, c.reliability_fallback);
  EXPECT_EQ(choice.durability_fallback, c.durability_fallback);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, QosChoiceTable,
    ::testing::Values(
        QosCase{"none_gets_the_default_depth", {}, 10, true, true, false, false, false},
        QosCase{"one_reliable_volatile", {{true, false, 10}}, 10, true, false, false, false, false},
        QosCase{"three_of_ten",
                {{true, false, 10}, {true, false, 10}, {true, false, 10}},
                25,
                true,
                false,
                true,
                false,
                false},
        QosCase{"exactly_the_cap",
                {{true, false, 20}, {true, false, 5}},
                25,
                true,
                false,
                false,
                false,
                false},
        QosCase{"unknown_depth_counts_the_default",
                {{true, true, 0}, {true, true, 0}},
                20,
                true,
                true,
                false,
                false,
                false},
        QosCase{"unknown_depths_beyond_the_cap",
                {{true, true, 0}, {true, true, 0}, {true, true, 0}},
                25,
                true,
                true,
                true,
                false,
                false},
        QosCase{"unknown_beside_known_depth",
                {{true, true, 0}, {true, true, 3}},
                13,
                true,
                true,
                false,
                false,
                false},
        QosCase{"mixed_reliability",
                {{true, false, 1}, {true, false, 1}, {false, false, 1}},
                3,
                false,
                false,
                false,
                true,
                false},
        QosCase{"all_best_effort",
                {{false, false, 1}, {false, false, 1}},
                2,
                false,
                false,
                false,
                false,
                false},
        QosCase{"mixed_durability",
                {{true, true, 1}, {true, false, 1}},
                2,
                true,
                false,
                false,
                false,
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// depth_sum is the total before the cap: 3×10=30, while the chosen depth is 25.
TEST(QosChoice, reports_the_depth_sum_before_the_cap) {
  std::vector<rclcpp::TopicEndpointInfo> publishers(3, publisher({true, false, 10}));
  EXPECT_EQ(vantrel::choose_qos(publishers, 25).depth_sum, 30u);
}

}  // namespace
