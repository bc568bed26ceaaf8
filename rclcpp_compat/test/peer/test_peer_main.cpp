// The other side of the client layer's two-process tests, built on the layer itself.
//
//   test_peer publish TOPIC TYPE RELIABILITY DURABILITY DEPTH @HEX_FILE PERIOD_MS COUNT
//     Publishes the payload COUNT times (0: until shut down) every PERIOD_MS, then stays until
//     shut down. Prints "ready" once the publisher exists and "done" after the COUNT-th sample.
//   test_peer spin
//     Spins a node with a 20 ms timer; prints "spinning" at the first tick and "clean exit"
//     after spin returned and the layer was shut down.
//   test_peer spin_multi
//     Spins a node on a two-thread MultiThreadedExecutor whose timer callback works for 1.5 s
//     once; prints "working" when it starts, "worked" when it ends, and "clean exit" after spin
//     returned and the layer was shut down.
//
// SIGINT/SIGTERM shut the layer down; the program then exits with status 0.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <rclcpp/rclcpp.hpp>

namespace {

using namespace std::chrono_literals;

rclcpp::QoS parse_qos(const std::string& reliability, const std::string& durability,
                      const std::string& depth) {
  rclcpp::QoS qos(rclcpp::KeepLast(std::stoul(depth)));
  if (reliability == "best_effort") {
    qos.best_effort();
  } else if (reliability != "reliable") {
    throw std::invalid_argument("reliability must be reliable or best_effort");
  }
  if (durability == "transient_local") {
    qos.transient_local();
  } else if (durability != "volatile") {
    throw std::invalid_argument("durability must be volatile or transient_local");
  }
  return qos;
}

// The payload as hex digits, read from the file named after '@'.
rclcpp::SerializedMessage read_payload(const std::string& argument) {
  if (argument.empty() || argument.front() != '@') {
    throw std::invalid_argument("payload must be @FILE");
  }
  std::ifstream file(argument.substr(1));
  std::string hex;
  if (!(file >> hex)) {
    throw std::invalid_argument("cannot read payload file " + argument.substr(1));
  }
  if (hex.size() % 2 != 0) {
    throw std::invalid_argument("payload must have an even number of hex digits");
  }
  rclcpp::SerializedMessage message(hex.size() / 2);
  auto& raw = message.get_rcl_serialized_message();
  for (size_t i = 0; i < hex.size(); i += 2) {
    raw.buffer[i / 2] = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
  }
  raw.buffer_length = hex.size() / 2;
  return message;
}

int publish(const std::vector<std::string>& args) {
  if (args.size() != 10) {
    throw std::invalid_argument("publish needs 8 arguments");
  }
  auto node = std::make_shared<rclcpp::Node>("test_peer_publisher");
  auto publisher =
      node->create_generic_publisher(args[2], args[3], parse_qos(args[4], args[5], args[6]));
  const auto message = read_payload(args[7]);
  const auto period = std::chrono::milliseconds(std::stol(args[8]));
  const long count = std::stol(args[9]);
  long sent = 0;
  auto timer = node->create_wall_timer(period, [&] {
    if (count == 0 || sent < count) {
      publisher->publish(message);
      if (++sent == count) {
        std::cout << "done" << std::endl;
      }
    }
  });
  std::cout << "ready" << std::endl;
  rclcpp::spin(node);
  rclcpp::shutdown();
  return 0;
}

int spin() {
  auto node = std::make_shared<rclcpp::Node>("test_peer_spinner");
  bool announced = false;
  auto timer = node->create_wall_timer(20ms, [&] {
    if (!announced) {
      std::cout << "spinning" << std::endl;
      announced = true;
    }
  });
  rclcpp::spin(node);
  rclcpp::shutdown();
  std::cout << "clean exit" << std::endl;
  return 0;
}

int spin_multi() {
  auto node = std::make_shared<rclcpp::Node>("test_peer_multi_spinner");
  bool worked = false;
  auto timer = node->create_wall_timer(
      20ms,
      [&] {
        if (!worked) {
          worked = true;
          std::cout << "working" << std::endl;
          std::this_thread::sleep_for(1500ms);
          std::cout << "worked" << std::endl;
        }
      },
      node->create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive));
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 2);
  executor.add_node(node);
  executor.spin();
  rclcpp::shutdown();
  std::cout << "clean exit" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    rclcpp::init(argc, argv);
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() >= 2 && args[1] == "publish") {
      return publish(args);
    }
    if (args.size() == 2 && args[1] == "spin") {
      return spin();
    }
    if (args.size() == 2 && args[1] == "spin_multi") {
      return spin_multi();
    }
    std::cerr << "usage: test_peer publish|spin|spin_multi ..." << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "test_peer: " << error.what() << std::endl;
  }
  return 1;
}
