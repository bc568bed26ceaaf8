/*
 * Wraps an rmw_message_info_t by value and exposes it read-only or mutable.
 */
#include "rclcpp/message_info.hpp"

namespace rclcpp {

// Value-initialized so every rmw field reads as zero until it is filled.
MessageInfo::MessageInfo() : rmw_message_info_{} {}

MessageInfo::MessageInfo(const rmw_message_info_t& rmw_message_info)
    : rmw_message_info_(rmw_message_info) {}

const rmw_message_info_t& MessageInfo::get_rmw_message_info() const { return rmw_message_info_; }

rmw_message_info_t& MessageInfo::get_rmw_message_info() { return rmw_message_info_; }

}  // namespace rclcpp
