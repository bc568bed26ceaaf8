#include "test_support/loopback_http_server.hpp"

#include <strings.h>
#include <chrono>
#include <stdexcept>

namespace test_support {

std::string ReceivedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) {
      return value;
    }
  }
  return "";
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, int port) {
  auto record_and_answer = [this, handler](const httplib::Request& request,
                                           httplib::Response& response) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back({request.method,
                           request.path,
                           request.body,
                           {request.headers.begin(), request.headers.end()}});
    }
    handler(request, response);
  };
  // httplib's default SO_REUSEPORT would let a second server share a port that is in use, and
  // requests would go to either; a test must fail at the bind instead.
  server_.set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // An idle keep-alive connection would hold the destructor for the whole timeout (5 s).
  server_.set_keep_alive_timeout(1);
  server_.Get(".*", record_and_answer);
  server_.Post(".*", record_and_answer);
  if (port == 0) {
    port_ = server_.bind_to_any_port("127.0.0.1");
  } else if (server_.bind_to_port("127.0.0.1", port)) {
    port_ = port;
  } else {
    port_ = -1;
  }
  if (port_ <= 0) {
    throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
  }
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // listen_after_bind() only flags the server running once its accept loop starts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      server_.stop();
      thread_.join();
      throw std::runtime_error("server on 127.0.0.1:" + std::to_string(port_) + " never started");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LoopbackHttpServer::~LoopbackHttpServer() {
  server_.stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace test_support
