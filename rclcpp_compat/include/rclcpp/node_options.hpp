#pragma once

#include "rclcpp/context.hpp"

namespace rclcpp {

/// Options of a node: the context it belongs to (the global default one unless set).
class NodeOptions {
 public:
  NodeOptions();

  Context::SharedPtr context() const { return context_; }
  NodeOptions& context(Context::SharedPtr context);

 private:
  Context::SharedPtr context_;
};

}  // namespace rclcpp
