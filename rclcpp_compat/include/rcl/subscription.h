#pragma once

#include "rcl/allocator.h"
#include "rcl/types.h"
#include "rmw/qos_profiles.h"
#include "rmw/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Options of a subscription, as rcl has them.
typedef struct rcl_subscription_options_t {
  rmw_qos_profile_t qos;
  rcl_allocator_t allocator;
  rmw_subscription_options_t rmw_subscription_options;
} rcl_subscription_options_t;

/// The ROS 2 default profile (keep last 10, reliable, volatile) and the default allocator.
rcl_subscription_options_t rcl_subscription_get_default_options(void);

#ifdef __cplusplus
}
#endif
