/*
 * Locates a message type's support code by type name. split_type breaks the name into package,
 * middle part and type. get_typesupport_library builds a shared-library path from the package's
 * install prefix. get_typesupport_handle calls that type's handle getter from the library. The
 * library must stay loaded while the handle is in use.
 */
#include "rclcpp/typesupport_helpers.hpp"

#include <stdexcept>
#include <tuple>

#include <ament_index_cpp/get_package_prefix.hpp>

namespace rclcpp {

namespace {

// "pkg/msg/Type" → (pkg, msg, Type); "pkg/Type" → (pkg, msg, Type).
std::tuple<std::string, std::string, std::string> split_type(const std::string& type) {
  const auto first = type.find('/');
  const auto last = type.rfind('/');
  // Rejects a name with no slash ("String"), a leading slash ("/String") or a trailing slash
  // ("std_msgs/").
  if (first == std::string::npos || first == 0 || last + 1 == type.size()) {
    throw std::runtime_error("message type '" + type + "' is not of the form package/msg/Type");
  }
  // "std_msgs/String" has one slash, so first equals last and the middle part defaults to "msg".
  const std::string middle = first == last ? "msg" : type.substr(first + 1, last - first - 1);
  return {type.substr(0, first), middle, type.substr(last + 1)};
}

}  // namespace

std::shared_ptr<rcpputils::SharedLibrary> get_typesupport_library(
    const std::string& type, const std::string& typesupport_identifier) {
  const std::string package = std::get<0>(split_type(type));
  std::string prefix;
  try {
    prefix = ament_index_cpp::get_package_prefix(package);
  } catch (const ament_index_cpp::PackageNotFoundError& error) {
    // Rethrown as runtime_error so callers catch one exception type for every lookup failure.
    throw std::runtime_error(error.what());
  }
  // For example, package std_msgs with identifier rosidl_typesupport_cpp gives
  // PREFIX/lib/libstd_msgs__rosidl_typesupport_cpp.so.
  const std::string path = prefix + "/lib/lib" + package + "__" + typesupport_identifier + ".so";
  return std::make_shared<rcpputils::SharedLibrary>(path);
}

const rosidl_message_type_support_t* get_typesupport_handle(
    const std::string& type, const std::string& typesupport_identifier,
    rcpputils::SharedLibrary& library) {
  const auto [package, middle, name] = split_type(type);
  // For example, "std_msgs/msg/String" with rosidl_typesupport_cpp gives
  // rosidl_typesupport_cpp__get_message_type_support_handle__std_msgs__msg__String.
  const std::string symbol = typesupport_identifier + "__get_message_type_support_handle__" +
                             package + "__" + middle + "__" + name;
  // Checking first turns a missing symbol into an error naming both the type and the symbol.
  if (!library.has_symbol(symbol)) {
    throw std::runtime_error("type support library of '" + type + "' has no symbol " + symbol);
  }
  using HandleFunction = const rosidl_message_type_support_t* (*)();
  auto function = reinterpret_cast<HandleFunction>(library.get_symbol(symbol));
  const rosidl_message_type_support_t* handle = function();
  if (handle == nullptr) {
    throw std::runtime_error("type support function " + symbol + " returned no handle");
  }
  return handle;
}

}  // namespace rclcpp
