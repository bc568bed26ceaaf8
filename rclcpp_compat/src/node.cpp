/*
 * Builds a node from a NodeBase, NodeTopics and NodeParameters, and answers graph queries from the
 * middleware's discovery graph. The constructor picks the context, lets NodeBase apply name
 * remapping, and seeds parameters with overrides for the resulting fully qualified name. Only then
 * does it store node_base_. Graph queries translate between ROS names and DDS topic and type
 * names. Timers and generic subscriptions join a callback group of this node, and the middleware's
 * wake signal is notified so a waiting executor picks them up.
 */
#include "rclcpp/node.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dds/middleware.hpp"
#include "dds/names.hpp"
#include "dds/wake_signal.hpp"
#include "node_base.hpp"
#include "rclcpp/typesupport_helpers.hpp"
#include "rclcpp_compat/arguments.hpp"
#include "rclcpp_compat/node_parameters.hpp"

namespace rclcpp {

namespace {

constexpr const char* kTypesupportCpp = "rosidl_typesupport_cpp";
// What ROS 2 reports for endpoints whose node it cannot tell.
constexpr const char* kUnknownNodeName = "_NODE_NAME_UNKNOWN_";
constexpr const char* kUnknownNodeNamespace = "_NODE_NAMESPACE_UNKNOWN_";

// Without parsed arguments in the context, the node starts with no overrides.
std::map<std::string, ParameterValue> overrides_for(const Context& context,
                                                    const std::string& fully_qualified_name) {
  const auto arguments = context.arguments();
  return arguments ? arguments->parameter_overrides(fully_qualified_name)
                   : std::map<std::string, ParameterValue>{};
}

rclcpp::QoS discovered_qos(const rclcpp_compat::GraphEndpoint& endpoint) {
  // Discovery carries neither history kind nor depth: unknown with depth 0, as rmw_fastrtps
  // reports remote endpoints.
  rclcpp::QoS qos(QoSInitialization(RMW_QOS_POLICY_HISTORY_UNKNOWN, 0));
  qos.reliability(endpoint.reliability);
  qos.durability(endpoint.durability);
  return qos;
}

// GUID bytes are copied into a zero-filled gid, so any bytes past the GUID stay zero. With
// no_mangle the DDS type name is reported raw; otherwise it is converted back to the ROS form.
// endpoint.kind is cast directly to EndpointType.
TopicEndpointInfo to_info(const rclcpp_compat::GraphEndpoint& endpoint, bool no_mangle) {
  std::array<uint8_t, RMW_GID_STORAGE_SIZE> gid{};
  std::copy(endpoint.guid.begin(), endpoint.guid.end(), gid.begin());
  return TopicEndpointInfo(
      kUnknownNodeName, kUnknownNodeNamespace,
      no_mangle ? endpoint.dds_type : rclcpp_compat::from_dds_type(endpoint.dds_type),
      static_cast<EndpointType>(endpoint.kind), gid, discovered_qos(endpoint));
}

}  // namespace

Node::Node(const std::string& node_name, const NodeOptions& options)
    : Node(node_name, "", options) {}

// Overrides are looked up by the fully qualified name after remapping, so rules keyed on the
// remapped name apply.
Node::Node(const std::string& node_name, const std::string& namespace_,
           const NodeOptions& options) {
  auto context = options.context() ? options.context() : contexts::get_global_default_context();
  auto base = std::make_shared<rclcpp_compat::NodeBase>(node_name, namespace_, context);
  node_topics_ = std::make_shared<rclcpp_compat::NodeTopics>(base.get());
  parameters_ = std::make_unique<rclcpp_compat::NodeParameters>(
      overrides_for(*context, base->get_fully_qualified_name()));
  node_base_ = std::move(base);
}

Node::~Node() = default;

const char* Node::get_name() const { return node_base_->get_name(); }

const char* Node::get_namespace() const { return node_base_->get_namespace(); }

const char* Node::get_fully_qualified_name() const {
  return node_base_->get_fully_qualified_name();
}

CallbackGroup::SharedPtr Node::create_callback_group(CallbackGroupType group_type) {
  return node_base_->create_callback_group(group_type);
}

// Always reads system time.
Time Node::now() const { return Clock(RCL_SYSTEM_TIME).now(); }

const ParameterValue& Node::declare_parameter(const std::string& name,
                                              const ParameterValue& default_value) {
  return parameters_->declare_parameter(name, default_value);
}

Parameter Node::get_parameter(const std::string& name) const {
  return parameters_->get_parameter(name);
}

// Returns false instead of throwing for an undeclared name, and leaves parameter untouched in that
// case.
bool Node::get_parameter(const std::string& name, Parameter& parameter) const {
  if (!parameters_->has_parameter(name)) {
    return false;
  }
  parameter = parameters_->get_parameter(name);
  return true;
}

bool Node::has_parameter(const std::string& name) const { return parameters_->has_parameter(name); }

// Skips endpoints whose DDS topic does not map back to a ROS topic. Types are deduplicated per
// topic and then sorted, so two endpoints with the same type on one topic list that type once.
std::map<std::string, std::vector<std::string>> Node::get_topic_names_and_types() const {
  std::map<std::string, std::vector<std::string>> result;
  const auto middleware = rclcpp_compat::middleware_of(node_base_.get());
  for (const auto& endpoint : middleware->graph().endpoints()) {
    const auto topic = rclcpp_compat::from_dds_topic(endpoint.dds_topic);
    if (!topic) {
      continue;
    }
    auto& types = result[*topic];
    const std::string type = rclcpp_compat::from_dds_type(endpoint.dds_type);
    if (std::find(types.begin(), types.end(), type) == types.end()) {
      types.push_back(type);
    }
  }
  for (auto& entry : result) {
    std::sort(entry.second.begin(), entry.second.end());
  }
  return result;
}

// With no_mangle the name is used as a DDS topic as given. Otherwise it is expanded, remapped and
// converted to the DDS form, and resolution can throw for an invalid name.
std::vector<TopicEndpointInfo> Node::endpoints_info(const std::string& topic_name, bool no_mangle,
                                                    rmw_endpoint_type_t kind) const {
  const std::string dds_topic =
      no_mangle ? topic_name
                : rclcpp_compat::to_dds_topic(node_base_->resolve_topic_name(topic_name, false));
  const auto middleware = rclcpp_compat::middleware_of(node_base_.get());
  std::vector<TopicEndpointInfo> result;
  for (const auto& endpoint : middleware->graph().endpoints_on(dds_topic, kind)) {
    result.push_back(to_info(endpoint, no_mangle));
  }
  return result;
}

std::vector<TopicEndpointInfo> Node::get_publishers_info_by_topic(const std::string& topic_name,
                                                                  bool no_mangle) const {
  return endpoints_info(topic_name, no_mangle, RMW_ENDPOINT_PUBLISHER);
}

std::vector<TopicEndpointInfo> Node::get_subscriptions_info_by_topic(const std::string& topic_name,
                                                                     bool no_mangle) const {
  return endpoints_info(topic_name, no_mangle, RMW_ENDPOINT_SUBSCRIPTION);
}

// Counts by building the full info list, so the same resolution and remapping rules apply.
size_t Node::count_publishers(const std::string& topic_name) const {
  return get_publishers_info_by_topic(topic_name).size();
}

size_t Node::count_subscribers(const std::string& topic_name) const {
  return get_subscriptions_info_by_topic(topic_name).size();
}

// Loads the type support library for this publisher. The publisher is not added to any callback
// group.
std::shared_ptr<GenericPublisher> Node::create_generic_publisher(const std::string& topic_name,
                                                                 const std::string& topic_type,
                                                                 const rclcpp::QoS& qos) {
  auto library = get_typesupport_library(topic_type, kTypesupportCpp);
  return std::make_shared<GenericPublisher>(node_base_.get(), std::move(library), topic_name,
                                            topic_type, qos);
}

// The subscription is registered with a callback group so an executor can deliver its messages. A
// group not created by this node throws after the subscription is built.
std::shared_ptr<GenericSubscription> Node::create_generic_subscription(
    const std::string& topic_name, const std::string& topic_type, const rclcpp::QoS& qos,
    std::function<void(std::shared_ptr<rclcpp::SerializedMessage>)> callback,
    const SubscriptionOptions& options) {
  auto library = get_typesupport_library(topic_type, kTypesupportCpp);
  auto subscription = std::make_shared<GenericSubscription>(
      node_base_.get(), std::move(library), topic_name, topic_type, qos, std::move(callback));
  node_topics_->add_subscription(subscription, options.callback_group);
  return subscription;
}

node_interfaces::NodeBaseInterface::SharedPtr Node::get_node_base_interface() { return node_base_; }

node_interfaces::NodeTopicsInterface::SharedPtr Node::get_node_topics_interface() {
  return node_topics_;
}

// Same group rule as for subscriptions: null means the default group, and a group from another
// node throws. The notify makes a waiting executor look at its entities again instead of sleeping
// until its old deadline.
void Node::add_timer(const TimerBase::SharedPtr& timer, CallbackGroup::SharedPtr group) {
  if (!group) {
    group = node_base_->get_default_callback_group();
  } else if (!node_base_->callback_group_in_node(group)) {
    throw std::runtime_error("callback group is not in this node");
  }
  group->add_timer(timer);
  rclcpp_compat::middleware_of(node_base_.get())->wake().notify();
}

}  // namespace rclcpp
