// A minimal rule engine for the drain benchmark, run as a child process so that its memory is
// not counted as the agent's: an empty topic list, every batch answered 200 and only counted
// (records by their "msgType" members, which the Imu and LaserScan documents never contain).
// Prints "listening" once bound; GET /stats gives {"batches":n,"records":n,"bytes":n}.
// Usage: bench_http_sink PORT
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

size_t count_records(const std::string& body) {
  static const std::string kMember = "\"msgType\":";
  size_t count = 0;
  for (size_t at = body.find(kMember); at != std::string::npos; at = body.find(kMember, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  std::atomic<size_t> batches{0};
  std::atomic<size_t> records{0};
  std::atomic<size_t> bytes{0};
  httplib::Server server;
  server.Get("/ruleEngine/activeTopics", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"topics":[]})", "application/json");
  });
  server.Post("/ruleEngine/messages", [&](const httplib::Request& request, httplib::Response&) {
    records += count_records(request.body);
    bytes += request.body.size();
    ++batches;
  });
  server.Get("/stats", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"batches\":" + std::to_string(batches) + ",\"records\":" +
                             std::to_string(records) + ",\"bytes\":" + std::to_string(bytes) + "}",
                         "application/json");
  });
  // httplib's default SO_REUSEPORT would let another program listen on the same port and take
  // some of the agent's requests; without it the bind fails while the port is taken.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // The port is fixed; tests of other builds may hold it for a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!server.bind_to_port("127.0.0.1", port)) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "bench_http_sink: cannot bind 127.0.0.1:%d\n", port);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::printf("listening\n");
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
