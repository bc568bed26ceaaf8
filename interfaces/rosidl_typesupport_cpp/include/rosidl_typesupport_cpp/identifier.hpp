#pragma once

namespace rosidl_typesupport_cpp {

/// The identifier of every handle this type support flavour hands out.
inline constexpr const char* typesupport_identifier = "rosidl_typesupport_cpp";

}  // namespace rosidl_typesupport_cpp
