// Highest loss-free paced rate from this process to a receiver child process, through the client
// layer and straight through Fast DDS with the same bytes, transports and QoS (reliable,
// keep-last 1000). The two searches alternate for a few rounds so that load from elsewhere on the
// machine falls on both alike; the medians are reported with the layer's cost.
// DDS_BENCH_VERBOSE=1 prints every rate step on stderr.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <rclcpp/rclcpp.hpp>
#include <test_support/child_process.hpp>

#include "layer_sender.hpp"
#include "rate_search.hpp"
#include "raw_sender.hpp"

namespace {

constexpr uint32_t kRawDomain = 160;
constexpr uint32_t kLayerDomain = 161;
constexpr int kRounds = 5;

/// One sending path with its receiver process and the loss-free rates found so far.
struct Path {
  const char* name;
  std::unique_ptr<test_support::ChildProcess> receiver;
  std::unique_ptr<dds_bench::StampedSender> sender;
  uint32_t next_step = 1;
  std::vector<double> rates;
};

/// Starts the receiver program, waits for its "ready", then until a first sample gets through.
template <typename MakeSender>
Path connect(const char* name, const std::string& program, uint32_t domain,
             const std::string& topic, MakeSender make_sender) {
  Path path{name, nullptr, nullptr, 1, {}};
  path.receiver = std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{program, std::to_string(domain), topic},
      std::vector<std::string>{"ROS_DOMAIN_ID=" + std::to_string(domain)}, true);
  std::string line;
  if (!path.receiver->read_line(line, std::chrono::seconds(30)) || line != "ready") {
    throw std::runtime_error(program + " did not start");
  }
  path.sender = make_sender();
  dds_bench::wait_until_connected(*path.sender, *path.receiver);
  return path;
}

void search(Path& path) {
  dds_bench::SearchLimits limits;
  limits.first_step = path.next_step;
  limits.verbose = std::getenv("DDS_BENCH_VERBOSE") != nullptr;
  if (limits.verbose) {
    std::fprintf(stderr, "%s:\n", path.name);
  }
  const dds_bench::SearchResult result =
      dds_bench::find_highest_lossless_rate(*path.sender, *path.receiver, limits);
  path.next_step += static_cast<uint32_t>(result.steps);
  path.rates.push_back(result.samples_per_s);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void report(benchmark::State& state, const Path& raw, const Path& layer) {
  const double payload = static_cast<double>(state.range(0));
  const double raw_rate = median(raw.rates);
  const double layer_rate = median(layer.rates);
  state.counters["raw_samples_per_s"] = raw_rate;
  state.counters["raw_MB_per_s"] = raw_rate * payload / 1e6;
  state.counters["layer_samples_per_s"] = layer_rate;
  state.counters["layer_MB_per_s"] = layer_rate * payload / 1e6;
  state.counters["layer_cost_pct"] = raw_rate > 0 ? 100.0 * (1.0 - layer_rate / raw_rate) : 0;
  std::string rounds;
  for (size_t i = 0; i < raw.rates.size(); ++i) {
    rounds += " raw " + std::to_string(static_cast<long>(raw.rates[i])) + " / layer " +
              std::to_string(static_cast<long>(layer.rates[i])) + ";";
  }
  state.SetLabel("samples/s per round:" + rounds);
}

void BM_LayerVsRawFastDds(benchmark::State& state) {
  const auto payload = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    try {
      Path raw =
          connect("raw Fast DDS", DDS_RAW_RECEIVER, kRawDomain, "/bench_raw_throughput", [payload] {
            return std::make_unique<dds_bench::RawSender>(kRawDomain, "/bench_raw_throughput",
                                                          payload);
          });
      Path layer =
          connect("layer", DDS_LAYER_RECEIVER, kLayerDomain, "/bench_layer_throughput", [payload] {
            return std::make_unique<dds_bench::LayerSender>("/bench_layer_throughput", payload);
          });
      for (int round = 0; round < kRounds; ++round) {
        // Alternate which path goes first so that drifting load is shared.
        search(round % 2 == 0 ? raw : layer);
        search(round % 2 == 0 ? layer : raw);
      }
      report(state, raw, layer);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
  }
}
BENCHMARK(BM_LayerVsRawFastDds)->Arg(64)->Arg(4096)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // A receiver that dies must not take the benchmark down with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // The layer's side runs on its own domain; message types come from the project's prefix
  // unless the caller points elsewhere.
  ::setenv("ROS_DOMAIN_ID", std::to_string(kLayerDomain).c_str(), 1);
  ::setenv("AMENT_PREFIX_PATH", TARNWICK_ROS_AMENT_PREFIX_PATH, 0);
  rclcpp::init(1, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rclcpp::shutdown();
  return 0;
}
