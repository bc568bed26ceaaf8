#pragma once

#include <memory>

#include "rcl/time.h"
#include "rclcpp/time.hpp"

namespace rclcpp {

/// System or steady time; ROS time (simulated) is served as system time.
class Clock {
 public:
  using SharedPtr = std::shared_ptr<Clock>;

  explicit Clock(rcl_clock_type_t clock_type = RCL_SYSTEM_TIME);

  Time now() const;
  rcl_clock_type_t get_clock_type() const { return clock_type_; }

 private:
  rcl_clock_type_t clock_type_;
};

}  // namespace rclcpp
