/*
 * Times and durations are held as signed nanosecond counts, and seconds-plus-nanoseconds
 * constructors fold into that count. Time also keeps its clock type, so subtraction and
 * comparisons throw when sources differ. Clock::now reads the steady clock for RCL_STEADY_TIME and
 * the system clock for any other type, stamping the result with the clock's own type.
 */
#include <chrono>
#include <stdexcept>

#include "rclcpp/clock.hpp"
#include "rclcpp/duration.hpp"
#include "rclcpp/time.hpp"

namespace rclcpp {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000LL;

template <typename ClockT>
int64_t nanoseconds_since_epoch() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ClockT::now().time_since_epoch())
      .count();
}

}  // namespace

// Seconds are widened to 64 bits before scaling, so Duration(-1, 500000000) holds -500000000 ns
// with no 32-bit overflow.
Duration::Duration(int32_t seconds, uint32_t nanoseconds)
    : nanoseconds_(static_cast<int64_t>(seconds) * kNanosecondsPerSecond +
                   static_cast<int64_t>(nanoseconds)) {}

Duration::Duration(std::chrono::nanoseconds nanoseconds) : nanoseconds_(nanoseconds.count()) {}

// Time(2, 5) holds 2000000005 ns. Negative seconds throw even though the count was already
// computed.
Time::Time(int32_t seconds, uint32_t nanoseconds, rcl_clock_type_t clock_type)
    : nanoseconds_(static_cast<int64_t>(seconds) * kNanosecondsPerSecond +
                   static_cast<int64_t>(nanoseconds)),
      clock_type_(clock_type) {
  if (seconds < 0) {
    throw std::runtime_error("cannot store a negative time point in rclcpp::Time");
  }
}

Time::Time(int64_t nanoseconds, rcl_clock_type_t clock_type)
    : nanoseconds_(nanoseconds), clock_type_(clock_type) {}

// The difference may be negative, for example an earlier time minus a later one.
Duration Time::operator-(const Time& other) const {
  if (clock_type_ != other.clock_type_) {
    throw std::runtime_error("can't subtract times with different time sources");
  }
  return Duration(std::chrono::nanoseconds(nanoseconds_ - other.nanoseconds_));
}

bool Time::operator==(const Time& other) const {
  if (clock_type_ != other.clock_type_) {
    throw std::runtime_error("can't compare times with different time sources");
  }
  return nanoseconds_ == other.nanoseconds_;
}

bool Time::operator<(const Time& other) const {
  if (clock_type_ != other.clock_type_) {
    throw std::runtime_error("can't compare times with different time sources");
  }
  return nanoseconds_ < other.nanoseconds_;
}

Clock::Clock(rcl_clock_type_t clock_type) : clock_type_(clock_type) {}

// Every type other than RCL_STEADY_TIME reads the system clock but keeps its own clock type on the
// result.
Time Clock::now() const {
  if (clock_type_ == RCL_STEADY_TIME) {
    return Time(nanoseconds_since_epoch<std::chrono::steady_clock>(), RCL_STEADY_TIME);
  }
  return Time(nanoseconds_since_epoch<std::chrono::system_clock>(), clock_type_);
}

}  // namespace rclcpp
