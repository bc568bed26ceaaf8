/*
 * Builds the CDR image of the benchmark payload once, then for each publish stamps the step and
 * sequence into that same serialized message and hands it to a generic publisher, so the sender
 * reuses one buffer for every sample. The node is created in the constructor, so rclcpp::init must
 * have run before a LayerSender is built.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rclcpp/rclcpp.hpp>

#include "rate_search.hpp"
#include "throughput_payload.hpp"

namespace dds_bench {

/// Publishes the benchmark payload through the client layer's generic publisher. The domain is
/// the process's ROS_DOMAIN_ID, read by rclcpp::init.
class LayerSender : public StampedSender {
 public:
  LayerSender(const std::string& ros_topic, size_t payload_size)
      : node_(std::make_shared<rclcpp::Node>("dds_bench_sender")),
        publisher_(node_->create_generic_publisher(
            ros_topic, kRosType, rclcpp::QoS(rclcpp::KeepLast(1000)).reliable())) {
    const std::vector<uint8_t> bytes = make_payload(payload_size);
    message_.reserve(bytes.size());
    // reserve only provides capacity; the length is set on the next line, after the copy.
    std::memcpy(message_.get_rcl_serialized_message().buffer, bytes.data(), bytes.size());
    message_.get_rcl_serialized_message().buffer_length = bytes.size();
  }

  bool publish(uint32_t step, uint32_t sequence) override {
    stamp(message_.get_rcl_serialized_message().buffer, step, sequence);
    // This path reports every publish as accepted, so send_paced's failure check never fires for
    // it.
    publisher_->publish(message_);
    return true;
  }

 private:
  std::shared_ptr<rclcpp::Node> node_;
  std::shared_ptr<rclcpp::GenericPublisher> publisher_;
  rclcpp::SerializedMessage message_;
};

}  // namespace dds_bench
