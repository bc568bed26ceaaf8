#pragma once

// The agent's node in a benchmark process: ROS 2 brought up with the node's parameters on the
// command line, as `vantrel_node --ros-args -p ...` would get them.

#include <stdlib.h>

#include <string>
#include <vector>

#include <rclcpp/rclcpp.hpp>

namespace bench_support {

/// Sets the DDS domain and the message packages' prefix (unless the caller sourced one), then
/// calls rclcpp::init with the common action, the database at `database` and logs under
/// `log_directory`. Call once, before any node exists.
inline void init_ros_for_agent(const std::string& domain, const std::string& database,
                               const std::string& log_directory) {
  ::setenv("ROS_DOMAIN_ID", domain.c_str(), 1);
  ::setenv("AMENT_PREFIX_PATH", TARNWICK_ROS_AMENT_PREFIX_PATH, 0);
  const std::vector<std::string> args = {"bench", "--ros-args",
                                         "-p",    "action_type:=common",
                                         "-p",    "persistence_file_path:=" + database,
                                         "-p",    "log_directory:=" + log_directory};
  std::vector<const char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  rclcpp::init(static_cast<int>(argv.size()), argv.data());
}

}  // namespace bench_support
