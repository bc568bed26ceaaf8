#pragma once

#include <cstdint>

#include "rcl/time.h"
#include "rclcpp/duration.hpp"

namespace rclcpp {

/// A point in time of one clock type, in nanoseconds since that clock's epoch.
class Time {
 public:
  Time(int32_t seconds, uint32_t nanoseconds, rcl_clock_type_t clock_type = RCL_SYSTEM_TIME);
  explicit Time(int64_t nanoseconds = 0, rcl_clock_type_t clock_type = RCL_SYSTEM_TIME);

  int64_t nanoseconds() const { return nanoseconds_; }
  /// Seconds as a double (loses precision far from the epoch).
  double seconds() const { return static_cast<double>(nanoseconds_) * 1e-9; }
  rcl_clock_type_t get_clock_type() const { return clock_type_; }

  /// Throws std::runtime_error when the clock types differ.
  Duration operator-(const Time& other) const;
  bool operator==(const Time& other) const;
  bool operator!=(const Time& other) const { return !(*this == other); }
  bool operator<(const Time& other) const;

 private:
  int64_t nanoseconds_;
  rcl_clock_type_t clock_type_;
};

}  // namespace rclcpp
