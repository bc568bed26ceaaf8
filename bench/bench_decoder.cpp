// The CDR decoder, single thread, from a serialized message to compact JSON text, beside the
// floor: the same nlohmann::json document built by hand from the message's values and dumped.
//
//   build/release/bench/bench_decoder
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <nlohmann/json.hpp>
#include <vantrel/cdr_decoder.hpp>

#include "ros_types.hpp"

namespace {

using eprosima::fastcdr::Cdr;
using nlohmann::json;

// Default member values make every run encode the same message; put writes these three fields in
// declaration order, and to_json gives them the stamp/frame_id nesting.
struct Header {
  int32_t sec = 1700000000;
  uint32_t nanosec = 123456789;
  std::string frame_id = "base_link";
};

struct StringMessage {
  std::string data = "The quick brown fox jumps over the lazy dog, again and again.";
};

// The six blocks are fixed-size C arrays written with serializeArray, so the CDR bytes carry no
// length prefix for them; each covariance is a 3x3 matrix stored flat as 9 values.
struct Imu {
  Header header;
  double orientation[4] = {0.01, -0.02, 0.7071, 0.7071};
  double orientation_covariance[9] = {0.1, 0, 0, 0, 0.1, 0, 0, 0, 0.1};
  double angular_velocity[3] = {0.001, -0.25, 3.5};
  double angular_velocity_covariance[9] = {0.02, 0, 0, 0, 0.02, 0, 0, 0, 0.02};
  double linear_acceleration[3] = {0.12, -0.03, 9.81};
  double linear_acceleration_covariance[9] = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5};
};

// The seven floats in `angles` are written in one run and renamed by to_json, in order, as
// angle_min through range_max. The two 720-element vectors go through operator<<, so each is a
// length-prefixed sequence.
struct LaserScan {
  Header header;
  float angles[7] = {-3.14159f, 3.14159f, 0.0087f, 0.0001f, 0.1f, 0.05f, 30.0f};
  std::vector<float> ranges;
  std::vector<float> intensities;
  LaserScan() {
    for (int i = 0; i < 720; ++i) {
      ranges.push_back(0.5f + 0.013f * static_cast<float>(i));
      intensities.push_back(static_cast<float>(i % 97) * 1.5f);
    }
  }
};

// 256 rows of 256 one-byte mono8 pixels give step 256 and 65536 data bytes, which the constructor
// fills.
struct Image {
  Header header;
  uint32_t height = 256;
  uint32_t width = 256;
  std::string encoding = "mono8";
  uint8_t is_bigendian = 0;
  uint32_t step = 256;
  std::vector<uint8_t> data;
  Image() {
    for (size_t i = 0; i < 65536; ++i) {
      data.push_back(static_cast<uint8_t>((i * 31) % 251));
    }
  }
};

// --- Writing the messages with Fast CDR ---------------------------------------------------

void put(Cdr& cdr, const Header& h) { cdr << h.sec << h.nanosec << h.frame_id; }
void put(Cdr& cdr, const StringMessage& m) { cdr << m.data; }
void put(Cdr& cdr, const Imu& m) {
  put(cdr, m.header);
  cdr.serializeArray(m.orientation, 4);
  cdr.serializeArray(m.orientation_covariance, 9);
  cdr.serializeArray(m.angular_velocity, 3);
  cdr.serializeArray(m.angular_velocity_covariance, 9);
  cdr.serializeArray(m.linear_acceleration, 3);
  cdr.serializeArray(m.linear_acceleration_covariance, 9);
}
void put(Cdr& cdr, const LaserScan& m) {
  put(cdr, m.header);
  cdr.serializeArray(m.angles, 7);
  cdr << m.ranges << m.intensities;
}
void put(Cdr& cdr, const Image& m) {
  put(cdr, m.header);
  cdr << m.height << m.width << m.encoding << m.is_bigendian << m.step << m.data;
}

template <typename Message>
std::vector<uint8_t> serialize(const Message& message) {
  // A default FastBuffer grows as needed; the serializer writes the encapsulation header first and
  // then the message, little-endian.
  eprosima::fastcdr::FastBuffer buffer;
  Cdr cdr(buffer, Cdr::LITTLE_ENDIANNESS, Cdr::DDS_CDR);
  cdr.serialize_encapsulation();
  put(cdr, message);
  // The buffer can be larger than what was written, so only getSerializedDataLength() bytes are
  // copied; that count includes the encapsulation header.
  const auto* data = reinterpret_cast<const uint8_t*>(buffer.getBuffer());
  return std::vector<uint8_t>(data, data + cdr.getSerializedDataLength());
}

// --- The same documents by hand ------------------------------------------------------------

json doubles(const double* values, size_t n) {
  json array = json::array();
  // Reserving through the underlying array_t avoids regrowth while the n elements are appended.
  array.get_ref<json::array_t&>().reserve(n);
  for (size_t i = 0; i < n; ++i) {
    array.get_ref<json::array_t&>().emplace_back(values[i]);
  }
  return array;
}

json xyz(const double* v) { return {{"x", v[0]}, {"y", v[1]}, {"z", v[2]}}; }

json to_json(const Header& h) {
  // BM_Decoder compares dumped text, so the integer kinds chosen here must print as the decoder's
  // output does: sec stays signed through int64_t, and nanosec is widened without a sign.
  return {{"stamp", {{"sec", static_cast<int64_t>(h.sec)}, {"nanosec", uint64_t{h.nanosec}}}},
          {"frame_id", h.frame_id}};
}
json to_json(const StringMessage& m) { return {{"data", m.data}}; }
json to_json(const Imu& m) {
  json doc = json::object();
  doc["header"] = to_json(m.header);
  const double* q = m.orientation;
  doc["orientation"] = {{"x", q[0]}, {"y", q[1]}, {"z", q[2]}, {"w", q[3]}};
  doc["orientation_covariance"] = doubles(m.orientation_covariance, 9);
  doc["angular_velocity"] = xyz(m.angular_velocity);
  doc["angular_velocity_covariance"] = doubles(m.angular_velocity_covariance, 9);
  doc["linear_acceleration"] = xyz(m.linear_acceleration);
  doc["linear_acceleration_covariance"] = doubles(m.linear_acceleration_covariance, 9);
  return doc;
}
json floats(const std::vector<float>& values) {
  json array = json::array();
  auto& elements = array.get_ref<json::array_t&>();
  elements.reserve(values.size());
  for (float v : values) {
    // Each float is widened to double before storage, so dump prints the double nearest the
    // float's value rather than a shorter float rendering.
    elements.emplace_back(static_cast<double>(v));
  }
  return array;
}
json to_json(const LaserScan& m) {
  json doc = json::object();
  doc["header"] = to_json(m.header);
  // The order of these names must match the order of `angles`; a swap would pass the equality
  // check only if the swapped values were equal.
  const char* names[] = {"angle_min", "angle_max", "angle_increment", "time_increment",
                         "scan_time", "range_min", "range_max"};
  for (int i = 0; i < 7; ++i) {
    doc[names[i]] = static_cast<double>(m.angles[i]);
  }
  doc["ranges"] = floats(m.ranges);
  doc["intensities"] = floats(m.intensities);
  return doc;
}
json to_json(const Image& m) {
  json doc = json::object();
  doc["header"] = to_json(m.header);
  doc["height"] = uint64_t{m.height};
  doc["width"] = uint64_t{m.width};
  doc["encoding"] = m.encoding;
  doc["is_bigendian"] = uint64_t{m.is_bigendian};
  doc["step"] = uint64_t{m.step};
  json data = json::array();
  auto& elements = data.get_ref<json::array_t&>();
  elements.reserve(m.data.size());
  // Every pixel becomes its own JSON number, so a 65536-byte image produces a 65536-element array
  // instead of a string.
  for (uint8_t byte : m.data) {
    elements.emplace_back(uint64_t{byte});
  }
  doc["data"] = std::move(data);
  return doc;
}

// --- Benchmarks ------------------------------------------------------------------------------

template <typename Message>
void BM_Decoder(benchmark::State& state, const char* type) {
  const Message message;
  const std::vector<uint8_t> bytes = serialize(message);
  // The field table is looked up once, before timing, so only decoding and dumping are measured.
  const auto fields = vantrel_test::field_table_of(type);
  // Timing runs only if the decoder's text equals the hand-built text byte for byte; otherwise the
  // benchmark is skipped, so the two timings always compare the same output.
  if (vantrel::decode_serialized_message(bytes.data(), bytes.size(), fields).dump() !=
      to_json(message).dump()) {
    state.SkipWithError("the decoder and the hand-built document differ");
    return;
  }
  for (auto _ : state) {
    std::string text =
        vantrel::decode_serialized_message(bytes.data(), bytes.size(), fields).dump();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  // Bytes processed counts the serialized input, encapsulation included, not the JSON produced.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

template <typename Message>
void BM_HandBuilt(benchmark::State& state) {
  const Message message;
  // The serialized size is computed only so that the hand-built figure reports bytes per second on
  // the same basis as BM_Decoder.
  const size_t size = serialize(message).size();
  for (auto _ : state) {
    std::string text = to_json(message).dump();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

template <typename Message>
void register_pair(const std::string& name, const char* type) {
  // The type name is forwarded as an extra argument to BM_Decoder; the hand-built benchmark needs
  // none.
  benchmark::RegisterBenchmark(("BM_Decoder/" + name).c_str(), BM_Decoder<Message>, type);
  benchmark::RegisterBenchmark(("BM_HandBuilt/" + name).c_str(), BM_HandBuilt<Message>);
}

}  // namespace

int main(int argc, char** argv) {
  // The message packages of this build, unless the caller has sourced a prefix.
  setenv("AMENT_PREFIX_PATH", TARNWICK_ROS_AMENT_PREFIX_PATH, 0);
  // field_table_of resolves these type names only when each decoder benchmark runs, which happens
  // after the setenv above.
  register_pair<StringMessage>("String", "std_msgs/msg/String");
  register_pair<Imu>("Imu", "sensor_msgs/msg/Imu");
  register_pair<LaserScan>("LaserScan", "sensor_msgs/msg/LaserScan");
  register_pair<Image>("Image", "sensor_msgs/msg/Image");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
