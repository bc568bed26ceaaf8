#pragma once

// Field tables of installed message types, for the tests, the fuzz target and the benchmark.

#include <memory>
#include <string>
#include <vector>

#include <rosidl_typesupport_introspection_cpp/message_introspection.hpp>
#include <tarnwick/message_field.hpp>
#include <vantrel/field_table.hpp>
#include <vantrel/type_support.hpp>

namespace vantrel_test {

using rosidl_typesupport_introspection_cpp::MessageMembers;

/// A type's introspection description and the library that must stay loaded while it is read.
struct Introspection {
  std::shared_ptr<rcpputils::SharedLibrary> library;
  const MessageMembers* members = nullptr;
};

inline Introspection introspect(const std::string& type) {
  constexpr const char* kIdentifier = "rosidl_typesupport_introspection_cpp";
  Introspection result;
  result.library = vantrel::get_typesupport_library(type, kIdentifier);
  result.members = static_cast<const MessageMembers*>(
      vantrel::get_typesupport_handle(type, kIdentifier, result.library)->data);
  return result;
}

inline std::vector<tarnwick::MessageField> field_table_of(const std::string& type) {
  return vantrel::build_message_fields(introspect(type).members);
}

}  // namespace vantrel_test
