/*
 * Posts each batch as one JSON document over a libcurl easy handle that the action owns. The
 * constructor sets up the header list, the endpoint, the timeouts and the body sink once. execute
 * builds the document from each record's "data" member, logs it, and passes the text to post. post
 * sets the per-request options, performs the transfer and judges the HTTP status. Response bodies
 * go to /dev/null. A failed transfer, a non-success status and a thrown exception all come back as
 * false.
 */
#include "actions/kestin_action.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include "tarnwick/batch_document.hpp"
#include "tarnwick/http_response.hpp"
#include "tarnwick/logger.hpp"
#include "tarnwick/server_address.hpp"

namespace tarnwick {
namespace {

// A rule engine that accepts the connection and never answers must not hold the agent.
constexpr long kTransferTimeoutSeconds = 30;
// The connect limit is shorter than the whole-transfer limit. An unreachable host fails within 10
// seconds, while a slow answer may take up to 30.
constexpr long kConnectTimeoutSeconds = 10;

}  // namespace

KestinAction::KestinAction() : curl_(curl_easy_init()) {
  if (!curl_) {
    throw std::runtime_error("Failed to initialize CURL");
  }
  null_sink_.reset(std::fopen("/dev/null", "w"));
  if (!null_sink_) {
    throw std::runtime_error("Failed to open /dev/null");
  }
  append_header_line(header_list_, "Content-Type: application/json");
  endpoint = server_url(MESSAGES_PATH);
  // No write function: libcurl's default writer copies the body into the sink.
  curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, null_sink_.get());
  curl_easy_setopt(curl_.get(), CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(curl_.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
}

KestinAction::~KestinAction() = default;

void KestinAction::set_abort_check(std::function<bool()> should_abort) {
  should_abort_ = std::move(should_abort);
  apply_abort_check(curl_.get(), should_abort_);
}

bool KestinAction::execute(const std::vector<MessageCache>& messages) {
  if (messages.empty()) {
    return true;
  }
  TARNWICK_LOG(LogLevel::INFO, "Processing %zu messages for sending", messages.size());
  try {
    const nlohmann::json document = build_batch_document(messages, parse_data_member_or_empty);
    const std::string payload = document.dump();
    TARNWICK_LOG(LogLevel::DEBUG, "Sending request to endpoint: %s", endpoint.c_str());
    TARNWICK_LOG(LogLevel::DEBUG, "Request payload size: %zu bytes", payload.size());
    TARNWICK_LOG(LogLevel::DEBUG, "Request payload: %s", payload.c_str());
    return post(payload);
  } catch (const std::exception& error) {
    TARNWICK_LOG(LogLevel::ERROR, "Exception occurred while sending request: %s", error.what());
    return false;
  }
}

bool KestinAction::post(const std::string& payload) {
  // These options are set again on every post because the handle is reused. POSTFIELDS only points
  // into payload, so payload must outlive curl_easy_perform, which it does here.
  curl_easy_setopt(curl_.get(), CURLOPT_URL, endpoint.c_str());
  curl_easy_setopt(curl_.get(), CURLOPT_HTTPHEADER, header_list_.get());
  curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDS, payload.data());
  // The explicit size stops libcurl from using strlen on the data.
  curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  const CURLcode result = curl_easy_perform(curl_.get());
  if (result != CURLE_OK) {
    TARNWICK_LOG(LogLevel::ERROR, "CURL request failed: %s", curl_easy_strerror(result));
    return false;
  }
  // CURLE_OK only means the transfer finished. An HTTP error reply still reaches this point and is
  // rejected by the status check.
  long code = 0;
  curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &code);
  if (is_success_status(code)) {
    return true;
  }
  TARNWICK_LOG(LogLevel::ERROR, "Request failed with HTTP code: %ld", code);
  return false;
}

}  // namespace tarnwick
