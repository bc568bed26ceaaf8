#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "stand_in.hpp"

namespace e2e_bench {

/// Pauses in the agent's intake of one round, read from the records' "ts" (the agent's receive
/// time). A pause longer than the time `depth` messages take at the publishing rate overflows
/// the subscription's history: about pause × rate − depth messages are lost in it.
struct Stalls {
  int count = 0;
  double seconds = 0;
  double lost_estimate = 0;
};

struct StallReport {
  Stalls during_forwarding;  // a batch reached the rule engine during the pause
  Stalls other;              // no batch did: the store's disk writes, CPU or scheduling
  double longest_s = 0;
};

inline StallReport find_stalls(const std::vector<double>& stamps, double rate, size_t depth,
                               const std::vector<SystemTime>& batch_times) {
  StallReport report;
  const double threshold = static_cast<double>(depth) / rate;
  constexpr double kSlack = 0.05;
  for (size_t i = 1; i < stamps.size(); ++i) {
    const double gap = stamps[i] - stamps[i - 1];
    report.longest_s = std::max(report.longest_s, gap);
    if (gap <= threshold) {
      continue;
    }
    const bool forwarding =
        std::any_of(batch_times.begin(), batch_times.end(), [&](SystemTime time) {
          const double at = std::chrono::duration<double>(time.time_since_epoch()).count();
          return at >= stamps[i - 1] - kSlack && at <= stamps[i] + kSlack;
        });
    Stalls& stalls = forwarding ? report.during_forwarding : report.other;
    ++stalls.count;
    stalls.seconds += gap;
    stalls.lost_estimate += gap * rate - static_cast<double>(depth);
  }
  return report;
}

}  // namespace e2e_bench
