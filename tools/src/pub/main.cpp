// tarnwick_pub: publishes messages of any installed ROS 2 type, given as JSON, like
// `ros2 topic pub`; `--list` prints the graph's topics like `ros2 topic list -t`.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rclcpp/rclcpp.hpp>

#include "pub/pub_options.hpp"
#include "tarnwick_tools/hex.hpp"
#include "tarnwick_tools/message_encoder.hpp"

namespace {

using tarnwick_tools::PubOptions;

constexpr int kUsageStatus = 2;

std::chrono::nanoseconds seconds(double value) {
  return std::chrono::nanoseconds(static_cast<int64_t>(value * 1e9));
}

std::string node_name(const char* role) {
  return std::string("tarnwick_") + role + "_" + std::to_string(::getpid());
}

/// The bytes to publish: --raw-hex as given, else the JSON encoded. The type is resolved in
/// both cases so that an unknown type is reported before any DDS traffic.
std::vector<uint8_t> payload_of(const PubOptions& options) {
  const tarnwick_tools::MessageEncoder encoder(options.type);
  if (options.raw_hex) {
    return tarnwick_tools::bytes_from_hex(*options.raw_hex);
  }
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(options.json);
  } catch (const nlohmann::json::parse_error& error) {
    throw tarnwick_tools::UsageError(std::string("JSON argument does not parse: ") + error.what());
  }
  return encoder.encode(document, options.big_endian ? tarnwick_tools::ByteOrder::big_endian
                                                     : tarnwick_tools::ByteOrder::little_endian);
}

rclcpp::QoS qos_of(const PubOptions& options) {
  rclcpp::QoS qos(rclcpp::KeepLast(options.depth));
  options.reliable ? qos.reliable() : qos.best_effort();
  options.transient_local ? qos.transient_local() : qos.durability_volatile();
  return qos;
}

int list_topics(const PubOptions& options) {
  auto node = std::make_shared<rclcpp::Node>(node_name("list"));
  auto timer = node->create_wall_timer(seconds(options.discovery_wait_s), [&node] {
    for (const auto& [topic, types] : node->get_topic_names_and_types()) {
      std::string line = topic + " [";
      for (size_t i = 0; i < types.size(); ++i) {
        line += (i == 0 ? "" : ", ") + types[i];
      }
      std::cout << line << "]\n";
    }
    std::cout.flush();
    rclcpp::shutdown();
  });
  rclcpp::spin(node);
  return 0;
}

int publish(const PubOptions& options, const std::vector<uint8_t>& payload) {
  auto node = std::make_shared<rclcpp::Node>(node_name("pub"));
  auto publisher = node->create_generic_publisher(options.topic, options.type, qos_of(options));
  rclcpp::SerializedMessage message(payload.size());
  auto& raw = message.get_rcl_serialized_message();
  std::copy(payload.begin(), payload.end(), raw.buffer);
  raw.buffer_length = payload.size();
  if (options.verbose) {
    std::cout << "payload " << payload.size()
              << " bytes: " << tarnwick_tools::hex_from_bytes(payload) << std::endl;
  }

  long sent = 0;
  rclcpp::TimerBase::SharedPtr finish_timer;
  // --once needs no rate: it only waits for the matches it was asked to wait for.
  const auto period = options.count == 1 ? std::chrono::nanoseconds(std::chrono::milliseconds(10))
                                         : seconds(1.0 / options.rate_hz);
  rclcpp::TimerBase::SharedPtr timer;
  timer = node->create_wall_timer(period, [&] {
    if (publisher->get_subscription_count() < options.wait_matched) {
      return;
    }
    publisher->publish(message);
    ++sent;
    if (options.verbose) {
      std::cout << "published " << sent << " on " << publisher->get_topic_name() << std::endl;
    }
    if (options.count > 0 && sent >= options.count) {
      timer->cancel();
      // Reliable subscribers may still be fetching repairs from this writer.
      finish_timer = node->create_wall_timer(seconds(options.linger_s), [] { rclcpp::shutdown(); });
    }
  });
  rclcpp::spin(node);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  PubOptions options;
  std::vector<uint8_t> payload;
  try {
    std::vector<std::string> args = rclcpp::remove_ros_arguments(argc, argv);
    args.erase(args.begin());
    options = tarnwick_tools::parse_pub_options(args);
    if (options.help) {
      std::cout << tarnwick_tools::pub_usage();
      return 0;
    }
    if (!options.list) {
      payload = payload_of(options);
    }
  } catch (const std::invalid_argument& error) {  // a UsageError or a bad --raw-hex
    std::cerr << "tarnwick_pub: " << error.what() << "\n" << tarnwick_tools::pub_usage();
    return kUsageStatus;
  } catch (const std::exception& error) {
    std::cerr << "tarnwick_pub: " << error.what() << std::endl;
    return kUsageStatus;
  }
  try {
    rclcpp::init(argc, argv);
    const int status = options.list ? list_topics(options) : publish(options, payload);
    rclcpp::shutdown();
    return status;
  } catch (const std::exception& error) {
    std::cerr << "tarnwick_pub: " << error.what() << std::endl;
    rclcpp::shutdown();
    return 1;
  }
}
