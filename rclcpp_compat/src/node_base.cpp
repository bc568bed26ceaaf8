/*
 * Holds a node's identity, its callback groups and its topic-name resolution. The constructor
 * validates the name and applies node-name remapping, then namespace remapping, from the context's
 * arguments. It normalizes the namespace, builds the fully qualified name, and creates the default
 * mutually exclusive group. Groups live in owned_groups_ under groups_mutex_, and iteration works
 * on a copy taken under the lock. NodeTopics accepts only groups of its own node, and
 * middleware_of recovers the middleware from an interface that is really a NodeBase.
 */
#include "node_base.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "dds/middleware.hpp"
#include "dds/names.hpp"
#include "dds/wake_signal.hpp"
#include "rclcpp/subscription_base.hpp"
#include "rclcpp_compat/arguments.hpp"

namespace rclcpp_compat {

namespace {

bool is_name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// A name must be non-empty, must not start with a digit, and may contain only letters, digits and
// underscores. For example, "_cam1" passes, while "1cam" and "cam-1" throw.
void validate_node_name(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0 ||
      !std::all_of(name.begin(), name.end(), is_name_character)) {
    throw std::invalid_argument(
        "invalid node name '" + name +
        "': use letters, digits and underscores, not starting with a digit");
  }
}

// "" and "/" are the root; "ns" becomes "/ns"; no trailing slash.
std::string normalize_namespace(const std::string& node_namespace) {
  // For example, "ns/" becomes "/ns/" and then "/ns". "/" stays "/" because trimming stops at one
  // character. "/a//b" and "/a-b" throw.
  std::string result = node_namespace.empty() || node_namespace.front() != '/'
                           ? "/" + node_namespace
                           : node_namespace;
  while (result.size() > 1 && result.back() == '/') {
    result.pop_back();
  }
  const bool valid = std::all_of(result.begin(), result.end(),
                                 [](char c) { return c == '/' || is_name_character(c); }) &&
                     result.find("//") == std::string::npos;
  if (!valid) {
    throw std::invalid_argument("invalid node namespace '" + node_namespace + "'");
  }
  return result;
}

}  // namespace

NodeBase::NodeBase(const std::string& node_name, const std::string& node_namespace,
                   rclcpp::Context::SharedPtr context)
    : name_(node_name), context_(std::move(context)) {
  validate_node_name(name_);
  std::string given_namespace = node_namespace;
  // As rcl: "__node" rules match the name given here, "__ns" rules the name after renaming.
  if (const auto arguments = context_->arguments()) {
    name_ = arguments->remapped_node_name(name_).value_or(name_);
    given_namespace = arguments->remapped_namespace(name_).value_or(given_namespace);
  }
  namespace_ = normalize_namespace(given_namespace);
  // The root case avoids a double slash: name "talker" under "/" gives "/talker", and under "/ns"
  // gives "/ns/talker".
  fully_qualified_name_ = (namespace_ == "/" ? "" : namespace_) + "/" + name_;
  middleware_ = context_->middleware();
  // Built through create_callback_group, so the default group is in owned_groups_ and passes
  // callback_group_in_node.
  default_group_ = create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive);
}

rclcpp::CallbackGroup::SharedPtr NodeBase::create_callback_group(
    rclcpp::CallbackGroupType group_type) {
  auto group = std::make_shared<rclcpp::CallbackGroup>(group_type);
  std::lock_guard<std::mutex> lock(groups_mutex_);
  // groups_ also receives the group. Membership checks and iteration use owned_groups_ only.
  owned_groups_.push_back(group);
  groups_.push_back(group);
  return group;
}

// Membership is by pointer identity, so a group built elsewhere with the same type is rejected.
bool NodeBase::callback_group_in_node(rclcpp::CallbackGroup::SharedPtr group) {
  std::lock_guard<std::mutex> lock(groups_mutex_);
  return std::find(owned_groups_.begin(), owned_groups_.end(), group) != owned_groups_.end();
}

// The copy lets func run without groups_mutex_ held, so func may call create_callback_group
// without deadlocking.
void NodeBase::for_each_callback_group(const CallbackGroupFunction& func) {
  std::vector<rclcpp::CallbackGroup::SharedPtr> groups;
  {
    std::lock_guard<std::mutex> lock(groups_mutex_);
    groups = owned_groups_;
  }
  for (const auto& group : groups) {
    func(group);
  }
}

// only_expand skips remapping. Remap rules are matched against this node's fully qualified name.
std::string NodeBase::resolve_topic_name(const std::string& name, bool only_expand) const {
  const std::string expanded = expand_topic_name(name, name_, namespace_);
  const auto arguments = context_->arguments();
  if (only_expand || !arguments) {
    return expanded;
  }
  return arguments->remap_topic(expanded, fully_qualified_name_);
}

void NodeTopics::add_subscription(std::shared_ptr<rclcpp::SubscriptionBase> subscription,
                                  rclcpp::CallbackGroup::SharedPtr callback_group) {
  if (!callback_group) {
    callback_group = node_base_->get_default_callback_group();
  } else if (!node_base_->callback_group_in_node(callback_group)) {
    throw std::runtime_error("callback group is not in this node");
  }
  callback_group->add_subscription(subscription);
  middleware_of(node_base_)->wake().notify();
}

// A NodeBaseInterface that is not a NodeBase throws here instead of yielding null.
std::shared_ptr<Middleware> middleware_of(rclcpp::node_interfaces::NodeBaseInterface* node_base) {
  auto* base = dynamic_cast<NodeBase*>(node_base);
  if (base == nullptr) {
    throw std::runtime_error("node base interface is not one of this client layer");
  }
  return base->middleware();
}

}  // namespace rclcpp_compat
