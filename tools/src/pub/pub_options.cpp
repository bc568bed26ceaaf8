/*
 * Turns the publisher's argument list into a PubOptions and throws UsageError for anything it
 * cannot run. parse_pub_options looks each argument up first in a table of flags, then in a table
 * of options that take the next argument as their value. Handlers write straight into the options
 * being built, so a later repeat of an option overrides an earlier one. Anything else becomes a
 * positional argument. After the scan, --help and --list return early, and the remaining checks
 * settle --once, --raw-hex and the TOPIC TYPE [JSON] count.
 */
#include "pub/pub_options.hpp"

#include <functional>
#include <map>

#include "command_line_number.hpp"

namespace tarnwick_tools {

namespace {

// Accepts text only when std::stol consumes all of it and the value is at least minimum. A
// trailing suffix ("5x" uses 1 of 2 characters), an out-of-range number or a non-number all fall
// through to the same UsageError.
long parse_count(const std::string& option, const std::string& text, long minimum) {
  try {
    size_t used = 0;
    const long value = std::stol(text, &used);
    if (used == text.size() && value >= minimum) {
      return value;
    }
  } catch (const std::exception&) {
  }
  throw UsageError(option + " needs an integer of at least " + std::to_string(minimum) + ", got '" +
                   text + "'");
}

}  // namespace

PubOptions parse_pub_options(const std::vector<std::string>& args) {
  PubOptions options;
  bool once = false;
  bool rate_given = false;
  std::vector<std::string> positional;
  // Options with a value: the handler gets the option's name and its value.
  const std::map<std::string, std::function<void(const std::string&, const std::string&)>>
      with_value = {
          {"--rate",
           [&](const std::string& o, const std::string& v) {
             // The rate is checked twice: first by non_negative_number, then by the test just
             // below, which also refuses 0.
             options.rate_hz = non_negative_number(o, v);
             // Set even when the value equals the default 1, so --once can still refuse an
             // explicit --rate 1.
             rate_given = true;
             if (options.rate_hz <= 0) {
               throw UsageError("--rate must be above 0");
             }
           }},
          {"--count", [&](const std::string& o,
                          const std::string& v) { options.count = parse_count(o, v, 1); }},
          {"--depth",
           [&](const std::string& o, const std::string& v) {
             // parse_count's minimum of 1 keeps the cast to size_t from wrapping a negative depth.
             options.depth = static_cast<size_t>(parse_count(o, v, 1));
           }},
          {"--wait-matched",
           [&](const std::string& o, const std::string& v) {
             // Unlike --depth and --count, 0 is accepted here, and it is also the default.
             options.wait_matched = static_cast<size_t>(parse_count(o, v, 0));
           }},
          {"--linger", [&](const std::string& o,
                           const std::string& v) { options.linger_s = non_negative_number(o, v); }},
          {"--discovery-wait",
           [&](const std::string& o, const std::string& v) {
             options.discovery_wait_s = non_negative_number(o, v);
           }},
          {"--raw-hex", [&](const std::string&, const std::string& v) { options.raw_hex = v; }},
          {"--sequence-token",
           [&](const std::string& o, const std::string& v) {
             if (v.empty()) {
               throw UsageError(o + " needs a non-empty token");
             }
             options.sequence_token = v;
           }},
      };
  // Flags take no value. Paired flags such as --reliable and --best-effort write the same field,
  // so the last one on the line wins.
  const std::map<std::string, std::function<void()>> flags = {
      {"--help", [&] { options.help = true; }},
      {"-h", [&] { options.help = true; }},
      {"--list", [&] { options.list = true; }},
      {"--once", [&] { once = true; }},
      {"--reliable", [&] { options.reliable = true; }},
      {"--best-effort", [&] { options.reliable = false; }},
      {"--transient-local", [&] { options.transient_local = true; }},
      {"--volatile", [&] { options.transient_local = false; }},
      {"--big-endian", [&] { options.big_endian = true; }},
      {"--verbose", [&] { options.verbose = true; }},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const auto flag = flags.find(arg); flag != flags.end()) {
      flag->second();
    } else if (const auto option = with_value.find(arg); option != with_value.end()) {
      // An option in last place has no value to take; the test comes before args[++i], so the
      // index never runs past the end.
      if (i + 1 == args.size()) {
        throw UsageError(arg + " needs a value");
      }
      // The pre-increment consumes the value, so the loop skips it. A value that starts with '-'
      // is still taken as the value rather than as an option.
      option->second(arg, args[++i]);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      throw UsageError("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  // --help wins over every other check, even a missing TOPIC.
  if (options.help) {
    return options;
  }
  if (options.list) {
    if (!positional.empty()) {
      throw UsageError("--list takes no TOPIC, TYPE or JSON");
    }
    return options;
  }
  // --count 1 is allowed with --once because it asks for the same thing; only counts above 1, or
  // any --rate, conflict.
  if (once && (rate_given || options.count > 1)) {
    throw UsageError("--once publishes one message; it excludes --rate and --count");
  }
  if (once) {
    options.count = 1;
  }
  if (options.raw_hex && options.sequence_token) {
    throw UsageError("--sequence-token numbers JSON messages; it excludes --raw-hex");
  }
  // With --raw-hex the bytes come from the option, so no JSON positional is allowed: exactly 2
  // positionals are wanted, otherwise 2 or 3.
  const size_t wanted = options.raw_hex ? 2 : 3;
  if (positional.size() < 2 || positional.size() > wanted) {
    throw UsageError(options.raw_hex ? "expected TOPIC TYPE with --raw-hex"
                                     : "expected TOPIC TYPE [JSON]");
  }
  options.topic = positional[0];
  options.type = positional[1];
  // Without a third positional, json keeps its default value.
  if (positional.size() == 3) {
    options.json = positional[2];
  }
  return options;
}

std::string pub_usage() {
  return R"(usage: tarnwick_pub [options] TOPIC TYPE [JSON]
       tarnwick_pub [options] --raw-hex HEX TOPIC TYPE
       tarnwick_pub --list [--discovery-wait S]

Publishes JSON (default {}) as TYPE ("pkg/msg/Type") on TOPIC; missing fields take the type's
defaults. Exit status 2 for a bad command line, an unknown type or JSON that does not fit it.

  --once               publish one message, then stay --linger seconds and exit
  --rate HZ            messages per second (default 1)
  --count N            stop after N messages (default: until interrupted)
  --reliable | --best-effort         reliability (default reliable)
  --transient-local | --volatile     durability (default volatile)
  --depth N            keep-last history depth (default 10)
  --wait-matched N     publish once N subscriptions are matched, 0.5 s later (default 0)
  --linger S           seconds to stay after the last message (default 1)
  --raw-hex HEX        publish these bytes unchanged (encapsulation header included)
  --sequence-token T   replace each T in JSON by the message's number (1, 2, ...)
  --big-endian         encode big-endian CDR (default little-endian)
  --verbose            print a line per published message
  --list               print the graph's topics and types, like `ros2 topic list -t`
  --discovery-wait S   --list: seconds to watch the graph first (default 2)

ROS_DOMAIN_ID selects the domain; ROS arguments (--ros-args ...) are accepted.
)";
}

}  // namespace tarnwick_tools
