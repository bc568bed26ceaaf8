/*
 * Duration is one signed count of nanoseconds, built from seconds plus nanoseconds or from a
 * chrono value. Equality, ordering and the conversion to seconds all use that count.
 */
#pragma once

#include <chrono>
#include <cstdint>

namespace rclcpp {

class Duration {
 public:
  Duration(int32_t seconds, uint32_t nanoseconds);
  explicit Duration(std::chrono::nanoseconds nanoseconds);

  int64_t nanoseconds() const { return nanoseconds_; }
  double seconds() const { return static_cast<double>(nanoseconds_) * 1e-9; }

  bool operator==(const Duration& other) const { return nanoseconds_ == other.nanoseconds_; }
  bool operator<(const Duration& other) const { return nanoseconds_ < other.nanoseconds_; }

 private:
  int64_t nanoseconds_;
};

}  // namespace rclcpp
