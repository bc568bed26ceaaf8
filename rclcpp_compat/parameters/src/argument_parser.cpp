/*
 * Turns a ROS 2 command line into an Arguments object. parse walks args_ once: words outside
 * --ros-args blocks are copied as non-ROS arguments, and each word inside a block goes to
 * parse_ros_argument. A flag that needs a value fetches the next word through take_value, which
 * moves index_ past it. -p and -r values are split by split_rule and checked; parameter values are
 * merged into the result's table through add_parameters, and remap rules are appended to
 * remap_rules_. Malformed values throw at once, while unknown flags are gathered and thrown
 * together after the whole line has been read.
 */
#include "argument_parser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "node_name_pattern.hpp"
#include "params_file.hpp"
#include "rclcpp/exceptions.hpp"
#include "yaml_value.hpp"

namespace rclcpp_compat {
namespace {

using rclcpp::exceptions::RCLInvalidROSArgsError;
using rclcpp::exceptions::UnknownROSArgsError;

constexpr const char* kRosArgsFlag = "--ros-args";
// Ends a block only inside one; outside a block "--" is kept as an ordinary non-ROS argument,
// because parse checks !in_ros_args first.
constexpr const char* kRosArgsEnd = "--";

// Flags that are checked for their argument and otherwise have no effect in this layer.
constexpr std::array<const char*, 3> kFlagsWithValue = {"-e", "--enclave", "--log-config-file"};
// Suffixes accepted after --enable- or --disable-: "--disable-rosout-logs" passes, while
// "--enable-foo-logs" is collected as unknown.
constexpr std::array<const char*, 3> kLoggingSwitches = {"stdout-logs", "rosout-logs",
                                                         "external-lib-logs"};

struct Rule {
  std::string node_name;  // text before the first ':' of the left side, when there is one
  std::string name;
  std::string value;
};

// "[node:]name:=value"; `flag` and `rule` name the argument in errors.
Rule split_rule(const std::string& flag, const std::string& rule) {
  // The first ":=" splits the rule, so the value may itself contain ":=": "a:=b:=c" gives name "a"
  // and value "b:=c".
  const auto separator = rule.find(":=");
  if (separator == std::string::npos) {
    throw RCLInvalidROSArgsError("'" + flag + " " + rule + "': expected name:=value");
  }
  Rule parts;
  std::string left = rule.substr(0, separator);
  parts.value = rule.substr(separator + 2);
  // The first ':' of the left side ends a node prefix: "tarnwick:rate:=5" gives node "tarnwick"
  // and name "rate".
  const auto colon = left.find(':');
  if (colon != std::string::npos) {
    parts.node_name = left.substr(0, colon);
    left = left.substr(colon + 1);
    if (parts.node_name.empty()) {
      throw RCLInvalidROSArgsError("'" + flag + " " + rule + "': empty node name before ':'");
    }
  }
  if (left.empty()) {
    throw RCLInvalidROSArgsError("'" + flag + " " + rule + "': empty name before ':='");
  }
  parts.name = left;
  return parts;
}

// Takes "rostopic://" or "rosservice://" off the name part of "[node:]scheme://name:=to".
std::string strip_scheme(const std::string& rule, const std::string& scheme, bool& found) {
  const auto at = rule.find(scheme);
  found = at != std::string::npos && (at == 0 || rule[at - 1] == ':') && at < rule.find(":=");
  return found ? rule.substr(0, at) + rule.substr(at + scheme.size()) : rule;
}

// Checks characters only, not structure: "a//b" and "~/x" both pass.
bool is_name(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '/' || c == '~' ||
           c == '{' || c == '}';
  });
}

bool is_name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// "node_1" passes, while "1node" and "my-node" do not.
bool is_node_name(const std::string& text) {
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text.front())) == 0 &&
         std::all_of(text.begin(), text.end(), is_name_character);
}

// "/" or "/a/b": node-name tokens between single slashes.
bool is_absolute_namespace(const std::string& text) {
  if (text.empty() || text.front() != '/') {
    return false;
  }
  // "/" skips the loop and is accepted; "/a/b" checks "a" then "b"; "/a//b" fails on the empty
  // token; "/a/" checks only "a" and is accepted.
  for (size_t start = 1; start < text.size();) {
    const size_t end = std::min(text.find('/', start), text.size());
    if (!is_node_name(text.substr(start, end - start))) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool is_logging_switch(const std::string& arg) {
  for (const char* prefix : {"--enable-", "--disable-"}) {
    const std::string p(prefix);
    if (arg.compare(0, p.size(), p) != 0) {
      continue;
    }
    const std::string suffix = arg.substr(p.size());
    for (const char* known : kLoggingSwitches) {
      if (suffix == known) {
        return true;
      }
    }
  }
  return false;
}

void check_log_level(const std::string& value) {
  // rfind takes the level after the last ":=", so "rclcpp:=DEBUG" checks "debug"; the logger name
  // itself is not checked.
  const auto separator = value.rfind(":=");
  std::string level = separator == std::string::npos ? value : value.substr(separator + 2);
  std::transform(level.begin(), level.end(), level.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* known : {"unset", "debug", "info", "warn", "error", "fatal"}) {
    if (level == known) {
      return;
    }
  }
  throw RCLInvalidROSArgsError("'--log-level " + value +
                               "': level must be one of debug, info, warn, error, fatal, unset");
}

}  // namespace

Arguments ArgumentParser::parse() {
  bool in_ros_args = false;
  // index_ is a member so that take_value can advance it past a flag's value, and the loop's
  // increment then lands on the word after that value.
  for (index_ = 0; index_ < args_.size(); ++index_) {
    const std::string& arg = args_[index_];
    if (arg == kRosArgsFlag) {
      in_ros_args = true;  // a repeated --ros-args just continues the block
    } else if (!in_ros_args) {
      result_.non_ros_arguments_.push_back(arg);
    } else if (arg == kRosArgsEnd) {
      in_ros_args = false;
    } else {
      parse_ros_argument();
    }
  }
  // As rclcpp::init does: malformed values fail at once, unknown flags are reported together.
  if (!unknown_ros_args_.empty()) {
    throw UnknownROSArgsError(std::move(unknown_ros_args_));
  }
  return std::move(result_);
}

void ArgumentParser::parse_ros_argument() {
  const std::string& arg = args_[index_];
  if (arg == "-p" || arg == "--param") {
    add_parameter_rule(take_value(arg));
  } else if (arg == "--params-file") {
    // Sources are merged in file order, so for one node key a later entry of a name replaces an
    // earlier one.
    for (const auto& source : load_params_file(take_value(arg))) {
      result_.add_parameters(source);
    }
  } else if (arg == "-r" || arg == "--remap") {
    add_remap_rule(take_value(arg));
  } else if (arg == "--log-level") {
    check_log_level(take_value(arg));
  } else if (std::find(kFlagsWithValue.begin(), kFlagsWithValue.end(), arg) !=
             kFlagsWithValue.end()) {
    // The value is consumed and dropped, so it is not read as a flag itself.
    take_value(arg);
  } else if (!is_logging_switch(arg)) {
    // Parsing goes on after an unknown flag so that parse can report all of them in one
    // UnknownROSArgsError.
    unknown_ros_args_.push_back(arg);
  }
}

const std::string& ArgumentParser::take_value(const std::string& flag) {
  // A flag at the end of the line, or followed by "--" or "--ros-args", throws: "-p --" never
  // takes "--" as its value.
  if (index_ + 1 >= args_.size() || args_[index_ + 1] == kRosArgsEnd ||
      args_[index_ + 1] == kRosArgsFlag) {
    throw RCLInvalidROSArgsError("'" + flag + "' must be followed by an argument");
  }
  return args_[++index_];
}

void ArgumentParser::add_parameter_rule(const std::string& rule) {
  Rule parts = split_rule("-p", rule);
  auto value = parse_parameter_value(parts.value, "'-p " + rule + "'");
  // rcl keeps a value without a node prefix under the key that names every node.
  const std::string node_key = parts.node_name.empty() ? "/**" : parts.node_name;
  result_.add_parameters(
      {to_fully_qualified_node_name(node_key), {{parts.name, std::move(value)}}});
}

void ArgumentParser::add_remap_rule(const std::string& rule) {
  bool is_topic = false;
  bool is_service = false;
  const std::string plain =
      strip_scheme(strip_scheme(rule, "rostopic://", is_topic), "rosservice://", is_service);
  Rule parts = split_rule("-r", plain);
  // Scheme-prefixed rules never rename the node or the namespace; their names go on to the checks
  // below.
  const bool plain_rule = !is_topic && !is_service;
  if (plain_rule && parts.name == kNodeNameRule) {
    if (!is_node_name(parts.value)) {
      throw RCLInvalidROSArgsError(
          "'-r " + rule + "': a node name has letters, digits and underscores, not a digit first");
    }
  } else if (plain_rule && parts.name == kNamespaceRule) {
    if (!is_absolute_namespace(parts.value)) {
      throw RCLInvalidROSArgsError("'-r " + rule +
                                   "': a namespace starts with '/' and has names between slashes");
    }
  } else if (parts.name.compare(0, 2, "__") == 0) {
    throw RCLInvalidROSArgsError("'-r " + rule + "': remapping '" + parts.name +
                                 "' is not supported, only topic names, __node and __ns");
  } else if (!is_name(parts.name) || !is_name(parts.value)) {
    throw RCLInvalidROSArgsError("'-r " + rule + "': both sides must be topic names");
  }
  if (!is_service) {  // the layer has no services, so their rules have nothing to rename
    result_.remap_rules_.push_back({parts.node_name, parts.name, parts.value});
  }
}

}  // namespace rclcpp_compat
