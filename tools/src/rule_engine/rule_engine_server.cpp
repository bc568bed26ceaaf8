/*
 * Serves the rule engine's HTTP endpoints on the loopback address with cpp-httplib; requests are
 * handled on the library's threads once start launches the listener. Each data request first asks
 * FaultMode whether to fail, hang, break or slow its answer. Otherwise, topics come from
 * TopicSource, and message batches go through validate_batch, are counted, optionally appended to
 * the output file and reported. The counters and both output streams share one mutex, which status
 * and summary also take. stop releases held requests before stopping the server and joining the
 * listener, and the destructor calls it.
 */
#include "rule_engine/rule_engine_server.hpp"

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "rule_engine/batch_validator.hpp"

namespace tarnwick_tools {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kLoopback = "127.0.0.1";
// At most this many violations of one batch are printed; all are counted.
constexpr size_t kPrintedViolations = 10;

// Every JSON answer passes through here, so each body is compact and typed application/json.
void answer(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), kJson);
}

}  // namespace

RuleEngineServer::RuleEngineServer(TopicSource topics, const std::optional<std::string>& out_file,
                                   std::ostream& progress, std::ostream& errors)
    : topics_(std::move(topics)), progress_(progress), errors_(errors) {
  // cpp-httplib sets SO_REUSEPORT, which lets a second server bind a port that one listens on
  // and then splits the connections between them. SO_REUSEADDR alone still allows a restart
  // while old connections linger, but refuses a port in use.
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  if (out_file) {
    // Opened in append mode, so records from earlier runs stay. A failure to open aborts
    // construction before any route is registered.
    out_.open(*out_file, std::ios::app);
    if (!out_) {
      throw std::runtime_error("cannot open " + *out_file + " for appending");
    }
  }
  // The handlers capture this, so the object must stay alive until stop has joined the listener
  // thread; the destructor makes sure of that.
  server_.Get(
      "/ruleEngine/activeTopics",
      [this](const httplib::Request&, httplib::Response& response) { serve_topics(response); });
  server_.Post("/ruleEngine/messages",
               [this](const httplib::Request& request, httplib::Response& response) {
                 serve_messages(request, response);
               });
  server_.Post("/control", [this](const httplib::Request& request, httplib::Response& response) {
    serve_control(request, response);
  });
  server_.Get("/control/status", [this](const httplib::Request&, httplib::Response& response) {
    answer(response, 200, status());
  });
}

RuleEngineServer::~RuleEngineServer() { stop(); }

int RuleEngineServer::start(int port) {
  // An idle keep-alive connection holds stop() for its whole timeout (5 s by default), and the
  // agent keeps its connection open between requests: a stop must not take seconds.
  server_.set_keep_alive_timeout(1);
  // bind_to_any_port returns the chosen port or a negative value, while bind_to_port only reports
  // success; this is why there are two forms.
  const int bound = port == 0 ? server_.bind_to_any_port(kLoopback)
                              : (server_.bind_to_port(kLoopback, port) ? port : -1);
  if (bound <= 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // Binding happens on the calling thread, so a bind failure throws here; only the accept loop
  // runs on the new thread.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  return bound;
}

void RuleEngineServer::stop() {
  // Runs first so that handlers held by a hang or slow fault return, instead of holding up the
  // listener thread joined below.
  faults_.release_all();
  server_.stop();
  // joinable is false before start and after the first stop, so a repeated call, including the
  // destructor's, joins nothing.
  if (thread_.joinable()) {
    thread_.join();
  }
}

// Returns true when the response has already been written. For slow it only waits, then lets the
// normal answer follow.
bool RuleEngineServer::answer_fault(bool topics, httplib::Response& response) {
  switch (faults_.current(topics)) {
    case Fault::none:
      return false;
    case Fault::fail500:
      answer(response, 500, {{"error", "fault injected: fail500"}});
      return true;
    case Fault::hang:
      faults_.wait_while_hanging(topics);
      // A request that arrived during a hang is never processed.
      answer(response, 503, {{"error", "fault injected: hang"}});
      return true;
    case Fault::invalid_topics_json:
      response.status = 200;
      // Answers 200 with an unterminated array, which no JSON parser accepts.
      response.set_content("{\"topics\": [\"/unterminated", kJson);
      return true;
    case Fault::slow:
      faults_.wait_slow_answer();
      return false;
  }
  return false;
}

void RuleEngineServer::serve_topics(httplib::Response& response) {
  if (answer_fault(true, response)) {
    return;
  }
  std::string problem;
  // Any problem reported by the source is logged, and the request still gets a 200 with whatever
  // topics came back.
  const auto topics = topics_.topics(&problem);
  if (!problem.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_ << "tarnwick_rule_engine: " << problem << std::endl;
  }
  answer(response, 200, {{"topics", topics}});
}

void RuleEngineServer::serve_messages(const httplib::Request& request,
                                      httplib::Response& response) {
  if (answer_fault(false, response)) {
    return;
  }
  // Validation runs before the lock is taken, so batches are checked in parallel and only counting
  // and output are serialised.
  const BatchCheck check = validate_batch(request.body);
  std::lock_guard<std::mutex> lock(mutex_);
  // Accepted and rejected bodies share one numbering: after 3 accepted and 1 rejected, the next is
  // batch 5.
  const size_t number = batches_ + rejected_ + 1;
  violations_ += check.violations.size();
  for (size_t i = 0; i < check.violations.size() && i < kPrintedViolations; ++i) {
    errors_ << "VIOLATION in batch " << number << ": " << check.violations[i] << "\n";
  }
  if (check.violations.size() > kPrintedViolations) {
    errors_ << "VIOLATION in batch " << number << ": ... and "
            << check.violations.size() - kPrintedViolations << " more\n";
  }
  errors_.flush();
  if (!check.parsed) {
    ++rejected_;
    // An unparsed body has exactly one violation, the parse error, so front() exists. Parsed
    // batches with other violations still get 200.
    answer(response, 400, {{"error", check.violations.front()}});
    return;
  }
  ++batches_;
  for (const auto& topic : check.topics) {
    // Entries whose topic is not a string are counted under "?".
    ++records_[topic];
  }
  if (out_.is_open()) {
    // One line per batch: a conforming body is compact and holds no line break.
    const bool one_line = request.body.find_first_of("\r\n") == std::string::npos;
    // A multi-line body is re-serialised so the file keeps one JSON value per line.
    out_ << (one_line ? request.body : check.document.dump()) << '\n' << std::flush;
  }
  progress_ << "batch " << number << ": " << check.topics.size() << " records";
  // The per-topic counts printed are totals since start, not counts for this batch.
  for (const auto& [topic, count] : records_) {
    progress_ << " | " << topic << " " << count;
  }
  if (!check.violations.empty()) {
    progress_ << " | " << check.violations.size() << " VIOLATIONS";
  }
  progress_ << std::endl;
  answer(response, 200, {{"accepted", check.topics.size()}});
}

void RuleEngineServer::serve_control(const httplib::Request& request, httplib::Response& response) {
  if (request.remote_addr != kLoopback) {
    answer(response, 403, {{"error", "control is for 127.0.0.1 only"}});
    return;
  }
  // Without exceptions, bad JSON yields a discarded value. That value is not an object, so every
  // lookup below falls back, and the empty mode leads to 400.
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  const auto text = [&body](const char* key, const char* fallback) {
    return body.is_object() && body.contains(key) && body[key].is_string()
               ? body[key].get<std::string>()
               : std::string(fallback);
  };
  const auto fault = fault_from_name(text("mode", ""));
  const auto scope = scope_from_name(text("endpoints", "all"));
  // An absent key passes; a present one must be a number of at least 0, so "seconds": null or -1
  // is refused.
  const auto non_negative = [&body](const char* key) {
    return !(body.is_object() && body.contains(key)) ||
           (body[key].is_number() && body[key].get<double>() >= 0);
  };
  const bool has_seconds = body.is_object() && body.contains("seconds");
  if (!fault || !scope || !non_negative("seconds") || !non_negative("delay_ms")) {
    answer(response, 400,
           {{"error",
             "expected {\"mode\":\"ok\"|\"fail500\"|\"hang\"|\"invalid_topics_json\"|"
             "\"slow\", \"seconds\":N (optional), \"delay_ms\":N (optional, slow only), "
             "\"endpoints\":\"all\"|\"topics\"|\"messages\"}"}});
    return;
  }
  std::optional<std::chrono::milliseconds> duration;
  if (has_seconds) {
    // Fractions survive to the millisecond (2.5 gives 2500 ms), and 0 makes the fault expire at
    // once.
    duration =
        std::chrono::milliseconds(static_cast<long long>(body["seconds"].get<double>() * 1000.0));
  }
  std::chrono::milliseconds delay(1000);
  if (body.is_object() && body.contains("delay_ms")) {
    // The delay is stored for any mode, though only slow uses it; 250.7 becomes 250 ms.
    delay = std::chrono::milliseconds(static_cast<long long>(body["delay_ms"].get<double>()));
  }
  faults_.set(*fault, *scope, duration, delay);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // describe is called again for the reply below, so seconds_left may differ slightly between
    // the log line and the answer.
    progress_ << "fault: " << faults_.describe().dump() << std::endl;
  }
  answer(response, 200, faults_.describe());
}

nlohmann::json RuleEngineServer::status() const {
  // Uses the same mutex as the batch handler, so the counters are read as one consistent set;
  // describe takes FaultMode's own lock inside this one.
  std::lock_guard<std::mutex> lock(mutex_);
  return {{"batches", batches_},
          {"records", records_},
          {"rejected", rejected_},
          {"violations", violations_},
          {"fault", faults_.describe()}};
}

std::string RuleEngineServer::summary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream text;
  size_t total = 0;
  // The record total is summed from the per-topic map, with entries counted under "?" included.
  for (const auto& [topic, count] : records_) {
    total += count;
  }
  text << "summary: " << batches_ << " batches, " << total << " records, " << violations_
       << " violations, " << rejected_ << " rejected bodies\n";
  for (const auto& [topic, count] : records_) {
    text << "  " << topic << ": " << count << " records\n";
  }
  return text.str();
}

}  // namespace tarnwick_tools
