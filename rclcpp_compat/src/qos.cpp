/*
 * Builds QoS profiles by laying a history setting over a base rmw profile. Setters then change
 * history, reliability or durability and return the object for chaining. Equality compares the
 * profile field by field, and the sensor-data and system-default variants differ only in the base
 * profile they start from.
 */
#include "rclcpp/qos.hpp"

namespace rclcpp {

QoSInitialization::QoSInitialization(rmw_qos_history_policy_t history_policy_arg, size_t depth_arg)
    : history_policy(history_policy_arg), depth(depth_arg) {}

// KEEP_ALL comes back with depth 0 whatever depth was stored. Any other policy keeps its policy
// and depth as given.
QoSInitialization QoSInitialization::from_rmw(const rmw_qos_profile_t& rmw_qos) {
  if (rmw_qos.history == RMW_QOS_POLICY_HISTORY_KEEP_ALL) {
    return KeepAll();
  }
  return QoSInitialization(rmw_qos.history, rmw_qos.depth);
}

KeepAll::KeepAll() : QoSInitialization(RMW_QOS_POLICY_HISTORY_KEEP_ALL, 0) {}

KeepLast::KeepLast(size_t depth) : QoSInitialization(RMW_QOS_POLICY_HISTORY_KEEP_LAST, depth) {}

// The base profile supplies every policy except history and depth, which the initialization
// overrides. For example, KeepLast(10) over the sensor-data profile keeps that profile's
// reliability but sets depth 10.
QoS::QoS(const QoSInitialization& qos_initialization, const rmw_qos_profile_t& initial_profile)
    : rmw_qos_profile_(initial_profile) {
  rmw_qos_profile_.history = qos_initialization.history_policy;
  rmw_qos_profile_.depth = qos_initialization.depth;
}

// A bare number means keep-last history with that depth.
QoS::QoS(size_t history_depth) : QoS(KeepLast(history_depth)) {}

rmw_qos_profile_t& QoS::get_rmw_qos_profile() { return rmw_qos_profile_; }

const rmw_qos_profile_t& QoS::get_rmw_qos_profile() const { return rmw_qos_profile_; }

QoS& QoS::history(rmw_qos_history_policy_t history) {
  rmw_qos_profile_.history = history;
  return *this;
}

QoS& QoS::keep_last(size_t depth) {
  rmw_qos_profile_.history = RMW_QOS_POLICY_HISTORY_KEEP_LAST;
  rmw_qos_profile_.depth = depth;
  return *this;
}

// Depth is reset to 0, as in KeepAll and from_rmw, so two keep-all profiles compare equal whatever
// depth they had before.
QoS& QoS::keep_all() {
  rmw_qos_profile_.history = RMW_QOS_POLICY_HISTORY_KEEP_ALL;
  rmw_qos_profile_.depth = 0;
  return *this;
}

QoS& QoS::reliability(rmw_qos_reliability_policy_t reliability) {
  rmw_qos_profile_.reliability = reliability;
  return *this;
}

QoS& QoS::reliable() { return reliability(RMW_QOS_POLICY_RELIABILITY_RELIABLE); }

QoS& QoS::best_effort() { return reliability(RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT); }

QoS& QoS::durability(rmw_qos_durability_policy_t durability) {
  rmw_qos_profile_.durability = durability;
  return *this;
}

QoS& QoS::durability_volatile() { return durability(RMW_QOS_POLICY_DURABILITY_VOLATILE); }

QoS& QoS::transient_local() { return durability(RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL); }

size_t QoS::depth() const { return rmw_qos_profile_.depth; }

// Fields are compared one by one. rmw_time_t values match only when both seconds and nanoseconds
// match.
bool operator==(const QoS& left, const QoS& right) {
  const auto& l = left.get_rmw_qos_profile();
  const auto& r = right.get_rmw_qos_profile();
  auto same_time = [](const rmw_time_t& a, const rmw_time_t& b) {
    return a.sec == b.sec && a.nsec == b.nsec;
  };
  return l.history == r.history && l.depth == r.depth && l.reliability == r.reliability &&
         l.durability == r.durability && same_time(l.deadline, r.deadline) &&
         same_time(l.lifespan, r.lifespan) && l.liveliness == r.liveliness &&
         same_time(l.liveliness_lease_duration, r.liveliness_lease_duration) &&
         l.avoid_ros_namespace_conventions == r.avoid_ros_namespace_conventions;
}

bool operator!=(const QoS& left, const QoS& right) { return !(left == right); }

SensorDataQoS::SensorDataQoS(const QoSInitialization& qos_initialization)
    : QoS(qos_initialization, rmw_qos_profile_sensor_data) {}

SystemDefaultsQoS::SystemDefaultsQoS(const QoSInitialization& qos_initialization)
    : QoS(qos_initialization, rmw_qos_profile_system_default) {}

}  // namespace rclcpp
