// How fast a batch of records becomes the request body the posting actions send.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tarnwick/batch_document.hpp"
#include "tarnwick/message_cache.hpp"

namespace {

constexpr size_t kBatchSize = 10000;

// About 300 bytes of JSON, shaped like a decoded geometry_msgs/msg/PoseStamped.
std::string pose_text(size_t index) {
  const nlohmann::json pose = {
      {"header",
       {{"stamp", {{"sec", 1765838400 + index}, {"nanosec", 123456789}}},
        {"frame_id", "base_link"}}},
      {"pose",
       {{"position", {{"x", 1.25 * static_cast<double>(index)}, {"y", -3.5}, {"z", 0.125}}},
        {"orientation", {{"x", 0.0}, {"y", 0.0}, {"z", 0.70710678118}, {"w", 0.70710678118}}}}}};
  return pose.dump();
}

std::vector<tarnwick::MessageCache> make_batch(bool carried) {
  std::vector<tarnwick::MessageCache> batch;
  batch.reserve(kBatchSize);
  for (size_t i = 0; i < kBatchSize; ++i) {
    const std::string text = pose_text(i);
    batch.push_back({static_cast<int64_t>(i), "/robot/pose",
                     carried ? nlohmann::json{{"data", text}}.dump() : text,
                     "geometry_msgs/msg/PoseStamped",
                     1765838400.0 + 0.01 * static_cast<double>(i)});
  }
  return batch;
}

void run(benchmark::State& state, bool carried, const tarnwick::MessageExtractor& extract) {
  const auto batch = make_batch(carried);
  size_t body_bytes = 0;
  for (auto _ : state) {
    const std::string body = tarnwick::build_batch_document(batch, extract).dump();
    body_bytes = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body_bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
  state.counters["body_bytes"] = static_cast<double>(body_bytes);
}

// CommonAction and ExampleAction: each record's text is the message.
void BM_CommonBatchBody(benchmark::State& state) {
  run(state, false, tarnwick::parse_message_or_empty);
}

// KestinAction: each record's text carries the message in a "data" string.
void BM_KestinBatchBody(benchmark::State& state) {
  run(state, true, tarnwick::parse_data_member_or_empty);
}

BENCHMARK(BM_CommonBatchBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestinBatchBody)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
