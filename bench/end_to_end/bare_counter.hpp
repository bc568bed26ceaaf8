#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <rclcpp/rclcpp.hpp>

namespace e2e_bench {

/// A bare client-layer subscription in this process that only counts what it receives, spun on
/// its own thread until rclcpp::shutdown: reliable, keep-last `depth`.
class BareCounter {
 public:
  BareCounter(const std::string& topic, const std::string& type, size_t depth)
      : node_(std::make_shared<rclcpp::Node>("bench_bare_counter")) {
    subscription_ = node_->create_generic_subscription(
        topic, type, rclcpp::QoS(rclcpp::KeepLast(depth)).reliable(),
        [this](std::shared_ptr<rclcpp::SerializedMessage>) {
          const auto now = std::chrono::steady_clock::now();
          std::lock_guard<std::mutex> lock(mutex_);
          if (count_++ == 0) {
            first_ = now;
          }
          last_ = now;
        });
    spinner_ = std::thread([this] { rclcpp::spin(node_); });
  }
  /// Call after rclcpp::shutdown.
  ~BareCounter() { spinner_.join(); }
  BareCounter(const BareCounter&) = delete;
  BareCounter& operator=(const BareCounter&) = delete;

  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ = 0;
  }
  long count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  /// Messages per second between the first and the last one received since reset().
  double receive_rate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const double span = std::chrono::duration<double>(last_ - first_).count();
    return count_ > 1 && span > 0 ? static_cast<double>(count_ - 1) / span : 0.0;
  }

 private:
  std::shared_ptr<rclcpp::Node> node_;
  std::shared_ptr<rclcpp::SubscriptionBase> subscription_;
  mutable std::mutex mutex_;
  long count_ = 0;  // guarded by mutex_, as are the two times
  std::chrono::steady_clock::time_point first_;
  std::chrono::steady_clock::time_point last_;
  std::thread spinner_;
};

}  // namespace e2e_bench
