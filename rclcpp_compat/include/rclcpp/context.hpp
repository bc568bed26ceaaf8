#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace rclcpp_compat {
class Arguments;
class Middleware;
class WakeSignal;
}  // namespace rclcpp_compat

namespace rclcpp {

/// The state `init` brings up and `shutdown` ends: the parsed command line, the domain id and
/// the DDS participant every node of the context shares.
class Context : public std::enable_shared_from_this<Context> {
 public:
  using SharedPtr = std::shared_ptr<Context>;

  Context();
  virtual ~Context();

  /// Parses the ROS arguments, reads ROS_DOMAIN_ID (default 0) and creates the DDS participant.
  /// Throws std::runtime_error when already initialised or DDS fails, and the parameters' error
  /// type for a malformed command line.
  void init(int argc, char const* const argv[]);
  bool is_valid() const;
  /// Ends the context and wakes its executors. Returns false when it was not valid.
  bool shutdown(const std::string& reason);
  std::string shutdown_reason() const;
  size_t get_domain_id() const;

  /// Layer internals: the participant (throws std::runtime_error when the context is not
  /// valid), the parsed command line (null before init) and the executors' wake-up.
  std::shared_ptr<rclcpp_compat::Middleware> middleware() const;
  std::shared_ptr<const rclcpp_compat::Arguments> arguments() const;
  rclcpp_compat::WakeSignal& wake_signal() const;

 private:
  mutable std::mutex mutex_;
  bool valid_ = false;
  std::string shutdown_reason_;
  size_t domain_id_ = 0;
  std::shared_ptr<const rclcpp_compat::Arguments> arguments_;
  std::shared_ptr<rclcpp_compat::WakeSignal> wake_signal_;
  std::shared_ptr<rclcpp_compat::Middleware> middleware_;
};

namespace contexts {
/// The process-wide context `rclcpp::init` initialises.
Context::SharedPtr get_global_default_context();
}  // namespace contexts

}  // namespace rclcpp
