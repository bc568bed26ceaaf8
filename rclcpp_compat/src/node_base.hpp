#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rclcpp/node_interfaces/node_base_interface.hpp"
#include "rclcpp/node_interfaces/node_topics_interface.hpp"

namespace rclcpp_compat {

class Middleware;

/// The node's identity, callback groups and the participant it uses.
class NodeBase : public rclcpp::node_interfaces::NodeBaseInterface {
 public:
  /// Applies the context's "__node" and "__ns" remap rules to the name and namespace. Throws
  /// std::invalid_argument for an invalid name or namespace, std::runtime_error when the context
  /// is not initialised.
  NodeBase(const std::string& node_name, const std::string& node_namespace,
           rclcpp::Context::SharedPtr context);

  const char* get_name() const override { return name_.c_str(); }
  const char* get_namespace() const override { return namespace_.c_str(); }
  const char* get_fully_qualified_name() const override { return fully_qualified_name_.c_str(); }
  rclcpp::Context::SharedPtr get_context() override { return context_; }
  rclcpp::CallbackGroup::SharedPtr create_callback_group(
      rclcpp::CallbackGroupType group_type) override;
  rclcpp::CallbackGroup::SharedPtr get_default_callback_group() override { return default_group_; }
  bool callback_group_in_node(rclcpp::CallbackGroup::SharedPtr group) override;
  const std::vector<rclcpp::CallbackGroup::WeakPtr>& get_callback_groups() const override {
    return groups_;
  }
  void for_each_callback_group(const CallbackGroupFunction& func) override;
  std::string resolve_topic_name(const std::string& name, bool only_expand) const override;

  /// The participant of the node's context, kept while the node exists.
  const std::shared_ptr<Middleware>& middleware() const { return middleware_; }

 private:
  std::string name_;
  std::string namespace_;
  std::string fully_qualified_name_;
  rclcpp::Context::SharedPtr context_;
  std::shared_ptr<Middleware> middleware_;
  rclcpp::CallbackGroup::SharedPtr default_group_;
  /// Guards the two group lists: executor threads read them while the node may add groups.
  mutable std::mutex groups_mutex_;
  std::vector<rclcpp::CallbackGroup::SharedPtr> owned_groups_;
  std::vector<rclcpp::CallbackGroup::WeakPtr> groups_;
};

/// Registers subscriptions in the node's callback groups.
class NodeTopics : public rclcpp::node_interfaces::NodeTopicsInterface {
 public:
  explicit NodeTopics(rclcpp::node_interfaces::NodeBaseInterface* node_base)
      : node_base_(node_base) {}

  rclcpp::node_interfaces::NodeBaseInterface* get_node_base_interface() const override {
    return node_base_;
  }
  void add_subscription(std::shared_ptr<rclcpp::SubscriptionBase> subscription,
                        rclcpp::CallbackGroup::SharedPtr callback_group) override;
  std::string resolve_topic_name(const std::string& name, bool only_expand) const override {
    return node_base_->resolve_topic_name(name, only_expand);
  }

 private:
  rclcpp::node_interfaces::NodeBaseInterface* node_base_;
};

/// The participant behind a node base interface of this layer; throws std::runtime_error for
/// another implementation.
std::shared_ptr<Middleware> middleware_of(rclcpp::node_interfaces::NodeBaseInterface* node_base);

}  // namespace rclcpp_compat
