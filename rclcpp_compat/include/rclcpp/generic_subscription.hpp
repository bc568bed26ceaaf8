#pragma once

#include <functional>
#include <memory>
#include <string>

#include <rcpputils/shared_library.hpp>

#include "rclcpp/qos.hpp"
#include "rclcpp/serialized_message.hpp"
#include "rclcpp/subscription_base.hpp"

namespace rclcpp {

/// A subscription to a topic of any type, named at run time ("pkg/msg/Type"); the callback gets
/// every message serialized, undecoded, on the executor's thread.
class GenericSubscription : public SubscriptionBase {
 public:
  using SharedPtr = std::shared_ptr<GenericSubscription>;
  using Callback = std::function<void(std::shared_ptr<rclcpp::SerializedMessage>)>;

  /// `ts_lib` is the type's rosidl_typesupport_cpp library; it stays loaded while the
  /// subscription exists. Throws std::runtime_error as SubscriptionBase does, or when the
  /// type's handle is missing from the library.
  GenericSubscription(node_interfaces::NodeBaseInterface* node_base,
                      std::shared_ptr<rcpputils::SharedLibrary> ts_lib,
                      const std::string& topic_name, const std::string& topic_type,
                      const rclcpp::QoS& qos, Callback callback);
  ~GenericSubscription() override;

  std::shared_ptr<void> create_message() override;
  std::shared_ptr<rclcpp::SerializedMessage> create_serialized_message() override;
  void handle_message(std::shared_ptr<void>& message,
                      const rclcpp::MessageInfo& message_info) override;
  void handle_loaned_message(void* loaned_message,
                             const rclcpp::MessageInfo& message_info) override;
  void return_message(std::shared_ptr<void>& message) override;
  void return_serialized_message(std::shared_ptr<rclcpp::SerializedMessage>& message) override;

 private:
  Callback callback_;
  std::shared_ptr<rcpputils::SharedLibrary> ts_lib_;
};

}  // namespace rclcpp
