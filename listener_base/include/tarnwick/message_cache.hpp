#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

/// One received message on its way from the node through the store to an action.
struct MessageCache {
  int64_t id = -1;       ///< SQLite row id once stored; -1 for records the node creates.
  std::string topic;     ///< Topic name.
  std::string message;   ///< The message as compact JSON text.
  std::string datatype;  ///< Full ROS type name, package/msg/Type.
  double timestamp = 0;  ///< Receive time, seconds since the Unix epoch.
};

}  // namespace tarnwick
