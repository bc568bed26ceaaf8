#include "tarnwick/batch_document.hpp"

#include <string>

#include "tarnwick/logger.hpp"

namespace tarnwick {
namespace {

// Serialising a document recurses once per nesting level: a publisher's text nested a hundred
// thousand levels deep would overflow the stack when the batch is dumped, at every forwarding
// pass until the record expires. Deeper texts are refused as a parse error.
constexpr int kMaxNestingDepth = 1000;

// Brackets outside strings; far cheaper than the parser's per-value callback.
bool nested_deeper_than(const std::string& text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (escaped) {
      escaped = false;
    } else if (in_string) {
      escaped = c == '\\';
      in_string = c != '"';
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) {
        return true;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

nlohmann::json parse_bounded(const std::string& text) {
  if (nested_deeper_than(text, kMaxNestingDepth)) {
    throw nlohmann::json::parse_error::create(
        101, 0, "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels", nullptr);
  }
  return nlohmann::json::parse(text);
}

}  // namespace

nlohmann::json build_batch_entries(const std::vector<MessageCache>& records,
                                   const MessageExtractor& extract_msg) {
  nlohmann::json entries = nlohmann::json::array();
  auto& array = entries.get_ref<nlohmann::json::array_t&>();
  array.reserve(records.size());
  for (const MessageCache& record : records) {
    nlohmann::json entry = nlohmann::json::object();
    entry["topic"] = record.topic;
    entry["msg"] = extract_msg(record.message);
    entry["msgType"] = record.datatype;
    entry["ts"] = record.timestamp;
    array.push_back(std::move(entry));
  }
  return entries;
}

nlohmann::json build_batch_document(const std::vector<MessageCache>& records,
                                    const MessageExtractor& extract_msg) {
  nlohmann::json document = nlohmann::json::object();
  document["messages"] = build_batch_entries(records, extract_msg);
  return document;
}

nlohmann::json parse_message_or_empty(const std::string& text) {
  try {
    return parse_bounded(text);
  } catch (const nlohmann::json::parse_error& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to parse msg as JSON: %s", error.what());
    return nlohmann::json::object();
  }
}

nlohmann::json parse_data_member_or_empty(const std::string& text) {
  try {
    const nlohmann::json carrier = parse_bounded(text);
    // Not an object, no "data" or a non-string "data" raise type_error or out_of_range here;
    // such a record is treated like one that does not parse, so the batch goes on.
    return parse_bounded(carrier.at("data").get_ref<const std::string&>());
  } catch (const nlohmann::json::exception& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to parse msg as JSON: %s", error.what());
    return nlohmann::json::object();
  }
}

}  // namespace tarnwick
