#pragma once

#include <chrono>
#include <cstdint>

#include <test_support/child_process.hpp>

namespace dds_bench {

/// One way to publish a stamped payload (raw Fast DDS or the client layer).
class StampedSender {
 public:
  virtual ~StampedSender() = default;
  /// Publishes one sample of `step` with sequence number `sequence`; false when refused.
  virtual bool publish(uint32_t step, uint32_t sequence) = 0;
};

struct SearchLimits {
  double start_rate = 4000;    // samples/s of the first step
  double max_rate = 400000;    // never asked for more
  uint32_t first_step = 1;     // step numbers in use: first_step .. first_step + max_steps - 1
  int max_steps = 14;          // rate steps after the warm-up
  double step_seconds = 0.5;   // how long each step sends
  double close_enough = 1.05;  // stop when the first lossy rate is within 5% of the best
  bool verbose = false;        // one line per step on stderr
};

struct SearchResult {
  double samples_per_s = 0;  // achieved send rate of the fastest step that lost nothing
  double target_rate = 0;    // the paced rate asked for in that step
  int steps = 0;
};

/// Sends step-0 samples every 10 ms until the receiver has counted one, so both sides have
/// matched before anything is measured. Throws std::runtime_error after `limit`.
void wait_until_connected(StampedSender& sender, test_support::ChildProcess& receiver,
                          std::chrono::milliseconds limit = std::chrono::seconds(30));

/// Doubles the paced rate until a step loses samples, then bisects between the best loss-free and
/// the first lossy rate, within `limits`. The receiver counts per step, so late samples of one
/// step never flatter the next.
SearchResult find_highest_lossless_rate(StampedSender& sender, test_support::ChildProcess& receiver,
                                        const SearchLimits& limits);

}  // namespace dds_bench
