#pragma once

#include <memory>
#include <string>

#include <rcpputils/shared_library.hpp>

#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/qos.hpp"
#include "rclcpp/serialized_message.hpp"

namespace rclcpp_compat {
class WriterHandle;
}  // namespace rclcpp_compat

namespace rclcpp {

/// A publisher of serialized messages of a type named at run time ("pkg/msg/Type").
class GenericPublisher {
 public:
  using SharedPtr = std::shared_ptr<GenericPublisher>;

  /// `ts_lib` is the type's rosidl_typesupport_cpp library; it stays loaded while the publisher
  /// exists. Throws std::runtime_error when the handle is missing or the middleware refuses.
  GenericPublisher(node_interfaces::NodeBaseInterface* node_base,
                   std::shared_ptr<rcpputils::SharedLibrary> ts_lib, const std::string& topic_name,
                   const std::string& topic_type, const rclcpp::QoS& qos);
  virtual ~GenericPublisher();
  GenericPublisher(const GenericPublisher&) = delete;
  GenericPublisher& operator=(const GenericPublisher&) = delete;

  /// Sends the bytes as they are: encapsulation header, then CDR. Throws std::runtime_error when
  /// the middleware refuses the sample.
  void publish(const rclcpp::SerializedMessage& message);

  const char* get_topic_name() const;
  /// Number of subscriptions the DDS writer is matched with.
  size_t get_subscription_count() const;

 private:
  std::shared_ptr<rcpputils::SharedLibrary> ts_lib_;
  std::string topic_name_;
  std::unique_ptr<rclcpp_compat::WriterHandle> writer_;
};

}  // namespace rclcpp
