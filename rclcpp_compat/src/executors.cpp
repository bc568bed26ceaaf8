/*
 * Convenience functions that spin one node on a temporary single-threaded executor, which is
 * destroyed when the call returns. add_node is called without notify because that executor is not
 * yet spinning.
 */
#include "rclcpp/executors.hpp"

namespace rclcpp {

void spin(node_interfaces::NodeBaseInterface::SharedPtr node_ptr) {
  executors::SingleThreadedExecutor executor;
  executor.add_node(node_ptr, false);
  executor.spin();
}

void spin(std::shared_ptr<Node> node_ptr) { spin(node_ptr->get_node_base_interface()); }

void spin_some(node_interfaces::NodeBaseInterface::SharedPtr node_ptr) {
  executors::SingleThreadedExecutor executor;
  executor.add_node(node_ptr, false);
  executor.spin_some();
}

void spin_some(std::shared_ptr<Node> node_ptr) { spin_some(node_ptr->get_node_base_interface()); }

}  // namespace rclcpp
