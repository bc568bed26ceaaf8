// Highest loss-free paced rate from this process to a receiver child process, through the client
// layer and straight through Fast DDS with the same bytes, transports and QoS (reliable,
// keep-last 1000). Prints the layer's cost beside Google Benchmark's table.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <test_support/child_process.hpp>

#include "rate_search.hpp"
#include "raw_sender.hpp"

namespace {

using dds_bench::SearchResult;

struct Figures {
  double raw = 0;
  double layer = 0;
};
/// Samples/s per payload size, filled by the benchmarks and summarised by main.
std::map<int64_t, Figures> g_figures;

/// Starts a receiver program and waits for its "ready".
std::unique_ptr<test_support::ChildProcess> start_receiver(const std::string& program,
                                                           uint32_t domain,
                                                           const std::string& topic) {
  auto child = std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{program, std::to_string(domain), topic},
      std::vector<std::string>{"ROS_DOMAIN_ID=" + std::to_string(domain)}, true);
  std::string line;
  if (!child->read_line(line, std::chrono::seconds(30)) || line != "ready") {
    throw std::runtime_error(program + " did not start");
  }
  return child;
}

void report(benchmark::State& state, const SearchResult& result) {
  const double payload = static_cast<double>(state.range(0));
  state.counters["samples_per_s"] = result.samples_per_s;
  state.counters["MB_per_s"] = result.samples_per_s * payload / 1e6;
  state.counters["rate_steps"] = result.steps;
}

template <typename Sender>
SearchResult measure(benchmark::State& state, const std::string& receiver_program, uint32_t domain,
                     const std::string& topic) {
  auto receiver = start_receiver(receiver_program, domain, topic);
  Sender sender(domain, topic, static_cast<size_t>(state.range(0)));
  dds_bench::wait_until_connected(sender, *receiver);
  const SearchResult result =
      dds_bench::find_highest_lossless_rate(sender, *receiver, dds_bench::SearchLimits{});
  receiver->write_line("quit");
  return result;
}

void BM_RawFastDdsThroughput(benchmark::State& state) {
  for (auto _ : state) {
    try {
      const SearchResult result =
          measure<dds_bench::RawSender>(state, DDS_RAW_RECEIVER, 160, "/bench_raw_throughput");
      report(state, result);
      g_figures[state.range(0)].raw = result.samples_per_s;
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
  }
}
BENCHMARK(BM_RawFastDdsThroughput)->Arg(64)->Arg(4096)->Iterations(1)->Unit(benchmark::kSecond);

void print_layer_cost() {
  for (const auto& [payload, figures] : g_figures) {
    if (figures.raw > 0 && figures.layer > 0) {
      std::printf(
          "payload %lld B: raw Fast DDS %.0f samples/s, layer %.0f samples/s, layer cost %.1f%%\n",
          static_cast<long long>(payload), figures.raw, figures.layer,
          100.0 * (1.0 - figures.layer / figures.raw));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A receiver that dies must not take the benchmark down with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_layer_cost();
  return 0;
}
