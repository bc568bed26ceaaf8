#pragma once

#include "rmw/qos_profiles.h"
#include "rmw/types.h"
