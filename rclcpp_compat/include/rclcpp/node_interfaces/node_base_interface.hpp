#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rclcpp/callback_group.hpp"
#include "rclcpp/context.hpp"

namespace rclcpp {
namespace node_interfaces {

/// The node's identity, context and callback groups.
class NodeBaseInterface {
 public:
  using SharedPtr = std::shared_ptr<NodeBaseInterface>;

  virtual ~NodeBaseInterface() = default;

  virtual const char* get_name() const = 0;
  virtual const char* get_namespace() const = 0;
  virtual const char* get_fully_qualified_name() const = 0;
  virtual Context::SharedPtr get_context() = 0;
  virtual CallbackGroup::SharedPtr create_callback_group(CallbackGroupType group_type) = 0;
  virtual CallbackGroup::SharedPtr get_default_callback_group() = 0;
  virtual bool callback_group_in_node(CallbackGroup::SharedPtr group) = 0;
  /// Not safe while another thread creates a group; executors use `for_each_callback_group`.
  virtual const std::vector<CallbackGroup::WeakPtr>& get_callback_groups() const = 0;
  using CallbackGroupFunction = std::function<void(CallbackGroup::SharedPtr)>;
  /// Calls `func` for every live group of the node; safe beside `create_callback_group` on
  /// another thread.
  virtual void for_each_callback_group(const CallbackGroupFunction& func) = 0;
  /// The topic name as the middleware sees it: expanded against the node's namespace and name,
  /// then remapped by the command line's rules. Throws std::invalid_argument for an empty name.
  virtual std::string resolve_topic_name(const std::string& name,
                                         bool only_expand = false) const = 0;
};

}  // namespace node_interfaces
}  // namespace rclcpp
