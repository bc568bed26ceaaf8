#pragma once

#include <map>
#include <string>
#include <vector>

#include "tarnwick/action.hpp"
#include "tarnwick/curl_client.hpp"

namespace tarnwick {

/// Posts each batch as the batch document to the rule engine's messages endpoint through its own
/// CurlClient (30-second limit), with JSON and User-Agent header lines.
class CommonAction : public Action {
 public:
  /// Throws std::runtime_error "Failed to initialize CURL" when libcurl gives no handle.
  CommonAction();
  ~CommonAction() override;

  bool execute(const std::vector<MessageCache>& messages) override;
  void set_abort_check(std::function<bool()> should_abort) override;

 private:
  CurlClient client;
  std::map<std::string, std::string> headers;
  std::string endpoint;
};

}  // namespace tarnwick
