#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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

/// Where discovery may reach: the local host (default) or the machine's interfaces.
enum class DiscoveryRange { Localhost, Subnet };

/// ROS_AUTOMATIC_DISCOVERY_RANGE=SUBNET or ROS_LOCALHOST_ONLY=0 widen the range.
DiscoveryRange discovery_range_from_environment();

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
