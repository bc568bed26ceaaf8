/*
 * Node that asks a rule engine over HTTP which topics to record, subscribes to them generically
 * and stores each message as JSON. Every 3 seconds check_active_topics compares the engine's
 * answer with the current subscriptions and adds or drops them. Each received message is pushed,
 * with its receive time, onto a byte-bounded DecodeQueue whose worker decodes and stores it. Every
 * 5 seconds the batch timer sends stored records through the configured action and deletes them
 * only once sent. Both timers share one mutually exclusive group, so discovery and forwarding
 * never run at once.
 */
#include "vantrel/listener.hpp"

#include <chrono>
#include <cinttypes>
#include <exception>
#include <utility>

#include "tarnwick/build_info.hpp"
#include "tarnwick/logger.hpp"
#include "tarnwick/server_address.hpp"
#include "vantrel/cdr_decoder.hpp"
#include "vantrel/generic_subscription.hpp"
#include "vantrel/qos_choice.hpp"
#include "vantrel/topic_selection.hpp"

namespace vantrel {

using tarnwick::LogLevel;

namespace {

/// Bytes of the CDR encapsulation header in front of every serialized message.
constexpr size_t kEncapsulationSize = 4;

// The match is exact and case-sensitive; any other text, including "info", gives INFO.
LogLevel log_level_from_text(const std::string& text) {
  if (text == "Debug") {
    return LogLevel::DEBUG;
  }
  if (text == "Warn") {
    return LogLevel::WARN;
  }
  if (text == "Error") {
    return LogLevel::ERROR;
  }
  return LogLevel::INFO;
}

}  // namespace

Listener::Listener() : rclcpp::Node("tarnwick", rclcpp::NodeOptions()) {
  timer_group_ = create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive);
  subscription_group_ = create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive);
  // Built before the first check_active_topics call below, because subscriptions made there push
  // into it as soon as messages arrive.
  decode_queue_ = std::make_unique<DecodeQueue>(
      [this](ReceivedMessage& received) {
        decode_and_store(received.message, received.topic, received.type, received.received_at);
      },
      kMaxQueuedBytes);
  active_topics_url_ = tarnwick::server_url(tarnwick::ACTIVE_TOPICS_PATH);
  headers_["Content-Type"] = "application/json";
  headers_["User-Agent"] = "Tarnwick/2.0";

  declare_parameter("action_type", std::string("kestin"));
  const std::string action_type = get_parameter("action_type").as_string();
  action_ = tarnwick::Action::create(action_type);
  // At shutdown a request in flight is abandoned rather than held for its time limit: its batch
  // stays in the store and goes again after a restart.
  const auto shutting_down = [] { return !rclcpp::ok(); };
  action_->set_abort_check(shutting_down);
  http_client_.setAbortCheck(shutting_down);

  declare_parameter("persistence_file_path", std::string("/tmp/tarnwick/persistence/ros2.db"));
  const std::string database_path = get_parameter("persistence_file_path").as_string();
  declare_parameter("persistence_expire_secs", 3600);
  const int64_t expire_secs = get_parameter("persistence_expire_secs").as_int();
  // A store that cannot open keeps records in memory and logs its failures; the node runs on.
  db_manager_.init(database_path, expire_secs);

  declare_parameter("log_directory", std::string("/tmp/tarnwick/logs/"));
  const std::string log_directory = get_parameter("log_directory").as_string();
  declare_parameter("log_level", std::string("Info"));
  const LogLevel level = log_level_from_text(get_parameter("log_level").as_string());
  tarnwick::Logger::getInstance().set_log_dir(log_directory);
  tarnwick::Logger::getInstance().set_log_level(level);

  TARNWICK_LOG(LogLevel::INFO, "Tarnwick - ROS2, version: %s, git hash: %s", tarnwick::VERSION,
               tarnwick::GIT_HASH);
  TARNWICK_LOG(LogLevel::INFO, "log directory: %s", log_directory.c_str());
  TARNWICK_LOG(LogLevel::INFO, "action_type: %s", action_type.c_str());
  TARNWICK_LOG(LogLevel::INFO, "persistence_file: %s, expire_secs: %" PRId64, database_path.c_str(),
               expire_secs);

  // One discovery pass runs right away, so recording can start before the first timer tick.
  check_active_topics();
  check_timer_ = create_wall_timer(
      std::chrono::seconds(3), [this]() { check_active_topics(); }, timer_group_);
  batch_timer_ = create_wall_timer(
      std::chrono::seconds(5), [this]() { batch_send_msgs_callback(); }, timer_group_);
}

Listener::~Listener() = default;

void Listener::check_active_topics() {
  const auto response = http_client_.get(active_topics_url_, headers_);
  if (!response.success) {
    // The client has logged why. Keep what is subscribed: the rule engine on this host may be
    // restarting, and dropping the subscriptions would lose everything published meanwhile.
    return;
  }
  // An answer that fails to parse or has another shape leaves this set empty, so the comparison
  // below drops every subscription.
  std::set<std::string> active;
  try {
    if (auto listed = parse_active_topics(response.body)) {
      active = std::move(*listed);
      TARNWICK_LOG(LogLevel::DEBUG, "Received %zu active topics from server", active.size());
    }
  } catch (const nlohmann::json::parse_error& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to parse JSON response: %s", error.what());
  }

  const TopicChanges changes = compare_topics(subscribed_topics_, active);
  if (changes.to_remove.empty() && changes.to_add.empty()) {
    TARNWICK_LOG(LogLevel::DEBUG, "no topic was missing or added, skip.");
    return;
  }
  for (const auto& topic : changes.to_remove) {
    TARNWICK_LOG(LogLevel::INFO, "remove topic [%s] from subscriptions list.", topic.c_str());
    subscriptions_.erase(topic);
    subscribed_topics_.erase(topic);
  }
  if (!changes.to_add.empty()) {
    subscribe_new_topics(changes.to_add);
  }
}

void Listener::subscribe_new_topics(const std::set<std::string>& to_add) {
  // The graph is queried only when something is to be added; a query failure skips this pass's
  // additions.
  std::map<std::string, std::vector<std::string>> graph;
  try {
    graph = get_topic_names_and_types();
  } catch (const std::exception& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to query the ROS graph: %s", error.what());
    return;
  }
  for (const auto& topic : to_add) {
    const auto listed = graph.find(topic);
    if (listed == graph.end()) {
      continue;  // nobody publishes it yet: tried again in the next pass
    }
    // A topic may list several types, and each one gets its own subscription attempt.
    for (const auto& type : listed->second) {
      try {
        // Chosen from the publishers present now; publishers that appear later do not change it.
        const rclcpp::QoS qos = get_qos_from_topic(topic);
        // The callback only pushes. The receive time is taken here, so the stored timestamp is the
        // arrival time even when decoding waits in the queue.
        auto on_message = [this, topic, type](std::shared_ptr<rclcpp::SerializedMessage> message) {
          decode_queue_->push({std::move(message), topic, type, now().seconds()});
        };
        auto subscription = vantrel::create_generic_subscription(
            get_node_topics_interface(), topic, type, qos, on_message, subscription_group_);
        subscriptions_.emplace(topic, std::move(subscription));
        subscribed_topics_.insert(topic);
        TARNWICK_LOG(LogLevel::INFO, "add topic [%s] to subscriptions list success.",
                     topic.c_str());
      } catch (const std::exception& error) {
        TARNWICK_LOG(LogLevel::INFO, "Failed to subscribe to topic '%s': %s", topic.c_str(),
                     error.what());
        // Stops trying the topic's remaining types. If none succeeded, the topic stays out of
        // subscribed_topics_, so the next pass tries it again.
        break;
      }
    }
  }
}

rclcpp::QoS Listener::get_qos_from_topic(const std::string& topic) const {
  const QosChoice choice = choose_qos(get_publishers_info_by_topic(topic, false), kMaxQosDepth);
  // These checks only log; choice.qos already holds the reduced depth and the fallback policies.
  if (choice.depth_limited) {
    TARNWICK_LOG(LogLevel::INFO,
                 "Limiting history depth for topic '%s' to %zu (was %zu). You may want to "
                 "increase the max_qos_depth parameter value.",
                 topic.c_str(), kMaxQosDepth, choice.depth_sum);
  }
  if (choice.reliability_fallback) {
    TARNWICK_LOG(LogLevel::INFO,
                 "Some, but not all, publishers on topic '%s' are offering "
                 "QoSReliabilityPolicy.RELIABLE. Falling back to "
                 "QoSReliabilityPolicy.BEST_EFFORT as it will connect to all publishers",
                 topic.c_str());
  }
  if (choice.durability_fallback) {
    TARNWICK_LOG(LogLevel::INFO,
                 "Some, but not all, publishers on topic '%s' are offering "
                 "QoSDurabilityPolicy.TRANSIENT_LOCAL. Falling back to "
                 "QoSDurabilityPolicy.VOLATILE as it will connect to all publishers",
                 topic.c_str());
  }
  return choice.qos;
}

// Decodes on the calling thread, stamped with the current time, without going through the queue.
void Listener::callback(const std::shared_ptr<rclcpp::SerializedMessage>& message,
                        const std::string& topic, const std::string& type) {
  decode_and_store(message, topic, type, now().seconds());
}

// Any failure in decoding or storing is logged and that message is dropped; nothing is retried.
void Listener::decode_and_store(const std::shared_ptr<rclcpp::SerializedMessage>& message,
                                const std::string& topic, const std::string& type,
                                double received_at) {
  try {
    const auto& fields = get_or_build_fields(type);
    const auto& serialized = message->get_rcl_serialized_message();
    // Throws for a buffer shorter than the header, so the length subtraction below cannot wrap.
    const bool is_little_endian = read_encapsulation(serialized.buffer, serialized.buffer_length);
    nlohmann::json document;
    size_t offset = 0;
    deserialize_to_json(serialized.buffer + kEncapsulationSize, offset, fields, document,
                        is_little_endian, serialized.buffer_length - kEncapsulationSize);
    tarnwick::MessageCache record;
    record.topic = topic;
    record.message = document.dump();
    record.datatype = type;
    record.timestamp = received_at;
    db_manager_.insert_message(record);
  } catch (const std::exception& error) {
    TARNWICK_LOG(LogLevel::INFO, "Error processing message on topic '%s': %s", topic.c_str(),
                 error.what());
  }
}

void Listener::batch_send_msgs_callback() {
  try {
    // After an outage the backlog goes out in bounded batches, oldest first; the pass stops
    // after a while so that message intake is not held up for long.
    const auto start = std::chrono::steady_clock::now();
    // The loop ends when the store is empty, a send or removal fails, or kMaxForwardingPass has
    // passed. Time is checked only after a batch, so every pass tries at least one batch.
    while (forward_one_batch() && std::chrono::steady_clock::now() - start < kMaxForwardingPass) {
    }
  } catch (const std::exception& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Forwarding pass failed: %s", error.what());
  }
}

bool Listener::forward_one_batch() {
  const auto messages = db_manager_.get_messages_batch(kMaxBatchRecords, kMaxBatchMessageBytes);
  if (messages.empty()) {
    return false;
  }
  // A failed send leaves the batch in the store, where a later pass picks it up again.
  if (!action_->execute(messages)) {
    TARNWICK_LOG(LogLevel::INFO, "Failed to send messages");
    return false;
  }
  // Ends the pass when removal fails, so records still in the store are not sent again within the
  // same pass.
  return db_manager_.remove_messages(messages);
}

}  // namespace vantrel
