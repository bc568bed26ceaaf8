// SIGINT and SIGTERM during spin shut the layer down: spin returns and the program ends cleanly.
#include <signal.h>
#include <sys/wait.h>

#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

// Starts the peer in spin mode with piped stdio and waits for "spinning". It then sends SIGINT or
// SIGTERM and requires "clean exit" on stdout, then a normal exit with status zero, once per
// signal.
class SignalDuringSpin : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringSpin, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST_P(SignalDuringSpin, spin_returns_and_the_program_exits_with_status_zero) {
  test_support::ChildProcess child({RCLCPP_COMPAT_TEST_PEER, "spin"}, {}, true);
  std::string line;
  ASSERT_TRUE(child.read_line(line, kDiscoveryLimit));
  ASSERT_EQ(line, "spinning");

  ASSERT_EQ(::kill(child.pid(), GetParam()), 0);
  ASSERT_TRUE(child.read_line(line, kDiscoveryLimit));
  EXPECT_EQ(line, "clean exit");
  // Waiting for the exit first keeps stop() from sending its own SIGTERM, which would hide whether
  // the signal under test ended the program.
  ASSERT_TRUE(test_support::wait_until([&] { return !child.running(); }, kDiscoveryLimit));
  const int status = child.stop();
  // WIFEXITED is false when a signal killed the child.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
