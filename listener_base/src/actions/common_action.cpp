/*
 * Sends each batch of cached messages to the messages endpoint as one JSON document through the
 * member CurlClient, and returns whether delivery succeeded. The constructor fixes the headers and
 * endpoint once. set_abort_check hands the abort predicate to the client so that a running post
 * can be stopped.
 */
#include "actions/common_action.hpp"

#include <exception>
#include <utility>

#include "tarnwick/batch_document.hpp"
#include "tarnwick/logger.hpp"
#include "tarnwick/server_address.hpp"

namespace tarnwick {

CommonAction::CommonAction()
    : headers{{"Content-Type", "application/json"}, {"User-Agent", "Tarnwick/1.0"}},
      endpoint(server_url(MESSAGES_PATH)) {}

CommonAction::~CommonAction() = default;

void CommonAction::set_abort_check(std::function<bool()> should_abort) {
  client.setAbortCheck(std::move(should_abort));
}

bool CommonAction::execute(const std::vector<MessageCache>& messages) {
  // An empty batch counts as delivered and no request is made.
  if (messages.empty()) {
    return true;
  }
  TARNWICK_LOG(LogLevel::INFO, "Processing %zu messages for sending", messages.size());
  try {
    const nlohmann::json document = build_batch_document(messages, parse_message_or_empty);
    const std::string payload = document.dump();
    TARNWICK_LOG(LogLevel::DEBUG, "Sending request to endpoint: %s", endpoint.c_str());
    TARNWICK_LOG(LogLevel::DEBUG, "Request payload: %s", payload.c_str());
    // The text post sends the same compact bytes the JSON post would, without a second dump.
    const HttpResponse response = client.post(endpoint, payload, headers);
    if (!response.success) {
      TARNWICK_LOG(LogLevel::ERROR, "POST request failed: %s", response.error.c_str());
    }
    return response.success;
  } catch (const std::exception& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Exception occurred while sending request: %s", error.what());
    return false;
  }
}

}  // namespace tarnwick
