#pragma once

#include <chrono>
#include <functional>
#include <future>

#include "test_support/loopback_http_server.hpp"

namespace tarnwick_test {

/// A server handler that holds every request unanswered until this object goes (at most 15 s),
/// then answers 200. Destroy it before the server, so the server's stop is not held.
class HeldRequests {
 public:
  ~HeldRequests() { release_.set_value(); }

  test_support::LoopbackHttpServer::Handler handler() const {
    return [released = released_](const httplib::Request&, httplib::Response& response) {
      released.wait_for(std::chrono::seconds(15));
      response.status = 200;
    };
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

/// An abort check that starts answering true once `delay` has passed since it was made.
inline std::function<bool()> abort_after(std::chrono::milliseconds delay) {
  const auto due = std::chrono::steady_clock::now() + delay;
  return [due] { return std::chrono::steady_clock::now() >= due; };
}

}  // namespace tarnwick_test
