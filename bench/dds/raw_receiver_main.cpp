// The receiving side of the raw Fast DDS throughput benchmark, run as a child process.
// Usage: dds_raw_receiver DOMAIN TOPIC
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "raw_fastdds.hpp"
#include "step_counts.hpp"
#include "throughput_payload.hpp"

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: %s DOMAIN /TOPIC\n", argv[0]);
    return 2;
  }
  try {
    dds_bench::StepCounts counts;
    // Adding "rt" is the same topic mapping RawSender uses, so both sides name the same DDS topic.
    // 8192 is the type's maximum serialized size.
    dds_bench::RawParticipant participant(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)),
                                          std::string("rt") + argv[2], dds_bench::kDdsType, 8192);
    // Runs on the reader's taker thread; StepCounts is atomic, so the command loop can read the
    // counts at the same time.
    participant.create_reader(dds_bench::RawQos{}, [&counts](const dds_bench::RawBytes& sample) {
      counts.add(dds_bench::step_of(sample.bytes.data(), sample.bytes.size()));
    });
    // Blocks until "quit" or end of input. The participant's destructor then stops the taker
    // thread and deletes the Fast DDS entities before exit.
    dds_bench::serve_commands(counts, std::cin, std::cout);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dds_raw_receiver: %s\n", error.what());
    return 1;
  }
}
