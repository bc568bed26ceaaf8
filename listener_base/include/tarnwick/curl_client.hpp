#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tarnwick/curl_handles.hpp"
#include "tarnwick/http_response.hpp"

namespace tarnwick {

/// A small synchronous HTTP client: one GET or POST at a time on the calling thread, the whole
/// response returned as an HttpResponse. Failures come back in the response and are logged;
/// requests do not throw (apart from memory exhaustion and the JSON post's serialisation error).
/// Not copyable; one thread at a time.
class CurlClient {
 public:
  using Headers = std::map<std::string, std::string>;

  /// Throws std::runtime_error "Failed to initialize CURL" when libcurl gives no handle.
  CurlClient();
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  bool initCurl();
  /// Overall time limit of a request in seconds (default 30).
  void setTimeout(int seconds);
  void setVerifySSL(bool verify);
  void cleanupHeaders();
  /// `should_abort` is asked about once a second during a request (and when it starts); once it
  /// answers true the request ends with libcurl's "Callback aborted" error instead of waiting
  /// for its time limit. It runs on the requesting thread. Empty: requests are never abandoned.
  void setAbortCheck(std::function<bool()> should_abort);
  /// Releases the handle; later requests answer "CURL not initialized".
  void cleanup();

  HttpResponse get(const std::string& url, const Headers& headers);
  /// `body` is sent as is; it must stay unchanged until the call returns. Redirects are followed
  /// with the same POST and body (also for 301, 302 and 303), so success means the body reached
  /// the final location.
  HttpResponse post(const std::string& url, const std::string& body, const Headers& headers);
  /// Sends the compact serialisation of `document`; throws nlohmann::json::type_error when a
  /// string in it is not valid UTF-8.
  HttpResponse post(const std::string& url, const nlohmann::json& document, const Headers& headers);

 private:
  HttpResponse executeRequest();
  void log_failed_status(const HttpResponse& response) const;
  void apply_common_options();

  CurlEasyHandle curl_;
  CurlHeaderList header_list_;
  int32_t timeout_ = 30;
  bool verify_ssl_ = true;
  std::function<bool()> should_abort_;
  std::string url_;  // the URL of the current request, for the failure line
};

}  // namespace tarnwick
