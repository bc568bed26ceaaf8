/*
 * Clock kinds as a C enumeration, with zero meaning not initialised.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum rcl_clock_type_t {
  RCL_CLOCK_UNINITIALIZED = 0,
  RCL_ROS_TIME,
  RCL_SYSTEM_TIME,
  RCL_STEADY_TIME
} rcl_clock_type_t;

#ifdef __cplusplus
}
#endif
