// tarnwick_pub: publishes messages of any installed ROS 2 type, given as JSON, like
// `ros2 topic pub`; `--list` prints the graph's topics like `ros2 topic list -t`.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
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

/// The bytes of each message: --raw-hex as given, or the JSON encoded (afresh for every message
/// number with --sequence-token). The type is resolved and the first message encoded at
/// construction, so an unknown type or JSON that does not fit is reported before any DDS traffic.
class Payloads {
 public:
  explicit Payloads(const PubOptions& options) : options_(options), encoder_(options.type) {
    first_ = options.raw_hex ? tarnwick_tools::bytes_from_hex(*options.raw_hex) : encode(1);
  }

  /// The payload of message `number` (1 for the first).
  std::vector<uint8_t> operator()(long number) const {
    return number == 1 || !options_.sequence_token ? first_ : encode(number);
  }

 private:
  std::vector<uint8_t> encode(long number) const {
    std::string text = options_.json;
    if (options_.sequence_token) {
      const std::string& token = *options_.sequence_token;
      const std::string value = std::to_string(number);
      for (size_t at = text.find(token); at != std::string::npos;
           at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
      }
    }
    nlohmann::json document;
    try {
      document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
      throw tarnwick_tools::UsageError(std::string("JSON argument does not parse: ") +
                                       error.what());
    }
    return encoder_.encode(document, options_.big_endian
                                         ? tarnwick_tools::ByteOrder::big_endian
                                         : tarnwick_tools::ByteOrder::little_endian);
  }

  const PubOptions& options_;
  const tarnwick_tools::MessageEncoder encoder_;
  std::vector<uint8_t> first_;
};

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

rclcpp::SerializedMessage serialized(const std::vector<uint8_t>& payload) {
  rclcpp::SerializedMessage message(payload.size());
  auto& raw = message.get_rcl_serialized_message();
  std::copy(payload.begin(), payload.end(), raw.buffer);
  raw.buffer_length = payload.size();
  return message;
}

int publish(const PubOptions& options, const Payloads& payloads) {
  auto node = std::make_shared<rclcpp::Node>(node_name("pub"));
  auto publisher = node->create_generic_publisher(options.topic, options.type, qos_of(options));
  const std::vector<uint8_t> first = payloads(1);
  const rclcpp::SerializedMessage same_message = serialized(first);
  if (options.verbose) {
    std::cout << "payload " << first.size() << " bytes: " << tarnwick_tools::hex_from_bytes(first)
              << std::endl;
  }

  long sent = 0;
  rclcpp::TimerBase::SharedPtr finish_timer;
  // --once needs no rate: it only waits for the matches it was asked to wait for.
  const auto period = options.count == 1 ? std::chrono::nanoseconds(std::chrono::milliseconds(10))
                                         : seconds(1.0 / options.rate_hz);
  rclcpp::TimerBase::SharedPtr timer;
  // The writer learns of a subscription before the subscription has learnt of the writer, and a
  // volatile reader drops what was sent before that: publication starts a while after the match.
  constexpr auto kMatchSettle = std::chrono::milliseconds(500);
  std::optional<std::chrono::steady_clock::time_point> matched_at;
  timer = node->create_wall_timer(period, [&] {
    if (publisher->get_subscription_count() < options.wait_matched) {
      return;
    }
    if (options.wait_matched > 0) {
      const auto now = std::chrono::steady_clock::now();
      if (!matched_at) {
        matched_at = now;
      }
      if (now - *matched_at < kMatchSettle) {
        return;
      }
    }
    if (options.sequence_token) {
      publisher->publish(serialized(payloads(sent + 1)));
    } else {
      publisher->publish(same_message);
    }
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
  std::unique_ptr<Payloads> payloads;
  try {
    std::vector<std::string> args = rclcpp::remove_ros_arguments(argc, argv);
    args.erase(args.begin());
    options = tarnwick_tools::parse_pub_options(args);
    if (options.help) {
      std::cout << tarnwick_tools::pub_usage();
      return 0;
    }
    if (!options.list) {
      payloads = std::make_unique<Payloads>(options);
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
    const int status = options.list ? list_topics(options) : publish(options, *payloads);
    rclcpp::shutdown();
    return status;
  } catch (const std::exception& error) {
    std::cerr << "tarnwick_pub: " << error.what() << std::endl;
    rclcpp::shutdown();
    return 1;
  }
}
