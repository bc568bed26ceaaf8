/*
 * Checks a POST body against the batch document and collects every problem as a text violation
 * rather than stopping at the first one. validate_batch parses the body once into a DOM. It then
 * runs a second SAX pass over the same text with KeyOrderChecker to catch keys that are out of
 * order or repeated, which the parsed object can no longer show. check_shape walks the DOM for the
 * required members and types, and check_compact compares the body with the DOM's own
 * serialisation. All checks append to the shared BatchCheck, so its violations follow the order in
 * which the checks ran.
 */
#include "rule_engine/batch_validator.hpp"

#include <set>

namespace tarnwick_tools {

namespace {

using json = nlohmann::json;

/// A SAX pass that sees the keys in document order (a parsed object no longer shows it).
class KeyOrderChecker : public json::json_sax_t {
 public:
  // Holds a reference, so the list must outlive the checker; validate_batch passes its own
  // BatchCheck's list.
  explicit KeyOrderChecker(std::vector<std::string>& violations) : violations_(violations) {}

  // Every scalar is routed through value() so that an array element advances the array's index
  // even when nothing about the element is checked.
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    // A key that is not strictly greater than the previous key in the same object is reported, so
    // a repeat counts too: "b" after "b" fails, as does "a" after "b".
    if (frame.has_key && !(frame.last_key < key)) {
      violations_.push_back("keys not in ascending order in " + path() + ": \"" + key +
                            "\" after \"" + frame.last_key + "\"");
    }
    frame.last_key = key;
    frame.has_key = true;
    // segment names the value about to be read, so path() can locate a container that opens next.
    frame.segment = key;
    return true;
  }
  // Returning false ends the SAX pass. validate_batch runs this pass only on a body that
  // json::parse has already accepted.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // One frame exists per open container; open() pushes it and close() pops it.
  struct Frame {
    bool is_object = false;
    bool has_key = false;
    std::string last_key;
    size_t next_index = 0;
    std::string segment;  ///< key or index of the value being read
  };

  bool value() {
    // Inside an array, each element, whether container or scalar, gets the next index as its
    // segment. Inside an object, key() has already set the segment.
    if (!frames_.empty() && !frames_.back().is_object) {
      frames_.back().segment = std::to_string(frames_.back().next_index++);
    }
    return true;
  }
  bool open(bool is_object) {
    // The new container is itself a value of its parent, so the parent's segment is updated before
    // the new frame is pushed.
    value();
    frames_.push_back(Frame{});
    frames_.back().is_object = is_object;
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }
  /// JSON pointer of the innermost open container.
  std::string path() const {
    std::string pointer;
    // The innermost frame's segment names its current child, not the container itself, so it is
    // left out. In {"a":{"c":1,"b":2}} the outer segment is "a" and the report reads /a.
    for (size_t i = 0; i + 1 < frames_.size(); ++i) {
      pointer += "/" + frames_[i].segment;
    }
    return pointer.empty() ? "the top-level object" : pointer;
  }

  std::vector<std::string>& violations_;
  std::vector<Frame> frames_;
};

void check_entry(const json& entry, size_t index, BatchCheck& check) {
  const std::string where = "entry " + std::to_string(index);
  // For a non-object, entry.end() only serves as the not-found marker for the test below.
  const auto topic = entry.is_object() ? entry.find("topic") : entry.end();
  // The topic is recorded before any other check, so topics gets one item per entry, even for
  // malformed entries.
  check.topics.push_back(entry.is_object() && topic != entry.end() && topic->is_string()
                             ? topic->get<std::string>()
                             : std::string("?"));
  if (!entry.is_object()) {
    check.violations.push_back(where + " is a " + entry.type_name() + ", not an object");
    return;
  }
  static const std::set<std::string> kMembers = {"msg", "msgType", "topic", "ts"};
  for (const auto& member : kMembers) {
    if (!entry.contains(member)) {
      check.violations.push_back(where + " lacks \"" + member + "\"");
    }
  }
  // Members outside the four fixed ones are reported apart from missing ones, so one misspelt key
  // gives two violations.
  for (const auto& item : entry.items()) {
    if (kMembers.count(item.key()) == 0) {
      check.violations.push_back(where + " has an unexpected member \"" + item.key() + "\"");
    }
  }
  for (const char* member : {"msgType", "topic"}) {
    if (entry.contains(member) && !entry[member].is_string()) {
      check.violations.push_back(where + ": \"" + member + "\" is a " + entry[member].type_name() +
                                 ", not a string");
    }
  }
  // Only floating-point JSON counts: 12.0 passes, while 12 parses as an integer and is reported.
  if (entry.contains("ts") && !entry["ts"].is_number_float()) {
    check.violations.push_back(where + ": \"ts\" is " + entry["ts"].dump() +
                               ", not a floating-point number");
  }
}

void check_shape(const json& document, BatchCheck& check) {
  if (!document.is_object()) {
    check.violations.push_back(std::string("the body is a ") + document.type_name() +
                               ", not an object");
    return;
  }
  // Extra top-level members are reported, and the check still goes on to "messages".
  for (const auto& item : document.items()) {
    if (item.key() != "messages") {
      check.violations.push_back("the top-level object has an unexpected member \"" + item.key() +
                                 "\"");
    }
  }
  const auto messages = document.find("messages");
  if (messages == document.end()) {
    check.violations.push_back("the top-level object lacks \"messages\"");
    return;
  }
  if (!messages->is_array()) {
    check.violations.push_back(std::string("\"messages\" is a ") + messages->type_name() +
                               ", not an array");
    return;
  }
  for (size_t i = 0; i < messages->size(); ++i) {
    check_entry((*messages)[i], i, check);
  }
}

void check_compact(const std::string& body, const json& document, BatchCheck& check) {
  std::string compact;
  try {
    // With its default strict handler, dump() throws type_error for a string that is not valid
    // UTF-8.
    compact = document.dump();
  } catch (const json::type_error& error) {
    check.violations.push_back(std::string("the body cannot be serialised: ") + error.what());
    return;
  }
  if (compact == body) {
    return;
  }
  // Measures the common prefix; when one string is a prefix of the other, at stops at the shorter
  // length.
  size_t at = 0;
  while (at < body.size() && at < compact.size() && body[at] == compact[at]) {
    ++at;
  }
  // Up to 12 bytes from each side are quoted. The replace handler keeps a cut through a multi-byte
  // character from throwing while the excerpt is dumped.
  check.violations.push_back(
      "the body is not in compact form: first difference at byte " + std::to_string(at) + " (" +
      json(body.substr(at, 12)).dump(-1, ' ', false, json::error_handler_t::replace) +
      " where the compact form has " +
      json(compact.substr(at, 12)).dump(-1, ' ', false, json::error_handler_t::replace) + ")");
}

}  // namespace

BatchCheck validate_batch(const std::string& body) {
  BatchCheck check;
  try {
    check.document = json::parse(body);
  } catch (const json::parse_error& error) {
    check.violations.push_back(std::string("the body is not JSON: ") + error.what());
    return check;
  }
  check.parsed = true;
  // The key checker appends to this same list, so its findings are detected by comparing the
  // list's size before and after the SAX pass.
  const size_t before = check.violations.size();
  KeyOrderChecker key_order(check.violations);
  json::sax_parse(body, &key_order);
  const bool keys_in_order = check.violations.size() == before;
  check_shape(check.document, check);
  // Keys out of order already make the body differ from its compact form.
  if (keys_in_order) {
    check_compact(body, check.document, check);
  }
  return check;
}

}  // namespace tarnwick_tools
