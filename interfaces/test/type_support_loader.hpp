#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "ament_index_cpp/get_package_prefix.hpp"
#include "rcpputils/shared_library.hpp"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"

namespace interfaces_test {

/// A rosidl_typesupport_cpp handle together with the library that must stay loaded for it.
struct LoadedTypeSupport {
  std::shared_ptr<rcpputils::SharedLibrary> library;
  const rosidl_message_type_support_t* handle = nullptr;
};

/// The path the agent loads: <ament prefix of package>/lib/lib<package>__<identifier>.so.
inline std::string type_support_library_path(const std::string& package,
                                             const std::string& identifier) {
  return ament_index_cpp::get_package_prefix(package) + "/lib/lib" + package + "__" + identifier +
         ".so";
}

/// Loads package's rosidl_typesupport_cpp library by absolute path and calls the exported
/// handle function of package/folder/type. Throws std::runtime_error when the symbol is missing.
inline LoadedTypeSupport load_cpp_type_support(const std::string& package, const std::string& type,
                                               const std::string& folder = "msg") {
  LoadedTypeSupport loaded;
  loaded.library = std::make_shared<rcpputils::SharedLibrary>(
      type_support_library_path(package, "rosidl_typesupport_cpp"));
  const std::string symbol = "rosidl_typesupport_cpp__get_message_type_support_handle__" + package +
                             "__" + folder + "__" + type;
  void* function = loaded.library->get_symbol(symbol);
  if (function == nullptr) {
    throw std::runtime_error("missing symbol " + symbol);
  }
  using HandleFunction = const rosidl_message_type_support_t* (*)();
  loaded.handle = reinterpret_cast<HandleFunction>(function)();
  return loaded;
}

/// The introspection description a cpp handle yields, or null when it yields none.
inline const rosidl_typesupport_introspection_cpp::MessageMembers* introspection_members(
    const rosidl_message_type_support_t* cpp_handle) {
  const rosidl_message_type_support_t* introspection =
      cpp_handle->func(cpp_handle, "rosidl_typesupport_introspection_cpp");
  if (introspection == nullptr) {
    return nullptr;
  }
  return static_cast<const rosidl_typesupport_introspection_cpp::MessageMembers*>(
      introspection->data);
}

}  // namespace interfaces_test
