#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rcpputils/shared_library.hpp>
#include <rosidl_typesupport_introspection_cpp/message_introspection.hpp>

namespace tarnwick_tools {

/// A message type that cannot be resolved, or a JSON document that does not fit the type. The
/// text names the type or the field ("field 'header.stamp.sec': ...").
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ByteOrder { little_endian, big_endian };

/// Turns JSON documents into serialized messages of one ROS 2 type: the 4-byte encapsulation
/// header, then classic CDR written by eProsima Fast CDR while walking the type's introspection
/// description, then zero padding to a multiple of 4 bytes whose count is in the header's last
/// option bits (as DDS delivers it). Fields missing from the document take the type's defaults.
class MessageEncoder {
 public:
  /// Resolves `type` ("pkg/msg/Type") through the ament index and reads its defaults. Throws
  /// EncodeError "unknown message type '<type>': <reason>".
  explicit MessageEncoder(const std::string& type);
  ~MessageEncoder();
  MessageEncoder(const MessageEncoder&) = delete;
  MessageEncoder& operator=(const MessageEncoder&) = delete;

  /// Throws EncodeError naming the field for a wrong JSON type, a value out of range, a count
  /// that breaks an array's size or bound, an unknown field, or a wstring field (not supported).
  std::vector<uint8_t> encode(const nlohmann::json& message,
                              ByteOrder order = ByteOrder::little_endian) const;

  /// Every field of the type with its default value, nested messages included.
  const nlohmann::json& defaults() const;
  const std::string& type() const { return type_; }

 private:
  using Members = rosidl_typesupport_introspection_cpp::MessageMembers;

  void collect_defaults(const Members& members);

  std::string type_;
  std::shared_ptr<rcpputils::SharedLibrary> library_;
  const Members* members_ = nullptr;
  /// Defaults of the type and of every message type nested in it.
  std::map<const Members*, nlohmann::json> defaults_;
};

}  // namespace tarnwick_tools
