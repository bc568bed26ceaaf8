/*
 * Writes through a RawParticipant on the topic "rt" plus the ROS topic. One sample is filled with
 * the payload once and restamped in place before each write. The writer's result is passed
 * through, so a refused write surfaces as a publish failure.
 */
#pragma once

#include <cstdint>
#include <string>

#include "rate_search.hpp"
#include "raw_fastdds.hpp"
#include "throughput_payload.hpp"

namespace dds_bench {

/// Publishes the benchmark payload straight through Fast DDS.
class RawSender : public StampedSender {
 public:
  RawSender(uint32_t domain, const std::string& ros_topic, size_t payload_size)
      : participant_(domain, "rt" + ros_topic, kDdsType, 8192) {
    participant_.create_writer(RawQos{});
    sample_.bytes = make_payload(payload_size);
  }

  bool publish(uint32_t step, uint32_t sequence) override {
    stamp(sample_.bytes.data(), step, sequence);
    return participant_.write(sample_);
  }

 private:
  RawParticipant participant_;
  RawBytes sample_;
};

}  // namespace dds_bench
