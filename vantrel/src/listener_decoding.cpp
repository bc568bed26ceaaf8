// The node's field-table cache and its entry points into the CDR decoder.
#include <mutex>

#include "vantrel/cdr_decoder.hpp"
#include "vantrel/field_table.hpp"
#include "vantrel/listener.hpp"
#include "vantrel/type_support.hpp"

namespace vantrel {

namespace {
// Chooses the introspection type support, whose handle data is read here as MessageMembers; the
// same identifier names both the library file and the handle symbol.
constexpr const char kIntrospectionIdentifier[] = "rosidl_typesupport_introspection_cpp";
}  // namespace

const std::vector<tarnwick::MessageField>& Listener::get_or_build_fields(const std::string& type) {
  // The lock is held across the whole build, so two threads asking for a new type at once load and
  // build it only once; the later one finds the cached entry.
  std::lock_guard<std::mutex> lock(field_cache_mutex_);
  const auto cached = field_cache_.find(type);
  if (cached != field_cache_.end()) {
    return cached->second;
  }
  // The table copies what it needs, so the library may be unloaded once it is built.
  const auto library = get_typesupport_library(type, kIntrospectionIdentifier);
  // Any failure to find the library or its handle symbol throws std::runtime_error before anything
  // is cached, so a later call tries again.
  const auto* handle = get_typesupport_handle(type, kIntrospectionIdentifier, library);
  auto fields = build_message_fields(
      static_cast<const rosidl_typesupport_introspection_cpp::MessageMembers*>(handle->data));
  // emplace cannot collide here because the miss was seen under the same lock, and its iterator
  // gives the stored table without a second lookup.
  return field_cache_.emplace(type, std::move(fields)).first->second;
}

std::vector<tarnwick::MessageField> Listener::build_message_fields(
    const rosidl_typesupport_introspection_cpp::MessageMembers* members) {
  return vantrel::build_message_fields(members);
}

tarnwick::RosDataType Listener::convert_to_rostype(uint8_t type_id) {
  return vantrel::convert_to_rostype(type_id);
}

void Listener::alignmentData(size_t& offset, int alignment) { align_offset(offset, alignment); }

void Listener::deserialize_builtin_type(const uint8_t* payload, size_t& offset,
                                        tarnwick::RosDataType kind, nlohmann::json& output,
                                        bool is_little_endian, size_t payload_size) {
  // The free function takes payload_size before offset and also gets the host's byte order, so the
  // decoder has both the payload's and the host's order.
  deserialize_builtin(payload, payload_size, offset, kind, output, is_little_endian,
                      host_is_little_endian_);
}

void Listener::deserialize_to_json(const uint8_t* payload, size_t& offset,
                                   const std::vector<tarnwick::MessageField>& fields,
                                   nlohmann::json& output, bool is_little_endian,
                                   size_t payload_size) {
  deserialize_message(payload, payload_size, offset, fields, output, is_little_endian,
                      host_is_little_endian_);
}

}  // namespace vantrel
