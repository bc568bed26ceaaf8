/*
 * Reads the rule engine's command line into RuleEngineOptions and throws std::invalid_argument
 * with a message for anything it cannot use. Apart from --help and -h, every argument is taken as
 * an option whose value is the next argument. --topic may repeat and accumulates; the other
 * options keep their last value.
 */
#include "rule_engine/rule_engine_options.hpp"

#include <stdexcept>

#include "command_line_number.hpp"

namespace tarnwick_tools {

namespace {

// The whole text must be an integer from 0 to 65535, so "80a" and "70000" both fail. 0 is kept,
// since it asks for any free port.
int port_of(const std::string& text) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size() && value >= 0 && value <= 65535) {
      return value;
    }
  } catch (const std::exception&) {
  }
  throw std::invalid_argument("--port needs a port number from 0 to 65535, got '" + text + "'");
}

}  // namespace

RuleEngineOptions parse_rule_engine_options(const std::vector<std::string>& args) {
  RuleEngineOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    // A final argument without a value is reported as a missing value when it starts with --, and
    // otherwise as a stray argument.
    if (i + 1 == args.size()) {
      throw std::invalid_argument(arg.rfind("--", 0) == 0 ? arg + " needs a value"
                                                          : "unexpected argument " + arg);
    }
    // The value is consumed before the option is recognised, so an unknown option also swallows
    // the argument that follows it.
    const std::string& value = args[++i];
    if (arg == "--port") {
      options.port = port_of(value);
    } else if (arg == "--topic") {
      options.topics.push_back(value);
    } else if (arg == "--topics-file") {
      options.topics_file = value;
    } else if (arg == "--out") {
      options.out_file = value;
    } else if (arg == "--fail500-for") {
      options.fail500_for_s = non_negative_number(arg, value);
    } else if (arg == "--hang-for") {
      options.hang_for_s = non_negative_number(arg, value);
    } else {
      throw std::invalid_argument("unknown option " + arg);
    }
  }
  // A value of 0 leaves the fault off, so only two positive durations conflict.
  if (options.fail500_for_s > 0 && options.hang_for_s > 0) {
    throw std::invalid_argument("--fail500-for and --hang-for exclude each other");
  }
  return options;
}

std::string rule_engine_usage() {
  return R"(usage: tarnwick_rule_engine [--port P] [--topic T]... [--topics-file F] [--out FILE]
                            [--fail500-for S | --hang-for S]

A rule engine for demos and tests on 127.0.0.1:P (default 22524; 0 picks a free port):
  GET  /ruleEngine/activeTopics  {"topics":[...]} from --topic and the file (read per request)
  POST /ruleEngine/messages      checks the batch document, appends it to FILE (JSON Lines)
  POST /control                  {"mode":"ok"|"fail500"|"hang"|"invalid_topics_json",
                                  "seconds":N (optional), "endpoints":"all"|"topics"|"messages"}
  GET  /control/status           {"batches":..,"records":{topic:n},"violations":..,...}
--fail500-for S / --hang-for S start with that fault for S seconds. SIGINT/SIGTERM end it with
a summary.
)";
}

}  // namespace tarnwick_tools
