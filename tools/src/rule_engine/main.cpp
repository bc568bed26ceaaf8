// tarnwick_rule_engine: a rule engine on 127.0.0.1 for demos and tests; it lists topics,
// receives, checks and records batches, and misbehaves on request.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rule_engine/rule_engine_options.hpp"
#include "rule_engine/rule_engine_server.hpp"

namespace {

using tarnwick_tools::Fault;
using tarnwick_tools::FaultScope;

// Truncates to whole milliseconds: 2.5 s gives 2500 ms, and 0.0004 s gives 0.
std::chrono::milliseconds millis(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

}  // namespace

int main(int argc, char** argv) {
  tarnwick_tools::RuleEngineOptions options;
  try {
    options =
        tarnwick_tools::parse_rule_engine_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::cerr << "tarnwick_rule_engine: " << error.what() << "\n"
              << tarnwick_tools::rule_engine_usage();
    return 2;
  }
  if (options.help) {
    std::cout << tarnwick_tools::rule_engine_usage();
    return 0;
  }
  // The signals are taken by sigwait below; the server's threads inherit the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    tarnwick_tools::RuleEngineServer server(
        tarnwick_tools::TopicSource(options.topics, options.topics_file), options.out_file,
        std::cout, std::cerr);
    // Zero means off, and the parser refuses both options at once, so at most one fault is set
    // here. It applies to all endpoints and ends after the given seconds.
    if (options.fail500_for_s > 0) {
      server.faults().set(Fault::fail500, FaultScope::all, millis(options.fail500_for_s));
    } else if (options.hang_for_s > 0) {
      server.faults().set(Fault::hang, FaultScope::all, millis(options.hang_for_s));
    }
    const int port = server.start(options.port);
    std::cout << "tarnwick_rule_engine listening on 127.0.0.1:" << port << std::endl;
    int signal_number = 0;
    // Blocks until SIGINT or SIGTERM arrives. The summary is printed only after stop has released
    // held requests and joined the listener thread.
    sigwait(&signals, &signal_number);
    server.stop();
    std::cout << server.summary() << std::flush;
  } catch (const std::exception& error) {
    std::cerr << "tarnwick_rule_engine: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
