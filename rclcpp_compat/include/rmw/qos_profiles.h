/*
 * Defines each named profile as a static const aggregate, so every translation unit that includes
 * this header gets its own copy. The values are positional and follow rmw_qos_profile_t's field
 * order: history, depth, reliability, durability, deadline, lifespan, liveliness, lease duration,
 * avoid_ros_namespace_conventions.
 */
#pragma once

// The named QoS profiles of ROS 2 Foxy.

#include "rmw/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// These macros are brace initialisers for an rmw_time_t of zero seconds and zero nanoseconds, so
// they work only inside aggregate initialisation like the profiles below.
#define RMW_QOS_DEADLINE_DEFAULT \
  { 0, 0 }
#define RMW_QOS_LIFESPAN_DEFAULT \
  { 0, 0 }
#define RMW_QOS_LIVELINESS_LEASE_DURATION_DEFAULT \
  { 0, 0 }

// Keep last 10, reliable, volatile; the QoS constructors start from this profile unless given
// another.
static const rmw_qos_profile_t rmw_qos_profile_default = {RMW_QOS_POLICY_HISTORY_KEEP_LAST,
                                                          10,
                                                          RMW_QOS_POLICY_RELIABILITY_RELIABLE,
                                                          RMW_QOS_POLICY_DURABILITY_VOLATILE,
                                                          RMW_QOS_DEADLINE_DEFAULT,
                                                          RMW_QOS_LIFESPAN_DEFAULT,
                                                          RMW_QOS_POLICY_LIVELINESS_SYSTEM_DEFAULT,
                                                          RMW_QOS_LIVELINESS_LEASE_DURATION_DEFAULT,
                                                          false};

// Keep last 5, best effort, volatile; SensorDataQoS takes its default history and depth from this
// profile through QoSInitialization::from_rmw.
static const rmw_qos_profile_t rmw_qos_profile_sensor_data = {
    RMW_QOS_POLICY_HISTORY_KEEP_LAST,
    5,
    RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT,
    RMW_QOS_POLICY_DURABILITY_VOLATILE,
    RMW_QOS_DEADLINE_DEFAULT,
    RMW_QOS_LIFESPAN_DEFAULT,
    RMW_QOS_POLICY_LIVELINESS_SYSTEM_DEFAULT,
    RMW_QOS_LIVELINESS_LEASE_DURATION_DEFAULT,
    false};

// Every enum field is its SYSTEM_DEFAULT member and depth is 0, so the middleware chooses each
// policy itself.
static const rmw_qos_profile_t rmw_qos_profile_system_default = {
    RMW_QOS_POLICY_HISTORY_SYSTEM_DEFAULT,
    RMW_QOS_POLICY_DEPTH_SYSTEM_DEFAULT,
    RMW_QOS_POLICY_RELIABILITY_SYSTEM_DEFAULT,
    RMW_QOS_POLICY_DURABILITY_SYSTEM_DEFAULT,
    RMW_QOS_DEADLINE_DEFAULT,
    RMW_QOS_LIFESPAN_DEFAULT,
    RMW_QOS_POLICY_LIVELINESS_SYSTEM_DEFAULT,
    RMW_QOS_LIVELINESS_LEASE_DURATION_DEFAULT,
    false};

// History, reliability, durability and liveliness are UNKNOWN with depth 0, which is the form in
// which endpoint QoS is reported when discovery does not carry it.
static const rmw_qos_profile_t rmw_qos_profile_unknown = {RMW_QOS_POLICY_HISTORY_UNKNOWN,
                                                          RMW_QOS_POLICY_DEPTH_SYSTEM_DEFAULT,
                                                          RMW_QOS_POLICY_RELIABILITY_UNKNOWN,
                                                          RMW_QOS_POLICY_DURABILITY_UNKNOWN,
                                                          RMW_QOS_DEADLINE_DEFAULT,
                                                          RMW_QOS_LIFESPAN_DEFAULT,
                                                          RMW_QOS_POLICY_LIVELINESS_UNKNOWN,
                                                          RMW_QOS_LIVELINESS_LEASE_DURATION_DEFAULT,
                                                          false};

#ifdef __cplusplus
}
#endif
