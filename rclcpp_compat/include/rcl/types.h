/*
 * rcl's serialized message is the rmw serialized message type itself.
 */
#pragma once

#include "rcl/allocator.h"
#include "rmw/types.h"

typedef rmw_serialized_message_t rcl_serialized_message_t;
