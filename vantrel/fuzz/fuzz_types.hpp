/*
 * Lists the message types the CDR fuzz target decodes and that make_fuzz_seeds looks up by name. A
 * type's position is the byte that prefixes its seeds.
 */
#pragma once

// The types the fuzz target decodes; the first input byte picks one (modulo the count).
namespace vantrel_fuzz {

// The order matters because seed files store positions: inserting or reordering entries changes
// which type existing seeds decode as.
constexpr const char* kTypes[] = {
    "test_msgs/msg/BasicTypes",
    "test_msgs/msg/Arrays",
    "test_msgs/msg/UnboundedSequences",
    "test_msgs/msg/BoundedSequences",
    "test_msgs/msg/BoundedPlainSequences",
    "test_msgs/msg/Nested",
    "test_msgs/msg/MultiNested",
    "test_msgs/msg/Strings",
    "test_msgs/msg/Empty",
    "test_msgs/msg/WStrings",
    "test_msgs/msg/Constants",
    "test_msgs/msg/Defaults",
    "sensor_msgs/msg/Imu",
    "sensor_msgs/msg/LaserScan",
    "sensor_msgs/msg/Image",
    "sensor_msgs/msg/CompressedImage",
    "sensor_msgs/msg/PointCloud2",
    "sensor_msgs/msg/PointField",
    "sensor_msgs/msg/NavSatFix",
    "sensor_msgs/msg/NavSatStatus",
    "sensor_msgs/msg/BatteryState",
    "std_msgs/msg/String",
};
// Derived from the array, so it follows any edit of the list.
constexpr unsigned kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

}  // namespace vantrel_fuzz
