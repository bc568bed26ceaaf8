#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick_tools {

/// What the stand-in learned from one POST body.
struct BatchCheck {
  bool parsed = false;              ///< the body is one JSON value
  nlohmann::json document;          ///< valid when `parsed`
  std::vector<std::string> topics;  ///< "topic" of every entry, in order ("?" when not a string)
  std::vector<std::string> violations;  ///< empty for a conforming batch document
};

/// Checks a body against the batch document: an object with the single member "messages", an
/// array of entries with exactly "msg" (any value), "msgType" (string), "topic" (string) and "ts"
/// (a floating-point number); every object's keys in ascending byte order, without repeats; and
/// the body equal to its own compact serialisation.
BatchCheck validate_batch(const std::string& body);

}  // namespace tarnwick_tools
