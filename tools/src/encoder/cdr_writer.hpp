#pragma once

#include <map>
#include <string>

#include <fastcdr/Cdr.h>
#include <nlohmann/json.hpp>

#include "encoder/message_members.hpp"

namespace tarnwick_tools {

/// Writes one JSON document as classic CDR, member by member in definition order, through Fast
/// CDR (which does the alignment and byte order). Missing members take `defaults` of their type.
class CdrWriter {
 public:
  CdrWriter(eprosima::fastcdr::Cdr& cdr,
            const std::map<const MessageMembers*, nlohmann::json>& defaults)
      : cdr_(cdr), defaults_(defaults) {}

  /// Throws EncodeError naming the field at `path` ("header.stamp.sec", "points[2].x").
  void write_message(const MessageMembers& members, const nlohmann::json& value,
                     const std::string& path);

 private:
  void write_member(const MessageMember& member, const nlohmann::json& value,
                    const std::string& path);
  void write_value(const MessageMember& member, const nlohmann::json& value,
                   const std::string& path);
  void write_string(const MessageMember& member, const nlohmann::json& value,
                    const std::string& path);
  /// The value checked against T's range.
  template <typename T>
  T checked_integer(const nlohmann::json& value, const std::string& path, const char* kind);
  template <typename T>
  void write_integer(const nlohmann::json& value, const std::string& path, const char* kind);
  template <typename T>
  void write_float(const nlohmann::json& value, const std::string& path, const char* kind);

  eprosima::fastcdr::Cdr& cdr_;
  const std::map<const MessageMembers*, nlohmann::json>& defaults_;
};

}  // namespace tarnwick_tools
