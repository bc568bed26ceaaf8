/*
 * Drives a sender and a receiver child process in lock step. Each rate step publishes a paced
 * burst stamped with its own step number, then polls the receiver's "count STEP" line protocol
 * until every sample has arrived or arrivals stall. The search doubles the rate until a step loses
 * samples, then bisects between the best loss-free target and the lowest lossy one. Each step
 * needs a fresh step number because the receiver's counters are never reset.
 */
#include "rate_search.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace dds_bench {
namespace {

using Clock = std::chrono::steady_clock;

uint64_t received_count(test_support::ChildProcess& receiver, uint32_t step) {
  std::string line;
  if (!receiver.write_line("count " + std::to_string(step)) ||
      !receiver.read_line(line, std::chrono::seconds(5))) {
    throw std::runtime_error("the receiver process stopped answering");
  }
  // An "error: ..." reply makes std::stoull throw, so a protocol mismatch ends the search with an
  // exception.
  return std::stoull(line);
}

/// Publishes `count` samples at `rate` per second; returns the achieved rate.
double send_paced(StampedSender& sender, uint32_t step, uint32_t count, double rate) {
  const auto start = Clock::now();
  for (uint32_t sequence = 0; sequence < count; ++sequence) {
    // Due times count from the start rather than from the previous send, so a late send is made up
    // by the ones after it; at 4000/s, sample 100 is due 25 ms after start.
    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(sequence / rate));
    while (Clock::now() < due) {
      // Sleeps only while more than 200 µs remain and busy-waits the rest, since a sleep can
      // overshoot.
      if (due - Clock::now() > std::chrono::microseconds(200)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    if (!sender.publish(step, sequence)) {
      throw std::runtime_error("publish failed");
    }
  }
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return count / std::max(elapsed.count(), 1e-9);
}

/// Waits until every sample of `step` has arrived, or until the count stops moving.
bool all_arrived(test_support::ChildProcess& receiver, uint32_t step, uint32_t count) {
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  uint64_t last = 0;
  auto last_change = Clock::now();
  for (;;) {
    const uint64_t received = received_count(receiver, step);
    if (received >= count) {
      // A count above `count` also returns false.
      return received == count;
    }
    const auto now = Clock::now();
    if (received != last) {
      last = received;
      last_change = now;
    } else if (now - last_change > std::chrono::milliseconds(500) || now > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

void wait_until_connected(StampedSender& sender, test_support::ChildProcess& receiver,
                          std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // Step 0 is used only for these warm-up samples; the searches number their steps from 1.
  for (uint32_t sequence = 0; received_count(receiver, 0) == 0; ++sequence) {
    if (Clock::now() > deadline) {
      throw std::runtime_error("the receiver never got a sample: no DDS match");
    }
    // A refused sample is not checked; the next iteration simply sends another.
    sender.publish(0, sequence);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

SearchResult find_highest_lossless_rate(StampedSender& sender, test_support::ChildProcess& receiver,
                                        const SearchLimits& limits) {
  SearchResult best;
  double lossy_rate = 0;  // lowest rate that lost samples; 0 while none has
  double rate = limits.start_rate;
  for (int index = 0; index < limits.max_steps; ++index) {
    const uint32_t step = limits.first_step + static_cast<uint32_t>(index);
    // At least 200 samples per step; at 4000/s with 0.5 s steps that is 2000 samples.
    const auto count = static_cast<uint32_t>(std::max(200.0, rate * limits.step_seconds));
    const double achieved = send_paced(sender, step, count, rate);
    best.steps = index + 1;
    const bool lossless = all_arrived(receiver, step, count);
    if (limits.verbose) {
      std::fprintf(stderr, "  step %u: paced %.0f/s, sent %u at %.0f/s, %s\n", step, rate, count,
                   achieved, lossless ? "all received" : "LOST samples");
    }
    if (lossless) {
      if (achieved > best.samples_per_s) {
        best.samples_per_s = achieved;
        best.target_rate = rate;
      }
    } else {
      lossy_rate = lossy_rate == 0 ? rate : std::min(lossy_rate, rate);
    }
    // With the defaults, the rates go 4000, 8000, …; if 32000 is loss-free and 64000 loses
    // samples, the next rate is 48000. The search stops once lossy/best is below 1.05. If the very
    // first step already loses samples, the rate halves until a step is loss-free.
    if (lossy_rate == 0) {
      rate *= 2;
    } else if (best.target_rate == 0) {
      rate /= 2;
    } else if (lossy_rate / best.target_rate < limits.close_enough) {
      break;
    } else {
      rate = (best.target_rate + lossy_rate) / 2;
    }
    // Doubling from 4000 reaches 256000; the next rate, 512000, exceeds 400000 and ends the
    // search.
    if (rate > limits.max_rate) {
      break;
    }
  }
  return best;
}

}  // namespace dds_bench
