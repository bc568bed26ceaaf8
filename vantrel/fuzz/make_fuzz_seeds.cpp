// Writes the fuzz target's seed corpus into the directory given: valid messages of the types
// that have a writer, in both byte orders, each prefixed with its type's index.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "cdr_samples.hpp"
#include "fuzz_types.hpp"

namespace {

using vantrel_test::Cdr;

// Pairs a name from kTypes with a function that writes a valid message of that type, variant k,
// into a Cdr stream.
struct Writer {
  const char* type;
  std::function<void(Cdr&, int)> put;
};

// Some types reuse another writer: Defaults uses the BasicTypes writer, and Empty and Constants
// use a placeholder. Types in kTypes without an entry here get no seeds.
const Writer kWriters[] = {
    {"test_msgs/msg/BasicTypes", [](Cdr& c, int k) { vantrel_test::put_basic_types(c, k); }},
    {"test_msgs/msg/Defaults", [](Cdr& c, int k) { vantrel_test::put_basic_types(c, k); }},
    {"test_msgs/msg/Arrays", [](Cdr& c, int k) { vantrel_test::put_arrays(c, k); }},
    {"test_msgs/msg/UnboundedSequences",
     [](Cdr& c, int k) { vantrel_test::put_unbounded_sequences(c, k); }},
    {"test_msgs/msg/BoundedSequences",
     [](Cdr& c, int k) { vantrel_test::put_bounded_sequences(c, k); }},
    {"test_msgs/msg/Nested", [](Cdr& c, int k) { vantrel_test::put_nested(c, k); }},
    {"test_msgs/msg/MultiNested", [](Cdr& c, int k) { vantrel_test::put_multi_nested(c, k); }},
    {"test_msgs/msg/Strings", [](Cdr& c, int k) { vantrel_test::put_strings(c, k); }},
    {"test_msgs/msg/Empty", [](Cdr& c, int k) { vantrel_test::put_placeholder(c, k); }},
    {"test_msgs/msg/Constants", [](Cdr& c, int k) { vantrel_test::put_placeholder(c, k); }},
    {"sensor_msgs/msg/Imu", [](Cdr& c, int k) { vantrel_test::put_imu(c, k); }},
    {"sensor_msgs/msg/LaserScan", [](Cdr& c, int k) { vantrel_test::put_laser_scan(c, k, 8); }},
    {"sensor_msgs/msg/Image", [](Cdr& c, int k) { vantrel_test::put_image(c, k, 16); }},
    {"std_msgs/msg/String",
     [](Cdr& c, int k) { vantrel_test::put_string_message(c, vantrel_test::string_at(k)); }},
};

// A linear search by string comparison; returns -1 when the name is absent.
int index_of(const char* type) {
  for (unsigned i = 0; i < vantrel_fuzz::kTypeCount; ++i) {
    if (std::strcmp(vantrel_fuzz::kTypes[i], type) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

// Each writer yields 3 variants in 2 byte orders, so 6 seeds; the 14 writers give 84 files, named
// seed_0 to seed_83 in writer order.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 1;
  }
  int written = 0;
  for (const Writer& writer : kWriters) {
    const int index = index_of(writer.type);
    // A writer whose type is not in kTypes ends the program with status 1, and the seeds already
    // written stay on disk.
    if (index < 0) {
      std::fprintf(stderr, "make_fuzz_seeds: %s is not a fuzzed type\n", writer.type);
      return 1;
    }
    for (int k = 0; k < 3; ++k) {
      for (const bool little_endian : {true, false}) {
        vantrel_test::CdrMessage message(little_endian);
        writer.put(message.cdr(), k);
        const auto bytes = message.bytes();
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(written++);
        std::ofstream file(path, std::ios::binary);
        // The first byte is the type index, which is below the list's length, so the fuzz target's
        // modulo maps it back to the same type.
        file.put(static_cast<char>(index));
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
      }
    }
  }
  // Prints the number of seeds written, 84 with the writers above.
  std::printf("%d seeds\n", written);
  return 0;
}
