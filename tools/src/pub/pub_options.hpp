#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick_tools {

/// A command line the publisher cannot run; the text says what is wrong.
class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// What `tarnwick_pub` was asked to do.
struct PubOptions {
  bool help = false;
  bool list = false;
  double discovery_wait_s = 2.0;  ///< --list: how long to watch the graph before printing
  std::string topic;
  std::string type;
  std::string json = "{}";
  std::optional<std::string> raw_hex;
  /// Replaced in `json` by each message's number (1, 2, ...) before that message is encoded.
  std::optional<std::string> sequence_token;
  double rate_hz = 1.0;
  long count = 0;  ///< 0: until interrupted
  bool reliable = true;
  bool transient_local = false;
  size_t depth = 10;
  size_t wait_matched = 0;
  double linger_s = 1.0;
  bool big_endian = false;
  bool verbose = false;
};

/// Parses the arguments after the program name (ROS arguments already removed). Throws
/// UsageError.
PubOptions parse_pub_options(const std::vector<std::string>& args);

std::string pub_usage();

}  // namespace tarnwick_tools
