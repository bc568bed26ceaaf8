#pragma once

#include <memory>
#include <string>

#include "rclcpp/callback_group.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"

namespace rclcpp {

class SubscriptionBase;

namespace node_interfaces {

/// Registers subscriptions with the node so that its executor serves them.
class NodeTopicsInterface {
 public:
  using SharedPtr = std::shared_ptr<NodeTopicsInterface>;

  virtual ~NodeTopicsInterface() = default;

  virtual NodeBaseInterface* get_node_base_interface() const = 0;
  /// Adds the subscription to `callback_group` (the node's default group when null). The node
  /// keeps a weak reference: the subscription lives as long as the caller holds it. Throws
  /// std::runtime_error when the group does not belong to this node.
  virtual void add_subscription(std::shared_ptr<SubscriptionBase> subscription,
                                CallbackGroup::SharedPtr callback_group) = 0;
  virtual std::string resolve_topic_name(const std::string& name,
                                         bool only_expand = false) const = 0;
};

}  // namespace node_interfaces
}  // namespace rclcpp
