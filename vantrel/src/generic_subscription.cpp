/*
 * Subscribes to a topic whose type is known only by name, takes each message as raw serialized
 * bytes and passes it to a callback. create_generic_subscription loads the type's
 * rosidl_typesupport_cpp library and looks up its handle. It then builds the subscription and
 * registers it with the node's topics interface under the given callback group. The subscription
 * keeps the library, so the handle it was built with stays valid for as long as the subscription
 * lives.
 */
#include "vantrel/generic_subscription.hpp"

#include <stdexcept>
#include <utility>

#include "rcl/subscription.h"
#include "vantrel/type_support.hpp"

namespace vantrel {

namespace {

constexpr const char* kTypeSupportCpp = "rosidl_typesupport_cpp";

rcl_subscription_options_t subscription_options(const rclcpp::QoS& qos) {
  rcl_subscription_options_t options = rcl_subscription_get_default_options();
  options.qos = qos.get_rmw_qos_profile();
  return options;
}

}  // namespace

// The final true passed to SubscriptionBase marks this as a serialized subscription, so the
// executor takes messages as SerializedMessage objects through create_serialized_message.
GenericSubscription::GenericSubscription(
    rclcpp::node_interfaces::NodeBaseInterface* node_base,
    const rosidl_message_type_support_t& type_support, std::string topic_name,
    std::string topic_type, const rclcpp::QoS& qos, Callback callback,
    std::shared_ptr<rcpputils::SharedLibrary> type_support_library)
    : rclcpp::SubscriptionBase(node_base, type_support, topic_name, subscription_options(qos),
                               true),
      type_support_library_(std::move(type_support_library)),
      default_allocator_(rcutils_get_default_allocator()),
      callback_(std::move(callback)),
      qos_(qos),
      message_type_(std::move(topic_type)),
      topic_name_(std::move(topic_name)) {}

GenericSubscription::~GenericSubscription() = default;

std::shared_ptr<void> GenericSubscription::create_message() { return create_serialized_message(); }

std::shared_ptr<rclcpp::SerializedMessage> GenericSubscription::create_serialized_message() {
  // Each take gets a fresh message with capacity 0, so no buffer is reused between messages.
  return borrow_serialized_message(0);
}

void GenericSubscription::handle_message(std::shared_ptr<void>& message,
                                         const rclcpp::MessageInfo& /*message_info*/) {
  callback_(std::static_pointer_cast<rclcpp::SerializedMessage>(message));
}

void GenericSubscription::handle_loaned_message(void* /*loaned_message*/,
                                                const rclcpp::MessageInfo& /*message_info*/) {}

// Resetting drops only the executor's reference. A callback that kept the pointer, such as a
// queued message, keeps the buffer alive until it is done.
void GenericSubscription::return_message(std::shared_ptr<void>& message) {
  auto serialized = std::static_pointer_cast<rclcpp::SerializedMessage>(message);
  return_serialized_message(serialized);
}

void GenericSubscription::return_serialized_message(
    std::shared_ptr<rclcpp::SerializedMessage>& message) {
  message.reset();
}

const rclcpp::QoS& GenericSubscription::qos_profile() const { return qos_; }

std::shared_ptr<rclcpp::SerializedMessage> GenericSubscription::borrow_serialized_message(
    size_t capacity) {
  return std::make_shared<rclcpp::SerializedMessage>(capacity, rcutils_get_default_allocator());
}

std::shared_ptr<GenericSubscription> create_generic_subscription(
    const std::shared_ptr<rclcpp::node_interfaces::NodeTopicsInterface>& topics_interface,
    const std::string& topic, const std::string& type, const rclcpp::QoS& qos,
    const std::function<void(std::shared_ptr<rclcpp::SerializedMessage>)>& callback,
    rclcpp::CallbackGroup::SharedPtr group) {
  // Loading and lookup errors propagate unchanged; only errors raised while creating or
  // registering the subscription are rewrapped with the topic name.
  auto library = get_typesupport_library(type, kTypeSupportCpp);
  const rosidl_message_type_support_t* type_support =
      get_typesupport_handle(type, kTypeSupportCpp, library);
  try {
    auto* node_base = topics_interface->get_node_base_interface();
    auto subscription = std::make_shared<GenericSubscription>(node_base, *type_support, topic, type,
                                                              qos, callback, std::move(library));
    topics_interface->add_subscription(subscription, std::move(group));
    return subscription;
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("Error subscribing to topic '" + topic + "'. Error: " + error.what());
  }
}

}  // namespace vantrel
