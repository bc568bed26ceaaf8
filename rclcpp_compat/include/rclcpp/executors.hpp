#pragma once

#include <memory>

#include "rclcpp/executor.hpp"
#include "rclcpp/executors/multi_threaded_executor.hpp"
#include "rclcpp/executors/single_threaded_executor.hpp"
#include "rclcpp/node.hpp"
#include "rclcpp/node_interfaces/node_base_interface.hpp"

namespace rclcpp {

/// Spins the node with a single-threaded executor until its context shuts down.
void spin(node_interfaces::NodeBaseInterface::SharedPtr node_ptr);
void spin(std::shared_ptr<Node> node_ptr);
/// Runs what is ready now and returns.
void spin_some(node_interfaces::NodeBaseInterface::SharedPtr node_ptr);
void spin_some(std::shared_ptr<Node> node_ptr);

}  // namespace rclcpp
