#pragma once

#include <memory>
#include <string>

#include <rosidl_runtime_c/message_type_support_struct.h>

#include "rcl/subscription.h"
#include "rclcpp/message_info.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/qos.hpp"
#include "rclcpp/serialized_message.hpp"

namespace rclcpp_compat {
class ReaderHandle;
}  // namespace rclcpp_compat

namespace rclcpp {

/// A subscription whose messages the executor takes in serialized form and hands to the
/// virtual operations below, on the spinning thread. The DDS reader is created here and
/// deleted with the object.
class SubscriptionBase : public std::enable_shared_from_this<SubscriptionBase> {
 public:
  using SharedPtr = std::shared_ptr<SubscriptionBase>;

  /// Creates the DDS reader for the resolved topic name with the options' QoS. Only serialized
  /// subscriptions are offered by this layer. Throws std::runtime_error when the middleware
  /// refuses (the message says why), std::invalid_argument for an empty topic name.
  SubscriptionBase(node_interfaces::NodeBaseInterface* node_base,
                   const rosidl_message_type_support_t& type_support_handle,
                   const std::string& topic_name,
                   const rcl_subscription_options_t& subscription_options,
                   bool is_serialized = false);
  virtual ~SubscriptionBase();
  SubscriptionBase(const SubscriptionBase&) = delete;
  SubscriptionBase& operator=(const SubscriptionBase&) = delete;

  /// The resolved (fully qualified, remapped) topic name.
  const char* get_topic_name() const;
  rclcpp::QoS get_actual_qos() const;
  /// A copy of the handle given at construction; its pointers stay valid only while the type
  /// support library it came from stays loaded (the layer reads it only in the constructor).
  const rosidl_message_type_support_t& get_message_type_support_handle() const;
  bool is_serialized() const;
  /// Number of publishers the DDS reader is matched with.
  size_t get_publisher_count() const;

  /// Takes the next waiting message, if any, as its exact serialized bytes.
  bool take_serialized(rcl_serialized_message_t& message_out,
                       rclcpp::MessageInfo& message_info_out);
  /// Layer internals: how many messages wait to be taken (an upper bound: a sample may not be
  /// takeable yet). The executor creates messages only for subscriptions where this is not 0.
  size_t get_waiting_message_count() const;
  /// Layer internals: set by the executor while the subscription is queued or running, so the
  /// arrival of a message wakes no other thread (the serving one looks again before it waits).
  void set_served_by_executor(bool served);

  virtual std::shared_ptr<void> create_message() = 0;
  virtual std::shared_ptr<rclcpp::SerializedMessage> create_serialized_message() = 0;
  virtual void handle_message(std::shared_ptr<void>& message,
                              const rclcpp::MessageInfo& message_info) = 0;
  virtual void handle_loaned_message(void* loaned_message,
                                     const rclcpp::MessageInfo& message_info) = 0;
  virtual void return_message(std::shared_ptr<void>& message) = 0;
  virtual void return_serialized_message(std::shared_ptr<rclcpp::SerializedMessage>& message) = 0;

 private:
  rosidl_message_type_support_t type_support_;
  std::string topic_name_;
  rmw_qos_profile_t qos_;
  bool is_serialized_;
  std::unique_ptr<rclcpp_compat::ReaderHandle> reader_;
};

}  // namespace rclcpp
