#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

namespace dds_bench {

/// Samples received per step, counted on DDS or executor threads and read by the command loop.
class StepCounts {
 public:
  static constexpr uint32_t kSteps = 256;

  void add(uint32_t step) {
    if (step < kSteps) {
      counts_[step].fetch_add(1, std::memory_order_relaxed);
    }
  }
  uint64_t get(uint32_t step) const {
    return step < kSteps ? counts_[step].load(std::memory_order_relaxed) : 0;
  }

 private:
  std::array<std::atomic<uint64_t>, kSteps> counts_{};
};

/// The receiver's side of the conversation with the benchmark: prints "ready", then answers each
/// "count STEP" line with the number of samples of that step. Returns at "quit" or end of input.
void serve_commands(const StepCounts& counts, std::istream& in, std::ostream& out);

}  // namespace dds_bench
