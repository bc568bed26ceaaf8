/*
 * Implements the exception constructors, each building its what() text from its inputs. RCL errors
 * keep the return code, message and source location in RCLErrorBase, and pass a prefixed formatted
 * message to their standard exception base. RCLInvalidROSArgsError can also be built from a bare
 * message, carrying rcl's invalid-arguments code.
 */
#include "rclcpp/exceptions/exceptions.hpp"

#include <utility>

namespace rclcpp {
namespace exceptions {
namespace {

// rcl's code for a malformed ROS command line (RCL_RET_INVALID_ROS_ARGS).
constexpr int32_t kInvalidRosArgs = 1003;

// Items are separated by ", "; an empty list gives an empty string.
std::string join(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) {
    text += (text.empty() ? "" : ", ") + item;
  }
  return text;
}

}  // namespace

NameValidationError::NameValidationError(const char* name_type_, const char* name_,
                                         const char* error_msg_, size_t invalid_index_)
    : std::invalid_argument(format_error(name_type_, name_, error_msg_, invalid_index_)),
      name_type(name_type_),
      name(name_),
      error_msg(error_msg_),
      invalid_index(invalid_index_) {}

std::string NameValidationError::format_error(const char* name_type, const char* name,
                                              const char* error_msg, size_t invalid_index) {
  // The quoted name line begins with three characters, matching the three spaces before the
  // padding, so the caret sits under character invalid_index of the name: for "my node" and index
  // 2 it points at the space.
  std::string message = std::string("Invalid ") + name_type + ": " + error_msg + ":\n  '" + name +
                        "'\n   " + std::string(invalid_index, ' ') + "^\n";
  return message;
}

// The location suffix ", at file:line" is added only when a file is given.
RCLErrorBase::RCLErrorBase(int32_t ret_, const std::string& message_, const std::string& file_,
                           size_t line_)
    : ret(ret_),
      message(message_),
      file(file_),
      line(line_),
      formatted_message(file_.empty() ? message_
                                      : message_ + ", at " + file_ + ":" + std::to_string(line_)) {}

RCLError::RCLError(const RCLErrorBase& base_exc, const std::string& prefix)
    : RCLErrorBase(base_exc), std::runtime_error(prefix + base_exc.formatted_message) {}

RCLInvalidArgument::RCLInvalidArgument(const RCLErrorBase& base_exc, const std::string& prefix)
    : RCLErrorBase(base_exc), std::invalid_argument(prefix + base_exc.formatted_message) {}

RCLInvalidROSArgsError::RCLInvalidROSArgsError(const RCLErrorBase& base_exc,
                                               const std::string& prefix)
    : RCLErrorBase(base_exc), std::runtime_error(prefix + base_exc.formatted_message) {}

// Here what() is the message alone, with no prefix or location.
RCLInvalidROSArgsError::RCLInvalidROSArgsError(const std::string& message)
    : RCLErrorBase(kInvalidRosArgs, message), std::runtime_error(message) {}

// The runtime_error base is built before the member, so join reads the vector before it is moved
// into unknown_ros_args.
UnknownROSArgsError::UnknownROSArgsError(std::vector<std::string>&& unknown_ros_args_in)
    : std::runtime_error("found unknown ROS arguments: '" + join(unknown_ros_args_in) + "'"),
      unknown_ros_args(std::move(unknown_ros_args_in)) {}

InvalidParameterTypeException::InvalidParameterTypeException(const std::string& name,
                                                             const std::string& message)
    : std::runtime_error("parameter '" + name + "' has invalid type: " + message) {}

}  // namespace exceptions
}  // namespace rclcpp
