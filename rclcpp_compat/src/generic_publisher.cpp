/*
 * Publishes already serialized messages of a type named at run time. The constructor resolves and
 * remaps the topic name and loads the C++ type support handle to derive the DDS type name. It then
 * builds a WriterHandle on the node's middleware. publish hands the serialized message to that
 * writer unchanged, and the type support library is kept for the publisher's lifetime.
 */
#include "rclcpp/generic_publisher.hpp"

#include <stdexcept>

#include "dds/endpoints.hpp"
#include "dds/names.hpp"
#include "node_base.hpp"
#include "rclcpp/typesupport_helpers.hpp"

namespace rclcpp {

namespace {

constexpr const char* kTypesupportCpp = "rosidl_typesupport_cpp";

}  // namespace

GenericPublisher::GenericPublisher(node_interfaces::NodeBaseInterface* node_base,
                                   std::shared_ptr<rcpputils::SharedLibrary> ts_lib,
                                   const std::string& topic_name, const std::string& topic_type,
                                   const rclcpp::QoS& qos)
    : ts_lib_(std::move(ts_lib)) {
  // Checked before any use because the handle lookup dereferences the library.
  if (!ts_lib_) {
    throw std::runtime_error("no type support library given for type '" + topic_type + "'");
  }
  // An invalid_argument from name resolution is rethrown as a runtime_error that says publisher
  // creation failed.
  try {
    topic_name_ = node_base->resolve_topic_name(topic_name, false);
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(std::string("could not create publisher: ") + error.what());
  }
  const auto* handle = get_typesupport_handle(topic_type, kTypesupportCpp, *ts_lib_);
  // The DDS topic and type names are derived from the resolved name and the type support handle,
  // not from topic_type directly.
  writer_ = std::make_unique<rclcpp_compat::WriterHandle>(
      rclcpp_compat::middleware_of(node_base), rclcpp_compat::to_dds_topic(topic_name_),
      rclcpp_compat::dds_type_name(*handle), qos.get_rmw_qos_profile());
}

GenericPublisher::~GenericPublisher() = default;

void GenericPublisher::publish(const rclcpp::SerializedMessage& message) {
  writer_->write(message.get_rcl_serialized_message());
}

const char* GenericPublisher::get_topic_name() const { return topic_name_.c_str(); }

// Counts the subscriptions the DDS writer has matched.
size_t GenericPublisher::get_subscription_count() const { return writer_->matched_subscriptions(); }

}  // namespace rclcpp
