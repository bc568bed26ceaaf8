#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rclcpp {
namespace exceptions {

/// A node, topic or namespace name that is not valid.
class NameValidationError : public std::invalid_argument {
 public:
  NameValidationError(const char* name_type, const char* name, const char* error_msg,
                      size_t invalid_index);
  static std::string format_error(const char* name_type, const char* name, const char* error_msg,
                                  size_t invalid_index);

  const std::string name_type;
  const std::string name;
  const std::string error_msg;
  const size_t invalid_index;
};

/// What the failing rcl call reported. Without rcl underneath, the layer fills it itself.
class RCLErrorBase {
 public:
  RCLErrorBase(int32_t ret, const std::string& message, const std::string& file = "",
               size_t line = 0);
  virtual ~RCLErrorBase() = default;

  int32_t ret;
  std::string message;
  std::string file;
  size_t line;
  std::string formatted_message;
};

/// A generic failure of the client library.
class RCLError : public RCLErrorBase, public std::runtime_error {
 public:
  RCLError(const RCLErrorBase& base_exc, const std::string& prefix);
};

/// An argument the client library refuses.
class RCLInvalidArgument : public RCLErrorBase, public std::invalid_argument {
 public:
  RCLInvalidArgument(const RCLErrorBase& base_exc, const std::string& prefix);
};

/// A malformed ROS 2 command line: an unknown flag after --ros-args, a flag without its
/// argument, a malformed -p/-r rule, or a parameters file that cannot be read or parsed.
class RCLInvalidROSArgsError : public RCLErrorBase, public std::runtime_error {
 public:
  RCLInvalidROSArgsError(const RCLErrorBase& base_exc, const std::string& prefix);
  /// The usual way the layer raises it: what() is `message` itself.
  explicit RCLInvalidROSArgsError(const std::string& message);
};

/// ROS arguments that were recognised as such but are not handled.
class UnknownROSArgsError : public std::runtime_error {
 public:
  explicit UnknownROSArgsError(std::vector<std::string>&& unknown_ros_args_in);

  const std::vector<std::string> unknown_ros_args;
};

/// A node used after it was destroyed.
class InvalidNodeError : public std::runtime_error {
 public:
  InvalidNodeError() : std::runtime_error("node is invalid") {}
};

/// A set of parameters that cannot be applied.
class InvalidParametersException : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A parameter value that is not acceptable.
class InvalidParameterValueException : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A parameter whose value has another type than the one it was declared with.
class InvalidParameterTypeException : public std::runtime_error {
 public:
  /// Message: "parameter '<name>' has invalid type: <message>".
  InvalidParameterTypeException(const std::string& name, const std::string& message);
};

/// declare_parameter called twice for one name.
class ParameterAlreadyDeclaredException : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// get_parameter (or another access) for a name that was never declared.
class ParameterNotDeclaredException : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A change to a read-only parameter.
class ParameterImmutableException : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace exceptions
}  // namespace rclcpp
