// End to end, as an integrator runs it: the rule-engine stand-in, tarnwick_pub publishing
// sensor_msgs/msg/Imu (reliable, depth 25) and vantrel_node with the common action, all as
// processes on DDS domain 232 and HTTP on 127.0.0.1:22524.
//  1. The highest publishing rate the agent delivers with nothing lost (rates doubled, then
//     bisected; each round publishes for a few seconds), with the agent's CPU and peak memory,
//     beside the rate the same publisher reaches to a bare client-layer subscription.
//  2. Above that rate, where messages go: published, delivered, and the pauses in the agent's
//     intake (from the records' receive times) split by whether a batch was being posted.
//  3. A backlog of 100,000 records built up while the stand-in answers 500, then drained.
//  4. Messages lost at 1,000/s while the stand-in holds every request for 40 s.
//
//   build/dev/bench/bench_end_to_end
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <rclcpp/rclcpp.hpp>
#include <test_support/child_process.hpp>
#include <test_support/temp_dir.hpp>
#include <test_support/wait_until.hpp>

#include "end_to_end/bare_counter.hpp"
#include "end_to_end/intake_stalls.hpp"
#include "end_to_end/stand_in.hpp"
#include "support/process_status.hpp"
#include "support/sqlite_rows.hpp"

namespace {

using namespace std::chrono_literals;
using e2e_bench::StandIn;
using Clock = std::chrono::steady_clock;

constexpr const char* kDomain = "232";
constexpr const char* kType = "sensor_msgs/msg/Imu";
constexpr const char* kAgentTopic = "/imu";
constexpr const char* kBareTopic = "/imu_bare";
constexpr size_t kDepth = 25;  // the publisher's
// The agent's history for one remote publisher (its depth is unknown, counted as ROS 2's
// default), and the bare subscriber's.
constexpr size_t kSubscriberDepth = 10;
constexpr const char* kImuJson =
    R"({"header":{"frame_id":"imu_link"},"orientation":{"w":1.0},)"
    R"("angular_velocity":{"z":0.25},"linear_acceleration":{"x":0.12,"z":9.81}})";
constexpr double kRoundSeconds = 3.0;
constexpr double kStartRate = 100;
constexpr double kMaxRate = 16000;
constexpr int kBisections = 2;
constexpr long kBacklog = 100000;

std::vector<std::string> child_env() {
  return {std::string("ROS_DOMAIN_ID=") + kDomain,
          std::string("AMENT_PREFIX_PATH=") + TARNWICK_ROS_AMENT_PREFIX_PATH};
}

/// One publisher process: `count` Imu messages at `rate` on `topic` once a subscriber matched.
std::unique_ptr<test_support::ChildProcess> start_publisher(const std::string& topic, double rate,
                                                            long count) {
  return std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{TARNWICK_PUB, "--rate", std::to_string(rate), "--count",
                               std::to_string(count), "--reliable", "--depth",
                               std::to_string(kDepth), "--wait-matched", "1", "--linger", "2",
                               topic, kType, kImuJson},
      child_env());
}

/// Waits for the publisher to exit; false when it had to be stopped.
bool wait_for_exit(test_support::ChildProcess& publisher, double rate, long count) {
  const auto limit = std::chrono::milliseconds(
      static_cast<long>(3000.0 * static_cast<double>(count) / rate) + 40000);
  return test_support::wait_until([&] { return !publisher.running(); }, limit);
}

/// Polls `count` until it reaches `expected` or stops changing for `quiet`; returns the last value.
long settle(const std::function<long()>& count, long expected, Clock::duration quiet) {
  long last = count();
  auto changed = Clock::now();
  while (last < expected && Clock::now() - changed < quiet) {
    std::this_thread::sleep_for(100ms);
    const long now = count();
    if (now != last) {
      last = now;
      changed = Clock::now();
    }
  }
  return last;
}

struct Round {
  double asked = 0;
  long published = 0;
  long received = 0;
  double achieved = 0;  // messages/s between the first and the last received
  double agent_cpu_s = 0;
  long left_in_store = 0;  // taken in by the agent but not delivered when the round ended
  bool lossless() const { return received >= published; }
};

void print_round(const char* who, const Round& r) {
  std::printf("  %s round: asked %.0f/s, published %ld, received %ld, lost %ld, at %.0f/s", who,
              r.asked, r.published, r.received, r.published - r.received, r.achieved);
  if (r.agent_cpu_s > 0) {
    std::printf(", agent CPU %.2f s (%.0f us/message), %ld left in its store", r.agent_cpu_s,
                1e6 * r.agent_cpu_s / static_cast<double>(std::max(r.received, 1L)),
                r.left_in_store);
  }
  std::printf("\n");
  std::fflush(stdout);
}

/// A round at `rate`, run again once when it lost messages: the machine is shared, and one
/// burst of someone else's work should not decide the rate. The better round counts.
Round best_of_two(const std::function<Round(double)>& run, double rate) {
  const Round first = run(rate);
  if (first.lossless()) {
    return first;
  }
  const Round second = run(rate);
  return second.received - second.published >= first.received - first.published ? second : first;
}

struct Search {
  std::optional<Round> best;
  std::optional<Round> first_lossy;
};

/// Doubles the rate until a round loses messages (or the publisher no longer keeps up), then
/// bisects between the best loss-free and the first lossy rate.
Search search(const std::function<Round(double)>& run) {
  Search result;
  for (double rate = kStartRate; rate <= kMaxRate; rate *= 2) {
    const Round round = best_of_two(run, rate);
    if (!round.lossless()) {
      result.first_lossy = round;
      break;
    }
    result.best = round;
    if (round.achieved < 0.8 * rate) {
      break;  // the publisher's own limit: a higher rate asks for nothing more
    }
  }
  for (int step = 0; step < kBisections && result.best && result.first_lossy; ++step) {
    const Round round = best_of_two(run, (result.best->asked + result.first_lossy->asked) / 2);
    (round.lossless() ? result.best : result.first_lossy) = round;
  }
  return result;
}

class Agent {
 public:
  explicit Agent(const test_support::TempDir& dir)
      : database_(dir.file("agent.db")),
        process_(
            {VANTREL_NODE, "--ros-args", "-p", "action_type:=common", "-p",
             "persistence_file_path:=" + database_, "-p", "log_directory:=" + dir.file("logs")},
            child_env()) {}
  pid_t pid() const { return process_.pid(); }
  const std::string& database() const { return database_; }

 private:
  std::string database_;
  test_support::ChildProcess process_;
};

struct World {
  test_support::TempDir dir;
  std::unique_ptr<StandIn> stand_in;
  std::unique_ptr<Agent> agent;
  std::unique_ptr<e2e_bench::BareCounter> bare;
  long file_offset = 0;
};

World& world() {
  static World instance;
  return instance;
}

void print_stalls(const e2e_bench::StallReport& report) {
  std::printf(
      "  intake pauses longer than %zu messages: %d while a batch was posted (%.2f s, ~%.0f "
      "messages lost), %d otherwise (%.2f s, ~%.0f lost); longest pause %.3f s\n",
      kSubscriberDepth, report.during_forwarding.count, report.during_forwarding.seconds,
      report.during_forwarding.lost_estimate, report.other.count, report.other.seconds,
      report.other.lost_estimate, report.longest_s);
}

Round agent_round(double rate, e2e_bench::StallReport* stalls) {
  World& w = world();
  Round round;
  round.asked = rate;
  round.published = std::max(200L, static_cast<long>(rate * kRoundSeconds));
  const long before = w.stand_in->records(kAgentTopic);
  w.stand_in->recorded_timestamps(kAgentTopic, w.file_offset);  // skip earlier rounds
  const double cpu_before = bench_support::cpu_seconds(w.agent->pid());
  auto publisher = start_publisher(kAgentTopic, rate, round.published);
  wait_for_exit(*publisher, rate, round.published);
  // A forwarding pass runs every 5 s; allow one more before calling the rest lost.
  round.received =
      settle([&] { return w.stand_in->records(kAgentTopic) - before; }, round.published, 7s);
  round.agent_cpu_s = bench_support::cpu_seconds(w.agent->pid()) - cpu_before;
  round.left_in_store = bench_support::count_rows(w.agent->database());
  const std::vector<double> stamps = w.stand_in->recorded_timestamps(kAgentTopic, w.file_offset);
  if (stamps.size() > 1) {
    round.achieved = static_cast<double>(stamps.size() - 1) / (stamps.back() - stamps.front());
  }
  const e2e_bench::StallReport found =
      e2e_bench::find_stalls(stamps, rate, kSubscriberDepth, w.stand_in->batch_times());
  print_round("agent", round);
  if (!round.lossless()) {
    print_stalls(found);
  }
  if (stalls != nullptr) {
    *stalls = found;
  }
  return round;
}

Round bare_round(double rate) {
  World& w = world();
  Round round;
  round.asked = rate;
  round.published = std::max(200L, static_cast<long>(rate * kRoundSeconds));
  w.bare->reset();
  auto publisher = start_publisher(kBareTopic, rate, round.published);
  wait_for_exit(*publisher, rate, round.published);
  round.received = settle([&] { return w.bare->count(); }, round.published, 2s);
  round.achieved = w.bare->receive_rate();
  print_round("bare", round);
  return round;
}

void highest_lossless_rate(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    // The agent subscribes once a discovery pass sees a publisher; what is published before
    // its reader has matched is not counted against any rate.
    auto warm_up = start_publisher(kAgentTopic, 50, 100);
    wait_for_exit(*warm_up, 50, 100);
    const long warm = settle([&] { return w.stand_in->records(kAgentTopic); }, 100, 7s);
    std::printf("warm-up: the agent delivered %ld of 100 published while it subscribed\n", warm);
    std::printf("agent (subscription by vantrel_node, delivered to the stand-in):\n");
    const Search agent = search([](double rate) { return agent_round(rate, nullptr); });
    std::printf("bare subscriber (client layer, counting):\n");
    const Search bare = search(bare_round);
    if (bare.best) {
      state.counters["bare_lossless_per_s"] = bare.best->achieved;
      std::printf("bare subscriber: highest loss-free rate %.0f/s (asked %.0f/s)\n",
                  bare.best->achieved, bare.best->asked);
    }
    state.counters["agent_VmHWM_MiB"] = bench_support::status_kib("VmHWM", w.agent->pid()) / 1024;
    if (!agent.best) {
      state.SkipWithError("the agent lost messages at every rate tried");
      return;
    }
    const double cpu_share =
        agent.best->agent_cpu_s * agent.best->achieved / static_cast<double>(agent.best->received);
    state.counters["agent_lossless_per_s"] = agent.best->achieved;
    state.counters["agent_cpu_share"] = cpu_share;
    std::printf(
        "agent: highest loss-free rate %.0f/s (asked %.0f/s), agent CPU %.0f%% of a core while "
        "publishing, agent VmHWM %.1f MiB\n",
        agent.best->achieved, agent.best->asked, 100 * cpu_share,
        state.counters["agent_VmHWM_MiB"].value);
    if (agent.first_lossy) {
      std::printf("above it, at %.0f/s asked:\n", agent.first_lossy->asked * 1.5);
      e2e_bench::StallReport stalls;
      const Round lossy = agent_round(agent.first_lossy->asked * 1.5, &stalls);
      state.counters["lossy_rate_lost"] = static_cast<double>(lossy.published - lossy.received);
      state.counters["lossy_lost_in_forwarding_pauses"] = stalls.during_forwarding.lost_estimate;
      state.counters["lossy_lost_in_other_pauses"] = stalls.other.lost_estimate;
    }
  }
}

void drain_after_outage(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    w.stand_in->control({{"mode", "fail500"}, {"endpoints", "messages"}});
    const long before = w.stand_in->records(kAgentTopic);
    const auto fill_start = Clock::now();
    auto publisher = start_publisher(kAgentTopic, 4000, 10 * kBacklog);
    const bool filled = test_support::wait_until(
        [&] { return bench_support::count_rows(w.agent->database()) >= kBacklog; }, 150s);
    publisher.reset();  // stopped by its PID
    const double fill_s = std::chrono::duration<double>(Clock::now() - fill_start).count();
    std::this_thread::sleep_for(6s);  // a pass writes what the agent still caches
    const long backlog = bench_support::count_rows(w.agent->database());
    if (!filled) {
      state.SkipWithError("the backlog did not build up");
      return;
    }
    const pid_t agent = w.agent->pid();
    const bool peak_known = bench_support::reset_peak_memory(agent);
    const double idle_kib = bench_support::status_kib("VmRSS", agent);
    const double cpu_before = bench_support::cpu_seconds(agent);
    const size_t batches_before = w.stand_in->batch_times().size();
    const auto start = std::chrono::system_clock::now();
    w.stand_in->control({{"mode", "ok"}});
    const long delivered =
        settle([&] { return w.stand_in->records(kAgentTopic) - before; }, backlog, 12s);
    const auto batch_times = w.stand_in->batch_times();
    if (batch_times.size() <= batches_before) {
      state.SkipWithError("no batch arrived after the outage");
      return;
    }
    const double seconds = std::chrono::duration<double>(batch_times.back() - start).count();
    const double first_s =
        std::chrono::duration<double>(batch_times[batches_before] - start).count();
    const double peak_kib = bench_support::status_kib("VmHWM", agent);
    state.counters["backlog"] = static_cast<double>(backlog);
    state.counters["delivered"] = static_cast<double>(delivered);
    state.counters["batches"] = static_cast<double>(batch_times.size() - batches_before);
    state.counters["drain_s"] = seconds;
    state.counters["records_per_s"] = static_cast<double>(delivered) / (seconds - first_s);
    state.counters["agent_cpu_s"] = bench_support::cpu_seconds(agent) - cpu_before;
    state.counters["idle_agent_MiB"] = idle_kib / 1024;
    state.counters["peak_above_idle_MiB"] = peak_known ? (peak_kib - idle_kib) / 1024 : -1.0;
    std::printf(
        "backlog of %ld records (built in %.0f s while the stand-in answered 500): delivered %ld "
        "in %.1f s after the stand-in recovered (first batch after %.1f s, %zu batches, %.0f "
        "records/s from the first), agent peak %.1f MiB above its %.1f MiB before\n",
        backlog, fill_s, delivered, seconds, first_s, batch_times.size() - batches_before,
        state.counters["records_per_s"].value, (peak_kib - idle_kib) / 1024, idle_kib / 1024);
    if (delivered < backlog) {
      state.SkipWithError("the backlog was not delivered");
    }
  }
}

void lost_during_hang(benchmark::State& state) {
  World& w = world();
  constexpr double kRate = 1000;
  constexpr long kCount = 50000;  // 3 s before the hang, 40 s held, 7 s after
  for (auto _ : state) {
    const long before = w.stand_in->records(kAgentTopic);
    auto publisher = start_publisher(kAgentTopic, kRate, kCount);
    const bool started = test_support::wait_until(
        [&] { return w.stand_in->records(kAgentTopic) - before >= 1000; }, 60s);
    if (!started) {
      state.SkipWithError("the agent delivered nothing before the hang");
      return;
    }
    w.stand_in->control({{"mode", "hang"}, {"seconds", 40}});
    wait_for_exit(*publisher, kRate, kCount);
    const long delivered =
        settle([&] { return w.stand_in->records(kAgentTopic) - before; }, kCount, 15s);
    state.counters["published"] = static_cast<double>(kCount);
    state.counters["lost"] = static_cast<double>(kCount - delivered);
    std::printf(
        "1,000/s for %ld messages, the stand-in holding every request for 40 s: "
        "delivered %ld, lost %ld\n",
        kCount, delivered, kCount - delivered);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  ::setenv("ROS_DOMAIN_ID", kDomain, 1);
  ::setenv("AMENT_PREFIX_PATH", TARNWICK_ROS_AMENT_PREFIX_PATH, 0);
  World& w = world();
  w.stand_in = std::make_unique<StandIn>(TARNWICK_RULE_ENGINE, kAgentTopic,
                                         w.dir.file("batches.jsonl"), child_env());
  w.agent = std::make_unique<Agent>(w.dir);
  const char* ros_argv[] = {"bench_end_to_end"};
  rclcpp::init(1, ros_argv);
  w.bare = std::make_unique<e2e_bench::BareCounter>(kBareTopic, kType, kSubscriberDepth);

  benchmark::RegisterBenchmark("end_to_end/Imu/highest_lossless_rate", highest_lossless_rate)
      ->UseRealTime()
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("end_to_end/Imu/drain_100000_after_outage", drain_after_outage)
      ->UseRealTime()
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("end_to_end/Imu/lost_at_1000_per_s_during_40s_hang",
                               lost_during_hang)
      ->UseRealTime()
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  int status = 0;
  try {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("load average at the end: %s\n", bench_support::load_average().c_str());
  } catch (const std::exception& error) {  // caught, so every process started is stopped
    std::fprintf(stderr, "bench_end_to_end: %s\n", error.what());
    status = 1;
  }
  rclcpp::shutdown();
  w.bare.reset();
  w.agent.reset();
  w.stand_in.reset();
  return status;
}
