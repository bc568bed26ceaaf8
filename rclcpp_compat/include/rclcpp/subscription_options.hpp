#pragma once

#include <memory>

#include "rclcpp/callback_group.hpp"

namespace rclcpp {

/// Optional settings of a subscription.
struct SubscriptionOptionsBase {
  /// The group the subscription's callback runs in; null: the node's default group.
  CallbackGroup::SharedPtr callback_group = nullptr;
};

/// Options with rclcpp's allocator parameter; the layer uses the default allocator only.
template <typename Allocator>
struct SubscriptionOptionsWithAllocator : public SubscriptionOptionsBase {
  SubscriptionOptionsWithAllocator() = default;
  explicit SubscriptionOptionsWithAllocator(const SubscriptionOptionsBase& base)
      : SubscriptionOptionsBase(base) {}
};

using SubscriptionOptions = SubscriptionOptionsWithAllocator<std::allocator<void>>;

}  // namespace rclcpp
