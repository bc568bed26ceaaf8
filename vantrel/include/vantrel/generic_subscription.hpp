#pragma once

#include <functional>
#include <memory>
#include <string>

#include <rcutils/allocator.h>
#include <rosidl_runtime_c/message_type_support_struct.h>
#include <rcpputils/shared_library.hpp>

#include "rclcpp/message_info.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/node_interfaces/node_topics_interface.hpp"
#include "rclcpp/qos.hpp"
#include "rclcpp/serialized_message.hpp"
#include "rclcpp/subscription_base.hpp"

namespace vantrel {

/// A subscription that hands every message, serialized and undecoded, to its callback on the
/// executor thread that takes it.
class GenericSubscription : public rclcpp::SubscriptionBase {
 public:
  using Callback = std::function<void(std::shared_ptr<rclcpp::SerializedMessage>)>;

  /// Creates the underlying serialized subscription with `qos`; the middleware's refusal is a
  /// std::runtime_error from the base. `type_support_library` is the library `type_support`
  /// comes from; the subscription keeps it loaded for as long as it exists.
  GenericSubscription(rclcpp::node_interfaces::NodeBaseInterface* node_base,
                      const rosidl_message_type_support_t& type_support, std::string topic_name,
                      std::string topic_type, const rclcpp::QoS& qos, Callback callback,
                      std::shared_ptr<rcpputils::SharedLibrary> type_support_library = nullptr);
  ~GenericSubscription() override;

  std::shared_ptr<void> create_message() override;
  std::shared_ptr<rclcpp::SerializedMessage> create_serialized_message() override;
  /// Calls the callback with the message (no copy of its bytes); exceptions pass unchanged.
  void handle_message(std::shared_ptr<void>& message,
                      const rclcpp::MessageInfo& message_info) override;
  /// Does nothing: loaned messages are never delivered.
  void handle_loaned_message(void* loaned_message,
                             const rclcpp::MessageInfo& message_info) override;
  void return_message(std::shared_ptr<void>& message) override;
  /// Only drops the given reference.
  void return_serialized_message(std::shared_ptr<rclcpp::SerializedMessage>& message) override;

  const rclcpp::QoS& qos_profile() const;

  /// A new empty message of `capacity` bytes with the default allocator.
  static std::shared_ptr<rclcpp::SerializedMessage> borrow_serialized_message(size_t capacity);

 private:
  // Declared first so that it is released after the other members.
  std::shared_ptr<rcpputils::SharedLibrary> type_support_library_;
  rcutils_allocator_t default_allocator_;
  Callback callback_;
  rclcpp::QoS qos_;
  std::string message_type_;
  std::string topic_name_;
};

/// Resolves the rosidl_typesupport_cpp type support of `type`, creates the subscription and
/// registers it with the node in `group` (the node's default group when null). Type support errors
/// pass unchanged; a std::runtime_error while creating or registering becomes "Error subscribing to
/// topic
/// '<topic>'. Error: <message>".
std::shared_ptr<GenericSubscription> create_generic_subscription(
    const std::shared_ptr<rclcpp::node_interfaces::NodeTopicsInterface>& topics_interface,
    const std::string& topic, const std::string& type, const rclcpp::QoS& qos,
    const std::function<void(std::shared_ptr<rclcpp::SerializedMessage>)>& callback,
    rclcpp::CallbackGroup::SharedPtr group = nullptr);

}  // namespace vantrel
