#pragma once

// The record the store's benchmarks write.

#include <ctime>

#include "tarnwick/message_cache.hpp"

namespace bench_support {

/// A message of about 300 bytes of JSON, as the node stores it.
inline tarnwick::MessageCache sample_record() {
  tarnwick::MessageCache record;
  record.topic = "/robot/odometry";
  record.message =
      R"({"child_frame_id":"base_link","header":{"frame_id":"odom","stamp":{"nanosec":)"
      R"(123456789,"sec":1700000000}},"pose":{"pose":{"orientation":{"w":0.99,"x":0.0,)"
      R"("y":0.0,"z":0.12},"position":{"x":12.5,"y":-3.25,"z":0.0}}},"twist":{"twist":)"
      R"({"angular":{"x":0.0,"y":0.0,"z":0.2},"linear":{"x":0.5,"y":0.0,"z":0.0}}},)"
      R"("status":"moving along the planned route"})";
  record.datatype = "nav_msgs/msg/Odometry";
  record.timestamp = static_cast<double>(std::time(nullptr));
  return record;
}

}  // namespace bench_support
