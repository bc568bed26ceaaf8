#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "rclcpp/callback_group.hpp"
#include "rclcpp/generic_publisher.hpp"
#include "rclcpp/generic_subscription.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/node_interfaces/node_topics_interface.hpp"
#include "rclcpp/node_options.hpp"
#include "rclcpp/parameter.hpp"
#include "rclcpp/parameter_value.hpp"
#include "rclcpp/qos.hpp"
#include "rclcpp/serialized_message.hpp"
#include "rclcpp/subscription_options.hpp"
#include "rclcpp/time.hpp"
#include "rclcpp/timer.hpp"
#include "rclcpp/topic_endpoint_info.hpp"

namespace rclcpp_compat {
class NodeParameters;
}  // namespace rclcpp_compat

namespace rclcpp {

/// A ROS 2 node: its name, parameters (with the command line's overrides), timers, serialized
/// publishers and subscriptions, and graph queries. Created after `rclcpp::init`.
class Node : public std::enable_shared_from_this<Node> {
 public:
  using SharedPtr = std::shared_ptr<Node>;

  /// The command line's "__node" and "__ns" rules may replace the name and namespace given here.
  /// Throws std::runtime_error when the context is not initialised, std::invalid_argument for
  /// an invalid name or namespace.
  explicit Node(const std::string& node_name, const NodeOptions& options = NodeOptions());
  Node(const std::string& node_name, const std::string& namespace_,
       const NodeOptions& options = NodeOptions());
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const char* get_name() const;
  const char* get_namespace() const;
  const char* get_fully_qualified_name() const;

  CallbackGroup::SharedPtr create_callback_group(CallbackGroupType group_type);

  /// A steady-clock timer; first fire one period from now. The node keeps only a weak reference.
  template <typename DurationRepT, typename DurationT, typename CallbackT>
  typename WallTimer<CallbackT>::SharedPtr create_wall_timer(
      std::chrono::duration<DurationRepT, DurationT> period, CallbackT callback,
      CallbackGroup::SharedPtr group = nullptr) {
    auto timer = std::make_shared<WallTimer<CallbackT>>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(period), std::move(callback),
        node_base_->get_context());
    add_timer(timer, std::move(group));
    return timer;
  }

  /// System time.
  Time now() const;

  /// Declares a parameter: the command line's override when there is one, else the default.
  /// Throws rclcpp::exceptions::InvalidParameterTypeException when the override's type differs,
  /// ParameterAlreadyDeclaredException when declared twice.
  const ParameterValue& declare_parameter(const std::string& name,
                                          const ParameterValue& default_value);
  template <typename ParameterT>
  auto declare_parameter(const std::string& name, const ParameterT& default_value) {
    const auto& stored = declare_parameter(name, ParameterValue(default_value));
    using Stored = std::decay_t<decltype(stored.template get<ParameterT>())>;
    if constexpr (std::is_arithmetic_v<ParameterT>) {
      return static_cast<ParameterT>(stored.template get<ParameterT>());
    } else {
      return Stored(stored.template get<ParameterT>());
    }
  }
  /// Throws rclcpp::exceptions::ParameterNotDeclaredException.
  Parameter get_parameter(const std::string& name) const;
  bool get_parameter(const std::string& name, Parameter& parameter) const;
  bool has_parameter(const std::string& name) const;

  /// Topics of the ROS graph (only ROS topics), with their demangled type names.
  std::map<std::string, std::vector<std::string>> get_topic_names_and_types() const;
  /// Publishers of a topic; `topic_name` is resolved against the node unless `no_mangle`, in
  /// which case it is the DDS topic name and types stay DDS names.
  std::vector<TopicEndpointInfo> get_publishers_info_by_topic(const std::string& topic_name,
                                                              bool no_mangle = false) const;
  std::vector<TopicEndpointInfo> get_subscriptions_info_by_topic(const std::string& topic_name,
                                                                 bool no_mangle = false) const;
  size_t count_publishers(const std::string& topic_name) const;
  size_t count_subscribers(const std::string& topic_name) const;

  /// A publisher of serialized messages of `topic_type` ("pkg/msg/Type"), resolved through the
  /// package's rosidl_typesupport_cpp library. Throws std::runtime_error.
  std::shared_ptr<GenericPublisher> create_generic_publisher(const std::string& topic_name,
                                                             const std::string& topic_type,
                                                             const rclcpp::QoS& qos);
  /// A subscription delivering serialized messages of `topic_type` to `callback` on an executor
  /// thread, registered with the node in `options.callback_group` (weakly: dropping the pointer
  /// unsubscribes). Throws std::runtime_error, also when the group is not this node's.
  std::shared_ptr<GenericSubscription> create_generic_subscription(
      const std::string& topic_name, const std::string& topic_type, const rclcpp::QoS& qos,
      std::function<void(std::shared_ptr<rclcpp::SerializedMessage>)> callback,
      const SubscriptionOptions& options = SubscriptionOptions());

  node_interfaces::NodeBaseInterface::SharedPtr get_node_base_interface();
  node_interfaces::NodeTopicsInterface::SharedPtr get_node_topics_interface();

 private:
  void add_timer(const TimerBase::SharedPtr& timer, CallbackGroup::SharedPtr group);
  std::vector<TopicEndpointInfo> endpoints_info(const std::string& topic_name, bool no_mangle,
                                                rmw_endpoint_type_t kind) const;

  node_interfaces::NodeBaseInterface::SharedPtr node_base_;
  node_interfaces::NodeTopicsInterface::SharedPtr node_topics_;
  std::unique_ptr<rclcpp_compat::NodeParameters> parameters_;
};

}  // namespace rclcpp
