#pragma once

#include "rmw/types.h"

namespace rclcpp {

/// Meta data of a received message.
class MessageInfo {
 public:
  MessageInfo();
  explicit MessageInfo(const rmw_message_info_t& rmw_message_info);

  const rmw_message_info_t& get_rmw_message_info() const;
  rmw_message_info_t& get_rmw_message_info();

 private:
  rmw_message_info_t rmw_message_info_;
};

}  // namespace rclcpp
