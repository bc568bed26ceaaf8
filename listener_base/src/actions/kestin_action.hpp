#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tarnwick/action.hpp"
#include "tarnwick/curl_handles.hpp"

namespace tarnwick {

/// Posts each batch to the rule engine's messages endpoint over its own libcurl handle. Each
/// record's text carries the message as JSON text in a "data" string; that document is sent.
class KestinAction : public Action {
 public:
  /// Throws std::runtime_error "Failed to initialize CURL" or "Failed to open /dev/null".
  KestinAction();
  ~KestinAction() override;

  bool execute(const std::vector<MessageCache>& messages) override;
  void set_abort_check(std::function<bool()> should_abort) override;

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };

  bool post(const std::string& payload);

  std::function<bool()> should_abort_;  // read by the handle during transfers
  // Declared so that destruction frees the header list, then the handle, then the sink.
  std::unique_ptr<std::FILE, FileCloser> null_sink_;  // receives (discards) response bodies
  CurlEasyHandle curl_;
  CurlHeaderList header_list_;
  std::string endpoint;
};

}  // namespace tarnwick
