// The receiving side of the client layer's throughput benchmark, run as a child process: a generic
// subscription counts samples per step on the spinning thread.
// Usage: dds_layer_receiver DOMAIN TOPIC
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <rclcpp/rclcpp.hpp>

#include "step_counts.hpp"
#include "throughput_payload.hpp"

namespace {

int run(const char* program, const std::string& topic) {
  const char* ros_argv[] = {program};
  rclcpp::init(1, ros_argv);
  auto node = std::make_shared<rclcpp::Node>("dds_layer_receiver");
  dds_bench::StepCounts counts;
  auto subscription = node->create_generic_subscription(
      topic, dds_bench::kRosType, rclcpp::QoS(rclcpp::KeepLast(1000)).reliable(),
      [&counts](std::shared_ptr<rclcpp::SerializedMessage> message) {
        const auto& raw = message->get_rcl_serialized_message();
        counts.add(dds_bench::step_of(raw.buffer, raw.buffer_length));
      });
  std::thread spinner([node] { rclcpp::spin(node); });
  dds_bench::serve_commands(counts, std::cin, std::cout);
  rclcpp::shutdown();
  spinner.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: %s DOMAIN /TOPIC\n", argv[0]);
    return 2;
  }
  try {
    // The layer reads its domain from ROS_DOMAIN_ID, like every ROS 2 program.
    ::setenv("ROS_DOMAIN_ID", argv[1], 1);
    return run(argv[0], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dds_layer_receiver: %s\n", error.what());
    return 1;
  }
}
