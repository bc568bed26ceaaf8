/*
 * Declares plain C structs, enums and macros inside extern "C" so that C and C++ code share one
 * definition. The member values and field order set here give the numbers and layout that the
 * profile initialisers in qos_profiles.h and the rclcpp wrappers rely on.
 */
#pragma once

// The rmw types the client layer exposes, with the layout and values of ROS 2 Foxy.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <rcutils/types/uint8_array.h>

#ifdef __cplusplus
extern "C" {
#endif

// A serialized message is just an rcutils byte array with buffer, length, capacity and allocator,
// which SerializedMessage owns.
typedef rcutils_uint8_array_t rmw_serialized_message_t;

// Both parts are unsigned, so this type cannot hold a negative duration.
typedef struct rmw_time_t {
  uint64_t sec;
  uint64_t nsec;
} rmw_time_t;

typedef int64_t rmw_time_point_value_t;

// Implicit numbering gives SYSTEM_DEFAULT 0, KEEP_LAST 1, KEEP_ALL 2, UNKNOWN 3. Reordering the
// members would change these numbers.
typedef enum rmw_qos_history_policy_t {
  RMW_QOS_POLICY_HISTORY_SYSTEM_DEFAULT,
  RMW_QOS_POLICY_HISTORY_KEEP_LAST,
  RMW_QOS_POLICY_HISTORY_KEEP_ALL,
  RMW_QOS_POLICY_HISTORY_UNKNOWN
} rmw_qos_history_policy_t;

typedef enum rmw_qos_reliability_policy_t {
  RMW_QOS_POLICY_RELIABILITY_SYSTEM_DEFAULT,
  RMW_QOS_POLICY_RELIABILITY_RELIABLE,
  RMW_QOS_POLICY_RELIABILITY_BEST_EFFORT,
  RMW_QOS_POLICY_RELIABILITY_UNKNOWN
} rmw_qos_reliability_policy_t;

typedef enum rmw_qos_durability_policy_t {
  RMW_QOS_POLICY_DURABILITY_SYSTEM_DEFAULT,
  RMW_QOS_POLICY_DURABILITY_TRANSIENT_LOCAL,
  RMW_QOS_POLICY_DURABILITY_VOLATILE,
  RMW_QOS_POLICY_DURABILITY_UNKNOWN
} rmw_qos_durability_policy_t;

// The values are explicit and skip 2, so the members are not consecutive and must not be used as
// array indices.
typedef enum rmw_qos_liveliness_policy_t {
  RMW_QOS_POLICY_LIVELINESS_SYSTEM_DEFAULT = 0,
  RMW_QOS_POLICY_LIVELINESS_AUTOMATIC = 1,
  RMW_QOS_POLICY_LIVELINESS_MANUAL_BY_TOPIC = 3,
  RMW_QOS_POLICY_LIVELINESS_UNKNOWN = 4
} rmw_qos_liveliness_policy_t;

// Depth 0 leaves the queue length to the middleware; the system-default and unknown profiles use
// it.
#define RMW_QOS_POLICY_DEPTH_SYSTEM_DEFAULT 0

typedef struct rmw_qos_profile_t {
  rmw_qos_history_policy_t history;
  size_t depth;
  rmw_qos_reliability_policy_t reliability;
  rmw_qos_durability_policy_t durability;
  rmw_time_t deadline;
  rmw_time_t lifespan;
  rmw_qos_liveliness_policy_t liveliness;
  rmw_time_t liveliness_lease_duration;
  bool avoid_ros_namespace_conventions;
} rmw_qos_profile_t;

// Sizes rmw_gid_t::data and TopicEndpointInfo's GID array alike.
#define RMW_GID_STORAGE_SIZE 24u

typedef struct rmw_gid_t {
  const char* implementation_identifier;
  uint8_t data[RMW_GID_STORAGE_SIZE];
} rmw_gid_t;

typedef struct rmw_message_info_t {
  rmw_time_point_value_t source_timestamp;
  rmw_time_point_value_t received_timestamp;
  rmw_gid_t publisher_gid;
  bool from_intra_process;
} rmw_message_info_t;

typedef struct rmw_subscription_options_t {
  void* rmw_specific_subscription_payload;
  bool ignore_local_publications;
} rmw_subscription_options_t;

// The explicit 0 fixes INVALID, and PUBLISHER and SUBSCRIPTION follow as 1 and 2; EndpointType
// mirrors these values.
typedef enum rmw_endpoint_type_t {
  RMW_ENDPOINT_INVALID = 0,
  RMW_ENDPOINT_PUBLISHER,
  RMW_ENDPOINT_SUBSCRIPTION
} rmw_endpoint_type_t;

/// Identifier of this middleware implementation, as rmw_get_implementation_identifier() reports it.
#define RMW_COMPAT_IMPLEMENTATION_IDENTIFIER "rmw_fastrtps_cpp"

#ifdef __cplusplus
}
#endif
