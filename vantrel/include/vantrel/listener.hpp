#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <rclcpp/rclcpp.hpp>
#include <rosidl_typesupport_introspection_cpp/message_introspection.hpp>

#include "tarnwick/action.hpp"
#include "tarnwick/curl_client.hpp"
#include "tarnwick/database_manager.hpp"
#include "tarnwick/message_field.hpp"
#include "vantrel/decode_queue.hpp"

namespace vantrel {

/// The agent's node "tarnwick": follows the rule engine's list of active topics, subscribes to
/// them without compile-time knowledge of their types, decodes every message to JSON into the
/// message store and forwards the stored records in batches through the configured action.
///
/// The two timers share one mutually exclusive callback group and the subscriptions another, so
/// with a multi-threaded executor messages are taken while a discovery or forwarding pass runs,
/// and the two passes never overlap. A subscription only stamps and queues each message; the
/// decode queue's thread decodes and stores it. Only the discovery pass touches the
/// subscription containers; the store and the field cache have locks of their own.
class Listener : public rclcpp::Node {
 public:
  /// Most records handed to the action in one request.
  static constexpr size_t kMaxBatchRecords = 10000;
  /// Most message text handed to the action in one request (a larger single record goes alone).
  static constexpr size_t kMaxBatchMessageBytes = 4 * 1024 * 1024;
  /// A forwarding pass sends further batches only while it has run for less than this.
  static constexpr std::chrono::milliseconds kMaxForwardingPass{1000};
  /// Largest history depth requested for a subscription.
  static constexpr size_t kMaxQosDepth = 25;
  /// Most serialized bytes waiting to be decoded before a subscription waits for room.
  static constexpr size_t kMaxQueuedBytes = 64 * 1024 * 1024;

  /// Reads the five parameters, opens the store, configures the logger, runs one discovery pass
  /// and arms the two timers. Throws on an unknown action type, a parameter override of the
  /// wrong type, an unusable log directory or a failing HTTP client.
  Listener();
  ~Listener() override;

  /// One discovery pass: follows the rule engine's list of active topics.
  void check_active_topics();
  /// The subscription QoS matching the topic's current publishers.
  rclcpp::QoS get_qos_from_topic(const std::string& topic) const;
  /// Decodes one serialized message of `type` and stores it as a record of `topic`, stamped now.
  /// Never throws.
  void callback(const std::shared_ptr<rclcpp::SerializedMessage>& message, const std::string& topic,
                const std::string& type);
  /// One forwarding pass: hands the stored records to the action, oldest first, in bounded
  /// batches; deletes what was delivered.
  void batch_send_msgs_callback();

  /// The field table of `type`, built from its introspection type support on first use. The
  /// reference stays valid while the node exists. Throws std::runtime_error when the type
  /// cannot be resolved.
  const std::vector<tarnwick::MessageField>& get_or_build_fields(const std::string& type);
  std::vector<tarnwick::MessageField> build_message_fields(
      const rosidl_typesupport_introspection_cpp::MessageMembers* members);
  tarnwick::RosDataType convert_to_rostype(uint8_t type_id);

  /// Raises `offset` to the next multiple of `alignment` (2, 4 or 8).
  static void alignmentData(size_t& offset, int alignment);
  /// Reads one value of `kind` at `offset` of the `payload_size` bytes at `payload` into
  /// `output`. Throws std::runtime_error for an unsupported kind or when the data runs out.
  void deserialize_builtin_type(const uint8_t* payload, size_t& offset, tarnwick::RosDataType kind,
                                nlohmann::json& output, bool is_little_endian, size_t payload_size);
  /// Reads one message of the table's type at `offset` into `output` (one member per field).
  /// Throws std::runtime_error naming the field and offset when the data is malformed.
  void deserialize_to_json(const uint8_t* payload, size_t& offset,
                           const std::vector<tarnwick::MessageField>& fields,
                           nlohmann::json& output, bool is_little_endian, size_t payload_size);

 private:
  void subscribe_new_topics(const std::set<std::string>& to_add);
  void decode_and_store(const std::shared_ptr<rclcpp::SerializedMessage>& message,
                        const std::string& topic, const std::string& type, double received_at);
  bool forward_one_batch();

  bool host_is_little_endian_ = true;
  std::map<std::string, std::shared_ptr<rclcpp::SubscriptionBase>> subscriptions_;
  std::set<std::string> subscribed_topics_;
  std::shared_ptr<rclcpp::TimerBase> check_timer_;
  std::shared_ptr<rclcpp::TimerBase> batch_timer_;
  std::shared_ptr<tarnwick::Action> action_;
  tarnwick::DatabaseManager db_manager_;
  std::mutex field_cache_mutex_;
  /// Guarded by field_cache_mutex_; entries are added, never changed or removed.
  std::unordered_map<std::string, std::vector<tarnwick::MessageField>> field_cache_;
  tarnwick::CurlClient http_client_;
  std::string active_topics_url_;
  std::map<std::string, std::string> headers_;
  rclcpp::CallbackGroup::SharedPtr timer_group_;
  rclcpp::CallbackGroup::SharedPtr subscription_group_;
  /// Last: destroyed first, storing what it still holds while the store is open.
  std::unique_ptr<DecodeQueue> decode_queue_;
};

}  // namespace vantrel
