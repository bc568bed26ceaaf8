#pragma once

#include <memory>
#include <string>

#include <rosidl_runtime_c/message_type_support_struct.h>
#include <rcpputils/shared_library.hpp>

namespace rclcpp {

/// Loads `<prefix>/lib/lib<package>__<typesupport_identifier>.so` of the package of `type`
/// ("pkg/msg/Type"), the prefix found through the ament index. Throws std::runtime_error when
/// the name is malformed, the package is unknown or the library does not load.
std::shared_ptr<rcpputils::SharedLibrary> get_typesupport_library(
    const std::string& type, const std::string& typesupport_identifier);

/// The handle of `type` from a library of `get_typesupport_library`; valid while the library
/// stays loaded. Throws std::runtime_error when the symbol is missing.
const rosidl_message_type_support_t* get_typesupport_handle(
    const std::string& type, const std::string& typesupport_identifier,
    rcpputils::SharedLibrary& library);

}  // namespace rclcpp
