#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick_tools {

/// What `tarnwick_rule_engine` was asked to do.
struct RuleEngineOptions {
  bool help = false;
  int port = 22524;  ///< 0: any free port (printed at start)
  std::vector<std::string> topics;
  std::optional<std::string> topics_file;
  std::optional<std::string> out_file;
  double fail500_for_s = 0;
  double hang_for_s = 0;
};

/// Parses the arguments after the program name. Throws std::invalid_argument.
RuleEngineOptions parse_rule_engine_options(const std::vector<std::string>& args);

std::string rule_engine_usage();

}  // namespace tarnwick_tools
