#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tarnwick/message_cache.hpp"

namespace tarnwick {

/// Turns a record's message text into the value of its entry's "msg" member.
using MessageExtractor = std::function<nlohmann::json(const std::string& text)>;

/// One entry per record, in batch order: "msg" (from `extract_msg`), "msgType" (the datatype),
/// "topic" and "ts" (the timestamp in seconds). The row id is not included.
nlohmann::json build_batch_entries(const std::vector<MessageCache>& records,
                                   const MessageExtractor& extract_msg);

/// The request body the posting actions send: an object whose "messages" member holds the
/// entries.
nlohmann::json build_batch_document(const std::vector<MessageCache>& records,
                                    const MessageExtractor& extract_msg);

/// The text parsed as one complete JSON value; {} after one ERROR line when it does not parse.
nlohmann::json parse_message_or_empty(const std::string& text);

/// The JSON document carried as text in the string member "data" of the message text; {} after
/// one ERROR line when either text does not parse or the message has no "data" string.
nlohmann::json parse_data_member_or_empty(const std::string& text);

}  // namespace tarnwick
