#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support/child_process.hpp"
#include "text_watch.hpp"

namespace acceptance {

/// `tarnwick_pub --verbose` in its own process, its output in `dir`/`name`.out and .err.
class PublisherProcess {
 public:
  /// `args` are the publisher's options and TOPIC TYPE [JSON]; `env` is added to the test's.
  PublisherProcess(const std::filesystem::path& dir, const std::string& name,
                   const std::vector<std::string>& args, const std::vector<std::string>& env = {});

  /// How many messages it has published so far (its "published N on ..." lines).
  long long published();
  bool running() { return process_->running(); }
  /// Waits up to `timeout` for it to finish by itself (--count); returns its wait status or -1.
  int wait_for_end(std::chrono::milliseconds timeout);
  /// Ends it now (SIGTERM) and returns its wait status.
  int stop() { return process_->stop(); }

 private:
  std::unique_ptr<test_support::ChildProcess> process_;
  TextWatch out_;
};

}  // namespace acceptance
