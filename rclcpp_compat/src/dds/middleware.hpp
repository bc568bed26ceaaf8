#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/domain/DomainParticipantListener.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>

#include "dds/graph.hpp"
#include "dds/wake_signal.hpp"

namespace rclcpp_compat {

/// Where discovery may reach: nothing beyond this process, this host, the machine's
/// interfaces, or whatever Fast DDS does by default.
enum class DiscoveryRange { Off, Localhost, Subnet, SystemDefault };

/// ROS_LOCALHOST_ONLY and ROS_AUTOMATIC_DISCOVERY_RANGE as set in the environment (nothing when
/// unset).
struct DiscoveryEnvironment {
  std::optional<std::string> localhost_only;
  std::optional<std::string> automatic_range;

  static DiscoveryEnvironment read();
};

/// rcl's combination: ROS_LOCALHOST_ONLY=1 keeps discovery on this host; otherwise a set
/// ROS_AUTOMATIC_DISCOVERY_RANGE decides (OFF, LOCALHOST, SUBNET, SYSTEM_DEFAULT; another value
/// counts as LOCALHOST); only without it does ROS_LOCALHOST_ONLY=0 widen to the subnet. With
/// neither, this host (stricter than ROS 2, which defaults to the subnet). Empty counts as unset.
DiscoveryRange discovery_range(const DiscoveryEnvironment& environment);

/// The participant's QoS for a range. Off and Localhost: UDP only on 127.0.0.1 plus shared
/// memory, discovery by unicast to 127.0.0.1; Off also ignores participants of other processes.
/// Subnet and SystemDefault: Fast DDS's default transports and discovery.
eprosima::fastdds::dds::DomainParticipantQos participant_qos(DiscoveryRange range);

/// One DDS participant per context, with its publisher, subscriber, topics and graph table.
/// Every reader and writer holds a shared_ptr to it, so it outlives them all.
class Middleware {
 public:
  Middleware(uint32_t domain_id, DiscoveryRange range, std::shared_ptr<WakeSignal> wake);
  ~Middleware();
  Middleware(const Middleware&) = delete;
  Middleware& operator=(const Middleware&) = delete;

  eprosima::fastdds::dds::Publisher* publisher() const { return publisher_; }
  eprosima::fastdds::dds::Subscriber* subscriber() const { return subscriber_; }
  Graph& graph() { return graph_; }
  WakeSignal& wake() { return *wake_; }

  /// The participant's topic with this name, created (and its raw type registered) on first use;
  /// each call counts one user until `release_topic`. Throws std::runtime_error when the name is
  /// in use with another type or DDS refuses the topic.
  eprosima::fastdds::dds::Topic* acquire_topic(const std::string& dds_topic,
                                               const std::string& dds_type);
  /// Gives back one use; the last one deletes the topic, so the name may later carry another type.
  void release_topic(const std::string& dds_topic);

 private:
  class DiscoveryListener : public eprosima::fastdds::dds::DomainParticipantListener {
   public:
    explicit DiscoveryListener(Graph& graph) : graph_(graph) {}
    void on_participant_discovery(
        eprosima::fastdds::dds::DomainParticipant* participant,
        eprosima::fastrtps::rtps::ParticipantDiscoveryInfo&& info) override;
    void on_subscriber_discovery(eprosima::fastdds::dds::DomainParticipant* participant,
                                 eprosima::fastrtps::rtps::ReaderDiscoveryInfo&& info) override;
    void on_publisher_discovery(eprosima::fastdds::dds::DomainParticipant* participant,
                                eprosima::fastrtps::rtps::WriterDiscoveryInfo&& info) override;

   private:
    Graph& graph_;
  };

  std::shared_ptr<eprosima::fastdds::dds::DomainParticipantFactory> factory_;
  std::shared_ptr<WakeSignal> wake_;
  Graph graph_;
  DiscoveryListener listener_;
  eprosima::fastdds::dds::DomainParticipant* participant_ = nullptr;
  eprosima::fastdds::dds::Publisher* publisher_ = nullptr;
  eprosima::fastdds::dds::Subscriber* subscriber_ = nullptr;
  std::mutex topics_mutex_;
  struct TopicUse {
    eprosima::fastdds::dds::Topic* topic;
    size_t users;
  };
  std::map<std::string, TopicUse> topics_;
};

}  // namespace rclcpp_compat
