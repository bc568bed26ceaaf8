/*
 * Locates a ROS 2 type-support shared library for a message type name and fetches the message's
 * type-support handle from it. A name such as package/msg/Type is split into parts, the package's
 * install prefix from the ament index gives the library path, and the parts build the exported
 * handle-function symbol. get_typesupport_library must run first, since get_typesupport_handle
 * takes its result and throws without it. Failures surface as std::runtime_error.
 */
#include "vantrel/type_support.hpp"

#include <stdexcept>

#include <ament_index_cpp/get_package_prefix.hpp>

namespace vantrel {

namespace {

// Null when the library lacks the symbol: rcpputils throws for a missing symbol, so it is asked
// first, and an operator reads "Symbol not found." rather than a library that is not there. A
// runtime error of the library itself becomes the fixed text after `error_prefix`.
void* lookup_symbol(rcpputils::SharedLibrary& library, const std::string& symbol,
                    const std::string& error_prefix) {
  try {
    return library.has_symbol(symbol) ? library.get_symbol(symbol) : nullptr;
  } catch (const std::runtime_error&) {
    throw std::runtime_error(error_prefix + " Library could not be found.");
  }
}

}  // namespace

std::tuple<std::string, std::string, std::string> extract_type_identifier(
    const std::string& full_type) {
  // Example: "std_msgs/msg/String" has first 8 and last 12, so middle is substr(9, 3) = "msg";
  // "pkg/Type" has one slash and an empty middle; with more slashes everything between the first
  // and last slash is the middle.
  const size_t last = full_type.rfind('/');
  const size_t first = full_type.find('/');
  // Rejects names with no slash, with the only slash at index 0, or ending in a slash, since the
  // package or type part would be empty.
  if (last == std::string::npos || last == 0 || last + 1 == full_type.size()) {
    throw std::runtime_error(
        "Message type is not of the form package/type and cannot be processed");
  }
  std::string middle;
  if (first != last) {
    middle = full_type.substr(first + 1, last - first - 1);
  }
  return {full_type.substr(0, first), std::move(middle), full_type.substr(last + 1)};
}

std::pair<std::string, std::string> extract_type_and_package(const std::string& full_type) {
  auto [package, middle, type] = extract_type_identifier(full_type);
  return {std::move(type), std::move(package)};
}

std::string get_typesupport_library_path(const std::string& package_name,
                                         const std::string& typesupport_identifier) {
  std::string prefix;
  try {
    prefix = ament_index_cpp::get_package_prefix(package_name);
  } catch (const ament_index_cpp::PackageNotFoundError& error) {
    // Rethrown as std::runtime_error, the same exception type as this file's other failures.
    throw std::runtime_error(error.what());
  }
  // Example: package std_msgs with the introspection identifier gives
  // <prefix>/lib/libstd_msgs__rosidl_typesupport_introspection_cpp.so.
  return prefix + "/lib/" + "lib" + package_name + "__" + typesupport_identifier + ".so";
}

std::shared_ptr<rcpputils::SharedLibrary> get_typesupport_library(
    const std::string& type, const std::string& typesupport_identifier) {
  const std::string package = std::get<0>(extract_type_identifier(type));
  const std::string path = get_typesupport_library_path(package, typesupport_identifier);
  return std::make_shared<rcpputils::SharedLibrary>(path);
}

const rosidl_message_type_support_t* get_typesupport_handle(
    const std::string& type, const std::string& typesupport_identifier,
    std::shared_ptr<rcpputils::SharedLibrary> library) {
  if (!library) {
    throw std::runtime_error(
        "rcpputils::SharedLibrary not initialized. Call get_typesupport_library first.");
  }
  const auto [package, middle, type_name] = extract_type_identifier(type);
  const std::string error_prefix =
      "Something went wrong loading the typesupport library for message type " + package + "/" +
      type_name + ".";
  // An empty middle falls back to msg, so pkg/Type and pkg/msg/Type build the same symbol.
  const std::string symbol = typesupport_identifier + "__get_message_type_support_handle__" +
                             package + "__" + (middle.empty() ? "msg" : middle) + "__" + type_name;
  if (lookup_symbol(*library, symbol, error_prefix) == nullptr) {
    throw std::runtime_error(error_prefix + " Symbol not found.");
  }
  using HandleFunction = const rosidl_message_type_support_t* (*)();
  // The symbol is cast to a no-argument function returning the handle, and calling it gives the
  // result.
  auto function = reinterpret_cast<HandleFunction>(lookup_symbol(*library, symbol, error_prefix));
  if (function == nullptr) {
    throw std::runtime_error(error_prefix + " Symbol of wrong type.");
  }
  return function();
}

}  // namespace vantrel
