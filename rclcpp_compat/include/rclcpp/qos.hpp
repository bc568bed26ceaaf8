#pragma once

#include <cstddef>

#include "rmw/qos_profiles.h"
#include "rmw/types.h"

namespace rclcpp {

/// History kind and depth a QoS starts from.
struct QoSInitialization {
  rmw_qos_history_policy_t history_policy;
  size_t depth;

  QoSInitialization(rmw_qos_history_policy_t history_policy_arg, size_t depth_arg);
  static QoSInitialization from_rmw(const rmw_qos_profile_t& rmw_qos);
};

struct KeepAll : public QoSInitialization {
  KeepAll();
};

struct KeepLast : public QoSInitialization {
  explicit KeepLast(size_t depth);
};

/// A QoS profile: the ROS 2 default profile with the given history, refined by the setters.
class QoS {
 public:
  explicit QoS(const QoSInitialization& qos_initialization,
               const rmw_qos_profile_t& initial_profile = rmw_qos_profile_default);
  /// Keep last `history_depth`, other policies as in the ROS 2 default profile.
  QoS(size_t history_depth);  // NOLINT(runtime/explicit): implicit as in rclcpp

  rmw_qos_profile_t& get_rmw_qos_profile();
  const rmw_qos_profile_t& get_rmw_qos_profile() const;

  QoS& history(rmw_qos_history_policy_t history);
  QoS& keep_last(size_t depth);
  QoS& keep_all();
  QoS& reliability(rmw_qos_reliability_policy_t reliability);
  QoS& reliable();
  QoS& best_effort();
  QoS& durability(rmw_qos_durability_policy_t durability);
  QoS& durability_volatile();
  QoS& transient_local();

  size_t depth() const;

 private:
  rmw_qos_profile_t rmw_qos_profile_;
};

bool operator==(const QoS& left, const QoS& right);
bool operator!=(const QoS& left, const QoS& right);

class SensorDataQoS : public QoS {
 public:
  explicit SensorDataQoS(const QoSInitialization& qos_initialization =
                             QoSInitialization::from_rmw(rmw_qos_profile_sensor_data));
};

class SystemDefaultsQoS : public QoS {
 public:
  explicit SystemDefaultsQoS(const QoSInitialization& qos_initialization =
                                 QoSInitialization::from_rmw(rmw_qos_profile_system_default));
};

}  // namespace rclcpp
