/*
 * Maps rcl's allocator type and default getter onto the rcutils ones.
 */
#pragma once

#include <rcutils/allocator.h>

typedef rcutils_allocator_t rcl_allocator_t;

#define rcl_get_default_allocator rcutils_get_default_allocator
