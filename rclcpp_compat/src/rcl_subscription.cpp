/*
 * Returns subscription options with the default QoS profile and allocator, no rmw-specific
 * payload, and local publications not ignored.
 */
#include "rcl/subscription.h"

extern "C" rcl_subscription_options_t rcl_subscription_get_default_options(void) {
  rcl_subscription_options_t options;
  options.qos = rmw_qos_profile_default;
  options.allocator = rcl_get_default_allocator();
  options.rmw_subscription_options.rmw_specific_subscription_payload = nullptr;
  options.rmw_subscription_options.ignore_local_publications = false;
  return options;
}
