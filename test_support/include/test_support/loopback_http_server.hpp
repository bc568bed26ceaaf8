#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

/// One request as the server received it.
struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;  // as httplib parsed them

  /// First value of a header (case-insensitive name), or "" when absent.
  std::string header(const std::string& name) const;
};

/// An HTTP server on 127.0.0.1 running on its own thread for the life of the object.
/// Every GET and POST is recorded, then answered by the handler (called on the server thread).
class LoopbackHttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  /// Binds 127.0.0.1:`port` (0 picks a free port) and starts serving. Throws when the bind fails.
  explicit LoopbackHttpServer(Handler handler, int port = 0);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<ReceivedRequest> requests() const;

 private:
  httplib::Server server_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

}  // namespace test_support
