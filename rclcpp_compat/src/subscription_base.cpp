/*
 * Builds a subscription that reads serialized messages from a DDS reader. The topic name is
 * resolved through the node, the DDS type name comes from the type support, and the reader is
 * created on the node's participant. Later queries for messages, waiting counts, matched
 * publishers and the executor flag go straight to that reader.
 */
#include "rclcpp/subscription_base.hpp"

#include <stdexcept>

#include "dds/endpoints.hpp"
#include "dds/names.hpp"
#include "node_base.hpp"

namespace rclcpp {

namespace {

// middleware_of throws std::runtime_error for a node base of another implementation. Any
// std::invalid_argument raised here is rethrown by the constructor as std::runtime_error.
std::unique_ptr<rclcpp_compat::ReaderHandle> create_reader(
    node_interfaces::NodeBaseInterface* node_base,
    const rosidl_message_type_support_t& type_support, const std::string& resolved_topic,
    const rmw_qos_profile_t& qos) {
  const std::string dds_type = rclcpp_compat::dds_type_name(type_support);
  return std::make_unique<rclcpp_compat::ReaderHandle>(rclcpp_compat::middleware_of(node_base),
                                                       rclcpp_compat::to_dds_topic(resolved_topic),
                                                       dds_type, qos);
}

}  // namespace

// The topic is resolved in the initialiser list, so a name that fails to resolve throws before the
// serialized-only check runs.
SubscriptionBase::SubscriptionBase(node_interfaces::NodeBaseInterface* node_base,
                                   const rosidl_message_type_support_t& type_support_handle,
                                   const std::string& topic_name,
                                   const rcl_subscription_options_t& subscription_options,
                                   bool is_serialized)
    : type_support_(type_support_handle),
      topic_name_(node_base->resolve_topic_name(topic_name, false)),
      qos_(subscription_options.qos),
      is_serialized_(is_serialized) {
  if (!is_serialized_) {
    throw std::runtime_error(
        "could not create subscription: this client layer offers serialized subscriptions only");
  }
  try {
    reader_ = create_reader(node_base, type_support_, topic_name_, qos_);
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(std::string("could not create subscription: ") + error.what());
  }
}

SubscriptionBase::~SubscriptionBase() = default;

const char* SubscriptionBase::get_topic_name() const { return topic_name_.c_str(); }

// Reports the stored requested profile, with history and depth normalised through from_rmw;
// nothing is read back from the reader.
rclcpp::QoS SubscriptionBase::get_actual_qos() const {
  return rclcpp::QoS(QoSInitialization::from_rmw(qos_), qos_);
}

const rosidl_message_type_support_t& SubscriptionBase::get_message_type_support_handle() const {
  return type_support_;
}

bool SubscriptionBase::is_serialized() const { return is_serialized_; }

size_t SubscriptionBase::get_publisher_count() const { return reader_->matched_publishers(); }

// The reader's result is passed through; the ready queue treats false as no message taken and
// skips the callback.
bool SubscriptionBase::take_serialized(rcl_serialized_message_t& message_out,
                                       rclcpp::MessageInfo& message_info_out) {
  return reader_->take(message_out, message_info_out.get_rmw_message_info());
}

size_t SubscriptionBase::get_waiting_message_count() const { return reader_->waiting_samples(); }

// The ready queue sets this to true when it queues the subscription and clears it when the last
// message of its look is handed back.
void SubscriptionBase::set_served_by_executor(bool served) { reader_->set_served(served); }

}  // namespace rclcpp
