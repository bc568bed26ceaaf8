// libFuzzer target of the CDR decoder: the first input byte picks a message type, the rest is
// the serialized message (encapsulation header and payload). Decoding may fail with the
// decoder's errors, and the text may fail on invalid UTF-8; anything else (a crash, a read out
// of bounds, a leak, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <vantrel/cdr_decoder.hpp>

#include "fuzz_types.hpp"
#include "ros_types.hpp"

namespace {

std::vector<std::vector<tarnwick::MessageField>>& tables() {
  static std::vector<std::vector<tarnwick::MessageField>> all;
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  for (const char* type : vantrel_fuzz::kTypes) {
    tables().push_back(vantrel_test::field_table_of(type));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const auto& fields = tables()[data[0] % tables().size()];
  // A copy of exactly the message's size, so that any read past its end is seen.
  const std::vector<uint8_t> message(data + 1, data + size);
  try {
    const std::string text =
        vantrel::decode_serialized_message(message.data(), message.size(), fields).dump();
    (void)text;
  } catch (const std::runtime_error&) {
  } catch (const nlohmann::json::type_error&) {
  }
  return 0;
}
