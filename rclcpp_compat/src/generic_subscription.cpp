/*
 * A subscription that delivers raw serialized messages to a user callback. handle_of runs inside
 * the base-class initializer, so a missing type support library throws before SubscriptionBase is
 * constructed. The base asks create_message for an empty SerializedMessage and later passes it to
 * handle_message. handle_message casts it back and calls the callback. return_message only drops
 * this object's reference.
 */
#include "rclcpp/generic_subscription.hpp"

#include <rcutils/allocator.h>

#include "rcl/subscription.h"
#include "rclcpp/typesupport_helpers.hpp"

namespace rclcpp {

namespace {

constexpr const char* kTypesupportCpp = "rosidl_typesupport_cpp";

// Starts from the rcl default options and replaces only the QoS.
rcl_subscription_options_t options_with(const rclcpp::QoS& qos) {
  rcl_subscription_options_t options = rcl_subscription_get_default_options();
  options.qos = qos.get_rmw_qos_profile();
  return options;
}

// This must be a free function because the base class needs the handle before the constructor body
// can run.
const rosidl_message_type_support_t& handle_of(
    const std::shared_ptr<rcpputils::SharedLibrary>& ts_lib, const std::string& topic_type) {
  if (!ts_lib) {
    throw std::runtime_error("no type support library given for type '" + topic_type + "'");
  }
  return *get_typesupport_handle(topic_type, kTypesupportCpp, *ts_lib);
}

}  // namespace

GenericSubscription::GenericSubscription(node_interfaces::NodeBaseInterface* node_base,
                                         std::shared_ptr<rcpputils::SharedLibrary> ts_lib,
                                         const std::string& topic_name,
                                         const std::string& topic_type, const rclcpp::QoS& qos,
                                         Callback callback)
    : SubscriptionBase(node_base, handle_of(ts_lib, topic_type), topic_name, options_with(qos),
                       true),
      callback_(std::move(callback)),
      ts_lib_(std::move(ts_lib)) {}

GenericSubscription::~GenericSubscription() = default;

std::shared_ptr<void> GenericSubscription::create_message() { return create_serialized_message(); }

std::shared_ptr<rclcpp::SerializedMessage> GenericSubscription::create_serialized_message() {
  // Capacity 0: the message starts with no buffer space.
  return std::make_shared<rclcpp::SerializedMessage>(0u, rcutils_get_default_allocator());
}

void GenericSubscription::handle_message(std::shared_ptr<void>& message,
                                         const rclcpp::MessageInfo&) {
  callback_(std::static_pointer_cast<rclcpp::SerializedMessage>(message));
}

// Loaned messages are ignored, so nothing is delivered for them.
void GenericSubscription::handle_loaned_message(void*, const rclcpp::MessageInfo&) {}

void GenericSubscription::return_message(std::shared_ptr<void>& message) {
  auto typed = std::static_pointer_cast<rclcpp::SerializedMessage>(message);
  return_serialized_message(typed);
}

// Only this reference is released. The message is freed once no other holder, such as the
// callback, still keeps it.
void GenericSubscription::return_serialized_message(
    std::shared_ptr<rclcpp::SerializedMessage>& message) {
  message.reset();
}

}  // namespace rclcpp
