#include <cstdio>
#include <exception>
#include <memory>

#include <rclcpp/rclcpp.hpp>

#include "vantrel/listener.hpp"

int main(int argc, char** argv) {
  try {
    rclcpp::init(argc, argv);
    auto node = std::make_shared<vantrel::Listener>();
    {
      // Two threads: message intake goes on while the other runs a discovery or forwarding
      // pass (the node keeps those two in one callback group, so they never overlap).
      rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 2);
      executor.add_node(node);
      executor.spin();
    }
    rclcpp::shutdown();
    node.reset();  // after the shutdown, so no callback runs while the node is destroyed
    return 0;
  } catch (const std::exception& error) {
    // One line, then an orderly exit: an operator's typo must not leave a core dump.
    std::fprintf(stderr, "vantrel_node: %s\n", error.what());
    if (rclcpp::ok()) {
      rclcpp::shutdown();
    }
    return 1;
  }
}
