// What the scenarios share: numbered messages and the time on the agent's clock.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace acceptance {

/// The token tarnwick_pub replaces by each message's number (--sequence-token).
inline const std::string kSequenceToken = "SEQ";

/// `text` with every kSequenceToken replaced by `number`, as the publisher does it.
inline std::string numbered(std::string text, long long number) {
  const std::string value = std::to_string(number);
  for (size_t at = text.find(kSequenceToken); at != std::string::npos;
       at = text.find(kSequenceToken, at + value.size())) {
    text.replace(at, kSequenceToken.size(), value);
  }
  return text;
}

/// JSON equality (1 equals 1.0) with both documents in the failure message. GoogleTest would
/// print a JSON value through its conversion to a string view, which throws for other kinds.
inline ::testing::AssertionResult same_json(const nlohmann::json& actual,
                                            const nlohmann::json& expected) {
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual.dump() << "\n  expected " << expected.dump();
}

/// Seconds since the Unix epoch, as the agent stamps its records.
inline double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// Publisher options for `count` numbered messages at `rate_hz`, sent once the agent matched.
inline std::vector<std::string> numbered_messages(int count, double rate_hz,
                                                  const std::string& topic, const std::string& type,
                                                  const std::string& json) {
  std::vector<std::string> args = {"--rate", std::to_string(rate_hz), "--wait-matched",
                                   "1",      "--sequence-token",      kSequenceToken};
  if (count > 0) {
    args.insert(args.end(), {"--count", std::to_string(count)});
  }
  args.insert(args.end(), {topic, type, json});
  return args;
}

}  // namespace acceptance
