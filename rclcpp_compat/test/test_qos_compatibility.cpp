// QoS between a publisher in another process and the layer's readers: readers connect exactly
// when the writer offers what they request, and transient-local readers get the history.
#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

// Runs a peer process that publishes on a unique topic with a given reliability and durability,
// and checks whether the layer's generic subscriptions match it. It also checks that
// transient-local history reaches late joiners only within the writer's keep-last depth. In each
// compatibility case a best-effort volatile control reader sits beside the tested reader, so a
// missing connection is judged only after samples have visibly flowed. Registering RosEnvironment
// here at static initialisation makes GoogleTest set it up before any test in this program runs.
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RosEnvironment());

// The writer's offer is given as the strings the peer takes, the reader's request as flags, and
// connects is the expected outcome. The rows follow the DDS request-offered rule: a reliable
// reader needs a reliable writer, and a transient-local reader needs a transient-local writer. A
// stronger offer always satisfies a weaker request.
struct CompatibilityCase {
  const char* name;
  const char* writer_reliability;
  const char* writer_durability;
  bool reader_reliable;
  bool reader_transient_local;
  bool connects;
};

class QosCompatibility : public NodeFixture,
                         public ::testing::WithParamInterface<CompatibilityCase> {};

INSTANTIATE_TEST_SUITE_P(
    Offers, QosCompatibility,
    ::testing::Values(CompatibilityCase{"best_effort_writer_reliable_reader", "best_effort",
                                        "volatile", true, false, false},
                      CompatibilityCase{"reliable_writer_best_effort_reader", "reliable",
                                        "volatile", false, false, true},
                      CompatibilityCase{"reliable_writer_reliable_reader", "reliable", "volatile",
                                        true, false, true},
                      CompatibilityCase{"volatile_writer_transient_local_reader", "reliable",
                                        "volatile", true, true, false},
                      CompatibilityCase{"transient_local_writer_volatile_reader", "reliable",
                                        "transient_local", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(QosCompatibility, reader_connects_only_when_the_writer_offers_what_it_requests) {
  const auto& param = GetParam();
  PeerPublication publication;
  publication.topic = unique_topic("qos");
  publication.reliability = param.writer_reliability;
  publication.durability = param.writer_durability;
  publication.payload = string_message_bytes("qos");
  auto peer = start_peer(publication);

  rclcpp::QoS tested_qos(10);
  // The ternaries are used only for their side effects on tested_qos: each branch sets one policy,
  // and the returned reference is dropped.
  param.reader_reliable ? tested_qos.reliable() : tested_qos.best_effort();
  param.reader_transient_local ? tested_qos.transient_local() : tested_qos.durability_volatile();
  int tested_count = 0;
  auto tested = node_->create_generic_subscription(
      publication.topic, kStringType, tested_qos,
      [&](std::shared_ptr<rclcpp::SerializedMessage>) { ++tested_count; });
  // A reader every writer satisfies: proof that samples flow while the tested one waits.
  int control_count = 0;
  auto control = node_->create_generic_subscription(
      publication.topic, kStringType, rclcpp::QoS(10).best_effort().durability_volatile(),
      [&](std::shared_ptr<rclcpp::SerializedMessage>) { ++control_count; });

  // A matching pair must deliver three samples and show the peer as its one publisher.
  if (param.connects) {
    EXPECT_TRUE(spin_until([&] { return tested_count >= 3; }));
    EXPECT_EQ(tested->get_publisher_count(), 1u);
  } else {
    // On a mismatch, ten samples at the control reader give the tested reader ample chance to have
    // received some; it must still have none and report zero publishers.
    ASSERT_TRUE(spin_until([&] { return control_count >= 10; }));
    EXPECT_EQ(tested_count, 0);
    EXPECT_EQ(tested->get_publisher_count(), 0u);
  }
  // A zero wait status means the peer ended normally with exit code 0.
  EXPECT_EQ(peer->stop(), 0);
}

class TransientLocal : public NodeFixture {};

TEST_F(TransientLocal, late_joining_reader_receives_the_history) {
  PeerPublication publication;
  publication.topic = unique_topic("history");
  publication.durability = "transient_local";
  publication.payload = string_message_bytes("kept for late joiners");
  // Three samples 10 ms apart; the peer prints "done" after the last, so the subscription below is
  // created after every sample was written and can only get them from the writer's history.
  publication.period_ms = 10;
  publication.count = 3;
  auto peer = start_peer(publication);
  std::string line;
  ASSERT_TRUE(peer->read_line(line, kDiscoveryLimit));
  ASSERT_EQ(line, "done");

  std::vector<std::vector<uint8_t>> received;
  auto subscription = node_->create_generic_subscription(
      publication.topic, kStringType, rclcpp::QoS(10).reliable().transient_local(),
      [&](std::shared_ptr<rclcpp::SerializedMessage> message) {
        received.push_back(bytes_of(*message));
      });
  ASSERT_TRUE(spin_until([&] { return received.size() >= 3; }));
  // Exactly three: the history must arrive once, not duplicated.
  EXPECT_EQ(received.size(), 3u);
  for (const auto& bytes : received) {
    EXPECT_EQ(bytes, publication.payload);
  }
  EXPECT_EQ(peer->stop(), 0);
}

TEST_F(TransientLocal, keep_last_depth_bounds_the_history_a_late_joiner_gets) {
  const std::string topic = unique_topic("depth");
  // Keep-last 2 on the writer: of the four samples written before any reader exists, only "three"
  // and "four" stay in the history.
  auto publisher = node_->create_generic_publisher(topic, kStringType,
                                                   rclcpp::QoS(2).reliable().transient_local());
  for (const char* text : {"one", "two", "three", "four"}) {
    publisher->publish(message_of(string_message_bytes(text)));
  }
  std::vector<std::vector<uint8_t>> received;
  auto subscription = node_->create_generic_subscription(
      topic, kStringType, rclcpp::QoS(10).reliable().transient_local(),
      [&](std::shared_ptr<rclcpp::SerializedMessage> message) {
        received.push_back(bytes_of(*message));
      });
  ASSERT_TRUE(spin_until([&] { return received.size() >= 2; }));
  const std::vector<std::vector<uint8_t>> expected = {string_message_bytes("three"),
                                                      string_message_bytes("four")};
  // The comparison is ordered, so the kept samples must also arrive oldest first.
  EXPECT_EQ(received, expected);
}

}  // namespace
