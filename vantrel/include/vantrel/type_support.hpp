#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <rosidl_runtime_c/message_type_support_struct.h>
#include <rcpputils/shared_library.hpp>

namespace vantrel {

/// Splits "package/middle/Type" into (package, middle, Type); the middle part may be empty
/// ("package/Type") or hold slashes itself. Throws std::runtime_error "Message type is not of
/// the form package/type and cannot be processed" when there is no '/' or the last '/' is the
/// first or the last character.
std::tuple<std::string, std::string, std::string> extract_type_identifier(
    const std::string& full_type);

/// The same split as extract_type_identifier, giving (Type, package).
std::pair<std::string, std::string> extract_type_and_package(const std::string& full_type);

/// `<prefix>/lib/lib<package>__<typesupport_identifier>.so`, the prefix from the ament index.
/// A package missing from the index is a std::runtime_error carrying the index's message.
std::string get_typesupport_library_path(const std::string& package_name,
                                         const std::string& typesupport_identifier);

/// Loads the type support library of the package of `type` afresh (never cached); never null.
/// Throws the split and index errors above, and whatever the loader throws.
std::shared_ptr<rcpputils::SharedLibrary> get_typesupport_library(
    const std::string& type, const std::string& typesupport_identifier);

/// Calls the handle function `type` has in `library`. The handle stays valid only while the
/// library stays loaded. Throws std::runtime_error for a null library (checked first), a
/// malformed name, or a lookup that fails.
const rosidl_message_type_support_t* get_typesupport_handle(
    const std::string& type, const std::string& typesupport_identifier,
    std::shared_ptr<rcpputils::SharedLibrary> library);

}  // namespace vantrel
