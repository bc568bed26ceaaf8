/*
 * Holds the per-process lifecycle state behind one mutex. init parses the arguments, reads the
 * domain id and builds the middleware. shutdown drops the middleware and wakes waiters, and the
 * accessors read this state under the same lock. The wake signal is created once with the context
 * and handed to every middleware it builds, so it stays the same across a shutdown and a later
 * init. get_global_default_context returns one lazily created context shared by all its callers.
 */
#include "rclcpp/context.hpp"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "dds/middleware.hpp"
#include "dds/wake_signal.hpp"
#include "rclcpp_compat/arguments.hpp"

namespace rclcpp {

namespace {

// ROS_DOMAIN_ID, as ROS 2 reads it (neither DDS library does); 0 when unset or empty.
size_t domain_id_from_environment() {
  const char* text = std::getenv("ROS_DOMAIN_ID");
  if (text == nullptr || *text == '\0') {
    return 0;
  }
  char* end = nullptr;
  // errno is cleared first because strtoul only sets it on failure, so a stale value would
  // otherwise reject a valid id.
  errno = 0;
  // Example: "7" gives 7; "7x" leaves end at 'x' and throws; a number beyond unsigned long sets
  // errno to ERANGE and throws.
  const unsigned long value = std::strtoul(text, &end, 10);
  // 232 is the largest domain id whose UDP ports stay valid.
  if (errno != 0 || *end != '\0' || value > 232) {
    throw std::runtime_error(std::string("ROS_DOMAIN_ID is not a valid domain id: ") + text);
  }
  return static_cast<size_t>(value);
}

}  // namespace

Context::Context() : wake_signal_(std::make_shared<rclcpp_compat::WakeSignal>()) {}

Context::~Context() = default;

void Context::init(int argc, char const* const argv[]) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (valid_) {
    throw std::runtime_error("rclcpp::init was called on an initialised context");
  }
  // A null argv yields default arguments, so init(0, nullptr) is accepted.
  auto arguments = std::make_shared<const rclcpp_compat::Arguments>(
      argv == nullptr ? rclcpp_compat::Arguments() : rclcpp_compat::Arguments::parse(argc, argv));
  // Everything that may throw runs before any member is assigned, so a failing init leaves the
  // context uninitialised and its earlier state untouched.
  const size_t domain_id = domain_id_from_environment();
  middleware_ = std::make_shared<rclcpp_compat::Middleware>(
      static_cast<uint32_t>(domain_id),
      rclcpp_compat::discovery_range(rclcpp_compat::DiscoveryEnvironment::read()), wake_signal_);
  arguments_ = std::move(arguments);
  domain_id_ = domain_id;
  shutdown_reason_.clear();
  valid_ = true;
}

bool Context::is_valid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return valid_;
}

bool Context::shutdown(const std::string& reason) {
  // The middleware is moved into this local so that, when this is the last reference, the
  // participant teardown runs at the end of the function, outside the lock.
  std::shared_ptr<rclcpp_compat::Middleware> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valid_) {
      return false;
    }
    valid_ = false;
    shutdown_reason_ = reason;
    // Readers and writers still alive keep the participant until they are destroyed.
    released = std::move(middleware_);
  }
  // Notified after the mutex is released, so a woken thread that calls is_valid or shutdown_reason
  // does not block on it.
  wake_signal_->notify();
  return true;
}

std::string Context::shutdown_reason() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shutdown_reason_;
}

size_t Context::get_domain_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return domain_id_;
}

std::shared_ptr<rclcpp_compat::Middleware> Context::middleware() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!valid_ || !middleware_) {
    throw std::runtime_error("the context is not initialised or was shut down");
  }
  return middleware_;
}

std::shared_ptr<const rclcpp_compat::Arguments> Context::arguments() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return arguments_;
}

rclcpp_compat::WakeSignal& Context::wake_signal() const { return *wake_signal_; }

namespace contexts {

Context::SharedPtr get_global_default_context() {
  // A function-local static: created on the first call with thread-safe initialisation, then the
  // same instance is returned to every caller.
  static Context::SharedPtr context = std::make_shared<Context>();
  return context;
}

}  // namespace contexts

}  // namespace rclcpp
