#include "tarnwick/batch_document.hpp"

#include "tarnwick/logger.hpp"

namespace tarnwick {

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
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to parse msg as JSON: %s", error.what());
    return nlohmann::json::object();
  }
}

nlohmann::json parse_data_member_or_empty(const std::string& text) {
  try {
    const nlohmann::json carrier = nlohmann::json::parse(text);
    // Not an object, no "data" or a non-string "data" raise type_error or out_of_range here;
    // such a record is treated like one that does not parse, so the batch goes on.
    return nlohmann::json::parse(carrier.at("data").get_ref<const std::string&>());
  } catch (const nlohmann::json::exception& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Failed to parse msg as JSON: %s", error.what());
    return nlohmann::json::object();
  }
}

}  // namespace tarnwick
