/*
 * Builds one Fast DDS participant, with a single publisher and subscriber, from the ROS discovery
 * environment variables. It also keeps a reference-counted table so that readers and writers on
 * the same name share one DDS topic. discovery_range turns the environment into a range, and
 * participant_qos turns the range into transports and filtering. The constructor then creates the
 * participant with a discovery listener that feeds the Graph. Endpoints call acquire_topic before
 * creating a reader or writer and release_topic after deleting it, and the last release deletes
 * the topic.
 */
#include "dds/middleware.hpp"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastdds/rtps/transport/shared_mem/SharedMemTransportDescriptor.h>
#include <fastrtps/utils/IPLocator.h>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>

#include "dds/qos_mapping.hpp"
#include "dds/raw_type.hpp"

namespace rclcpp_compat {

namespace dds = eprosima::fastdds::dds;
namespace rtps = eprosima::fastrtps::rtps;

namespace {

// Participant ids probed through the loopback initial peer; enough for a robot's nodes.
constexpr uint32_t kLoopbackPeerRange = 32;

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// UDP only on 127.0.0.1 plus shared memory. Multicast may not work on the loopback interface,
// so discovery also goes to unicast initial peers on 127.0.0.1 (port 0: every participant id).
void restrict_to_localhost(dds::DomainParticipantQos& qos) {
  // The whitelist limits UDP to the loopback interface; maxInitialPeersRange sets how many
  // participant ids the initial peer is probed on.
  auto udp = std::make_shared<eprosima::fastdds::rtps::UDPv4TransportDescriptor>();
  udp->interfaceWhiteList.emplace_back("127.0.0.1");
  udp->maxInitialPeersRange = kLoopbackPeerRange;
  auto shm = std::make_shared<eprosima::fastdds::rtps::SharedMemTransportDescriptor>();
  // Builtin transports are switched off, so only the two descriptors added here are used.
  qos.transport().use_builtin_transports = false;
  qos.transport().user_transports.push_back(udp);
  qos.transport().user_transports.push_back(shm);

  rtps::Locator_t peer;
  peer.kind = LOCATOR_KIND_UDPv4;
  peer.port = 0;
  eprosima::fastrtps::rtps::IPLocator::setIPv4(peer, 127, 0, 0, 1);
  qos.wire_protocol().builtin.initialPeersList.push_back(peer);
}

std::array<uint8_t, 16> to_key(const rtps::GUID_t& guid) {
  std::array<uint8_t, 16> key{};
  // Same byte layout fill_info uses for publisher gids: 12-byte prefix, then 4-byte entity id.
  std::memcpy(key.data(), guid.guidPrefix.value, 12);
  std::memcpy(key.data() + 12, guid.entityId.value, 4);
  return key;
}

template <typename ProxyData>
GraphEndpoint to_endpoint(const ProxyData& data, rmw_endpoint_type_t kind) {
  GraphEndpoint endpoint;
  endpoint.guid = to_key(data.guid());
  endpoint.dds_topic = data.topicName().to_string();
  endpoint.dds_type = data.typeName().to_string();
  endpoint.kind = kind;
  endpoint.reliability = from_dds(data.m_qos.m_reliability.kind);
  endpoint.durability = from_dds(data.m_qos.m_durability.kind);
  return endpoint;
}

}  // namespace

DiscoveryEnvironment DiscoveryEnvironment::read() {
  return {environment("ROS_LOCALHOST_ONLY"), environment("ROS_AUTOMATIC_DISCOVERY_RANGE")};
}

DiscoveryRange discovery_range(const DiscoveryEnvironment& environment) {
  // ROS_LOCALHOST_ONLY=1 wins over any range. Example: localhost_only "1" with automatic_range
  // "SUBNET" gives Localhost.
  if (environment.localhost_only == "1") {
    return DiscoveryRange::Localhost;
  }
  // An empty range counts as unset and falls through to the ROS_LOCALHOST_ONLY fallback below.
  if (const auto& range = environment.automatic_range; range && !range->empty()) {
    if (*range == "OFF") {
      return DiscoveryRange::Off;
    }
    if (*range == "SUBNET") {
      return DiscoveryRange::Subnet;
    }
    if (*range == "SYSTEM_DEFAULT") {
      return DiscoveryRange::SystemDefault;
    }
    // Any other non-empty value, "LOCALHOST" or a misspelling alike, gives Localhost.
    return DiscoveryRange::Localhost;
  }
  // Only an explicit "0" widens to the subnet. Example: both variables unset, or localhost_only
  // "yes", gives Localhost.
  return environment.localhost_only == "0" ? DiscoveryRange::Subnet : DiscoveryRange::Localhost;
}

dds::DomainParticipantQos participant_qos(DiscoveryRange range) {
  // Subnet and SystemDefault keep this default QoS apart from the name, so both end up with
  // identical settings.
  dds::DomainParticipantQos qos = dds::PARTICIPANT_QOS_DEFAULT;
  qos.name("rclcpp_compat");
  if (range == DiscoveryRange::Off || range == DiscoveryRange::Localhost) {
    restrict_to_localhost(qos);
  }
  // Fast DDS tells processes apart by GUID prefix. Not used for hosts: other vendors' prefixes
  // would look foreign, and the loopback transports already keep discovery on this host.
  if (range == DiscoveryRange::Off) {
    qos.wire_protocol().builtin.discovery_config.ignoreParticipantFlags =
        rtps::ParticipantFilteringFlags::FILTER_DIFFERENT_PROCESS;
  }
  return qos;
}

Middleware::Middleware(uint32_t domain_id, DiscoveryRange range, std::shared_ptr<WakeSignal> wake)
    : factory_(dds::DomainParticipantFactory::get_shared_instance()),
      wake_(std::move(wake)),
      listener_(graph_) {
  const dds::DomainParticipantQos qos = participant_qos(range);
  // With the default mask the participant listener's empty on_data_on_readers would swallow
  // every reader's on_data_available; discovery callbacks arrive regardless of the mask.
  participant_ = factory_->create_participant(static_cast<dds::DomainId_t>(domain_id), qos,
                                              &listener_, dds::StatusMask::none());
  if (participant_ == nullptr) {
    throw std::runtime_error("failed to create the DDS participant on domain " +
                             std::to_string(domain_id));
  }
  publisher_ = participant_->create_publisher(dds::PUBLISHER_QOS_DEFAULT);
  subscriber_ = participant_->create_subscriber(dds::SUBSCRIBER_QOS_DEFAULT);
  if (publisher_ == nullptr || subscriber_ == nullptr) {
    // Deleting the contained entities removes whichever of the publisher and subscriber was
    // created, since DDS refuses to delete a participant that still has children.
    participant_->delete_contained_entities();
    factory_->delete_participant(participant_);
    throw std::runtime_error("failed to create the DDS publisher and subscriber");
  }
}

Middleware::~Middleware() {
  // The listener is detached first so no discovery callback writes into graph_ while the
  // participant is torn down.
  participant_->set_listener(nullptr);
  participant_->delete_contained_entities();
  factory_->delete_participant(participant_);
}

dds::Topic* Middleware::acquire_topic(const std::string& dds_topic, const std::string& dds_type) {
  std::lock_guard<std::mutex> lock(topics_mutex_);
  const auto found = topics_.find(dds_topic);
  if (found != topics_.end()) {
    // A second acquire of a name with a different type throws without counting a use.
    if (found->second.topic->get_type_name() != dds_type) {
      throw std::runtime_error("topic '" + dds_topic + "' is already used with type '" +
                               found->second.topic->get_type_name() + "', not '" + dds_type + "'");
    }
    ++found->second.users;
    return found->second.topic;
  }
  // find_type returns an empty TypeSupport when the name is not registered yet, so a type is
  // registered once per participant and then shared by all topics that use it.
  if (participant_->find_type(dds_type).empty()) {
    dds::TypeSupport type(new RawType(dds_type));
    if (type.register_type(participant_) != ReturnCode_t::RETCODE_OK) {
      throw std::runtime_error("failed to register DDS type '" + dds_type + "'");
    }
  }
  dds::Topic* created = participant_->create_topic(dds_topic, dds_type, dds::TOPIC_QOS_DEFAULT);
  if (created == nullptr) {
    throw std::runtime_error("failed to create DDS topic '" + dds_topic + "'");
  }
  // A new topic starts with one user, the caller.
  topics_.emplace(dds_topic, TopicUse{created, 1});
  return created;
}

void Middleware::release_topic(const std::string& dds_topic) {
  std::lock_guard<std::mutex> lock(topics_mutex_);
  const auto found = topics_.find(dds_topic);
  // An unknown name is ignored. Otherwise the count drops by one, and the topic is deleted only at
  // zero. Example: two readers acquire, the first release leaves 1, the second deletes it.
  if (found == topics_.end() || --found->second.users > 0) {
    return;
  }
  participant_->delete_topic(found->second.topic);
  topics_.erase(found);
}

void Middleware::DiscoveryListener::on_participant_discovery(
    dds::DomainParticipant*, rtps::ParticipantDiscoveryInfo&& info) {
  // Both a clean leave and a lease timeout drop all of that participant's endpoints from the
  // graph.
  if (info.status == rtps::ParticipantDiscoveryInfo::REMOVED_PARTICIPANT ||
      info.status == rtps::ParticipantDiscoveryInfo::DROPPED_PARTICIPANT) {
    std::array<uint8_t, 12> prefix{};
    std::memcpy(prefix.data(), info.info.m_guid.guidPrefix.value, prefix.size());
    graph_.remove_participant(prefix);
  }
}

void Middleware::DiscoveryListener::on_subscriber_discovery(dds::DomainParticipant*,
                                                            rtps::ReaderDiscoveryInfo&& info) {
  // Every other status, a fresh discovery or a QoS change, inserts or replaces the entry.
  if (info.status == rtps::ReaderDiscoveryInfo::REMOVED_READER) {
    graph_.remove(to_key(info.info.guid()));
  } else {
    graph_.upsert(to_endpoint(info.info, RMW_ENDPOINT_SUBSCRIPTION));
  }
}

void Middleware::DiscoveryListener::on_publisher_discovery(dds::DomainParticipant*,
                                                           rtps::WriterDiscoveryInfo&& info) {
  if (info.status == rtps::WriterDiscoveryInfo::REMOVED_WRITER) {
    graph_.remove(to_key(info.info.guid()));
  } else {
    graph_.upsert(to_endpoint(info.info, RMW_ENDPOINT_PUBLISHER));
  }
}

}  // namespace rclcpp_compat
