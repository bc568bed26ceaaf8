// The posting actions send to the fixed rule-engine port, so this executable holds the CTest
// resource lock "port_22524".
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions/common_action.hpp"
#include "actions/example_action.hpp"
#include "actions/kestin_action.hpp"
#include "closed_port.hpp"
#include "held_requests.hpp"
#include "log_files.hpp"
#include "tarnwick/message_cache.hpp"
#include "test_log_dir.hpp"
#include "test_support/loopback_http_server.hpp"
#include "test_support/wait_until.hpp"

namespace {

using tarnwick::MessageCache;
using tarnwick_test::LogCapture;
using test_support::LoopbackHttpServer;

// kEndpoint spells out this port and kMessagesPath as literal text, and log lines are matched
// against it, so the three constants must stay in agreement.
constexpr int kRuleEnginePort = 22524;
const std::string kMessagesPath = "/ruleEngine/messages";
const std::string kEndpoint = "http://127.0.0.1:22524/ruleEngine/messages";

// Every record carries the id 987654321; the example-action test checks that this number never
// reaches the log. The default datatype is the msgType most expected bodies contain.
MessageCache record(const std::string& topic, const std::string& message, double timestamp,
                    const std::string& datatype = "std_msgs/msg/String") {
  MessageCache cache;
  cache.id = 987654321;
  cache.topic = topic;
  cache.message = message;
  cache.datatype = datatype;
  cache.timestamp = timestamp;
  return cache;
}

/// The record text a kestin publisher produces: the JSON text inside a "data" string.
std::string carried(const std::string& json_text) {
  // For example, carried(R"({"x":1})") gives {"data":"{\"x\":1}"}. The kestin action must parse
  // the inner string a second time to get {"x":1} as msg.
  return nlohmann::json{{"data", json_text}}.dump();
}

// The reply body is the same for every status, so the posting actions' delivery result in these
// tests can depend only on the status code.
LoopbackHttpServer::Handler answer(int status) {
  return [status](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content("{\"ok\":true}", "application/json");
  };
}

// Every test gets a fresh LogCapture, so lines_with sees only what that test's actions logged. The
// server and the closed port are optional members because a test sets up at most one of them.
// Members are destroyed in reverse order, so the server or closed port goes before the log
// capture.
class ActionTest : public ::testing::Test {
 protected:
  /// A rule engine on the fixed port. Another program may hold the port for a moment, so the
  /// bind is retried for a while. The server outlives the actions a test makes.
  LoopbackHttpServer& serve(LoopbackHttpServer::Handler handler) {
    // emplace throws runtime_error when the bind fails and leaves the optional empty, which tells
    // wait_until to call the lambda again.
    const bool bound = test_support::wait_until([&] {
      try {
        server.emplace(handler, kRuleEnginePort);
        return true;
      } catch (const std::runtime_error&) {
        return false;
      }
    });
    // A throw is used here because gtest's fatal ASSERT macros only work in functions returning
    // void, and this helper returns a reference.
    if (!bound) {
      throw std::runtime_error("port 22524 stays busy");
    }
    return *server;
  }

  /// Holds the rule-engine port bound without listening: every connection is refused.
  bool refuse_connections() {
    // Returns the result instead of throwing, so the caller can ASSERT on it with its own message.
    return test_support::wait_until([&] {
      try {
        closed_port.emplace(kRuleEnginePort);
        return true;
      } catch (const std::runtime_error&) {
        return false;
      }
    });
  }

  // Delegates to the capture; part is a plain substring, which is why callers prefix their message
  // with "] " to anchor it after the log header.
  std::vector<std::string> lines_with(const std::string& part) const {
    return log.lines_with(part);
  }

  LogCapture log{tarnwick_test::test_log_dir()};
  std::optional<LoopbackHttpServer> server;
  std::optional<tarnwick_test::ClosedPort> closed_port;
};

// ---------------------------------------------------------------------------------------------
// CommonAction

TEST_F(ActionTest, common_posts_the_batch_document_with_json_and_user_agent_headers) {
  // The expected body shows the serialisation rules. Keys are sorted at every level: msg, msgType,
  // topic, ts, and inside /pose "a" before "b" and "y" before "z". A non-object message such as
  // [3,2,1] or 7 is kept as is. Timestamps always carry a fraction, so 13.0 stays 13.0 and 1.5e9
  // is written 1500000000.0.
  LoopbackHttpServer& engine = serve(answer(200));
  tarnwick::CommonAction action;
  const std::vector<MessageCache> batch = {
      record("/chatter", R"({"data":"hello"})", 12.25),
      record("/pose", R"({"b":1,"a":{"z":true,"y":null}})", 13.0, "geometry_msgs/msg/Pose"),
      record("/list", "[3,2,1]", 14.5), record("/count", "7", 1.5e9)};

  ASSERT_TRUE(action.execute(batch));

  const auto requests = engine.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kMessagesPath);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "Tarnwick/1.0");
  const std::string expected_body =
      R"({"messages":[{"msg":{"data":"hello"},"msgType":"std_msgs/msg/String",)"
      R"("topic":"/chatter","ts":12.25},)"
      R"({"msg":{"a":{"y":null,"z":true},"b":1},"msgType":"geometry_msgs/msg/Pose",)"
      R"("topic":"/pose","ts":13.0},)"
      R"({"msg":[3,2,1],"msgType":"std_msgs/msg/String","topic":"/list","ts":14.5},)"
      R"({"msg":7,"msgType":"std_msgs/msg/String","topic":"/count","ts":1500000000.0}]})";
  EXPECT_EQ(requests[0].body, expected_body);

  // A successful send logs exactly one INFO line and two DEBUG lines, the endpoint and the
  // payload, and no ERROR line.
  const auto processing = lines_with("] Processing 4 messages for sending");
  ASSERT_EQ(processing.size(), 1u);
  EXPECT_NE(processing[0].find("[ INFO] [common_action.cpp:"), std::string::npos);
  EXPECT_EQ(lines_with("[DEBUG] [common_action.cpp:").size(), 2u);
  EXPECT_EQ(lines_with("] Sending request to endpoint: " + kEndpoint).size(), 1u);
  EXPECT_EQ(lines_with("] Request payload: " + expected_body).size(), 1u);
  EXPECT_TRUE(lines_with("[ERROR]").empty());
}

// Of the four texts, only {"k":1} parses. The empty text, "not json" and "{} trailing" each become
// {} with one ERROR line, giving three errors. The request is still sent and execute still returns
// true.
TEST_F(ActionTest, common_sends_unparsable_records_with_an_empty_msg_and_one_error_each) {
  LoopbackHttpServer& engine = serve(answer(200));
  tarnwick::CommonAction action;

  ASSERT_TRUE(action.execute({record("/a", "", 1.0), record("/b", "{\"k\":1}", 2.0),
                              record("/c", "not json", 3.0), record("/d", "{} trailing", 4.0)}));

  const auto requests = engine.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto body = nlohmann::json::parse(requests[0].body);
  ASSERT_EQ(body["messages"].size(), 4u);
  EXPECT_EQ(body["messages"][0]["msg"], nlohmann::json::object());
  EXPECT_EQ(body["messages"][1]["msg"], (nlohmann::json{{"k", 1}}));
  EXPECT_EQ(body["messages"][2]["msg"], nlohmann::json::object());
  EXPECT_EQ(body["messages"][3]["msg"], nlohmann::json::object());
  EXPECT_EQ(lines_with("[ERROR]").size(), 3u);
  EXPECT_EQ(lines_with("] Failed to parse msg as JSON: [json.exception.parse_error.101]").size(),
            3u);
}

// status is what the fake rule engine answers; delivered is the result execute must return for it.
struct StatusCase {
  int status;
  bool delivered;
};

// Combines the port-owning fixture with a parameter, so each status case gets its own server and
// log capture.
class ActionStatusTest : public ActionTest, public ::testing::WithParamInterface<StatusCase> {};

// A failed status produces two lines in the common action's log: its own "POST request failed:
// HTTP n" and the client's "HTTP request from [...] failed with status code: n". For example, 404
// gives false and one of each line, while 201 or 204 gives true and neither line.
TEST_P(ActionStatusTest, common_reports_delivery_by_the_answer_status) {
  serve(answer(GetParam().status));
  tarnwick::CommonAction action;

  EXPECT_EQ(action.execute({record("/a", "{}", 1.0)}), GetParam().delivered);
  const auto failed =
      lines_with("] POST request failed: HTTP " + std::to_string(GetParam().status));
  EXPECT_EQ(failed.size(), GetParam().delivered ? 0u : 1u);
  EXPECT_EQ(lines_with("] HTTP request from [" + kEndpoint +
                       "] failed with status code: " + std::to_string(GetParam().status))
                .size(),
            GetParam().delivered ? 0u : 1u);
}

// The kestin action reports a failed status only with its own ERROR line from kestin_action.cpp.
TEST_P(ActionStatusTest, kestin_reports_delivery_by_the_answer_status) {
  serve(answer(GetParam().status));
  tarnwick::KestinAction action;

  EXPECT_EQ(action.execute({record("/a", carried("{}"), 1.0)}), GetParam().delivered);
  const auto failed =
      lines_with("] Request failed with HTTP code: " + std::to_string(GetParam().status));
  EXPECT_EQ(failed.size(), GetParam().delivered ? 0u : 1u);
  if (!failed.empty()) {
    EXPECT_NE(failed[0].find("[ERROR] [kestin_action.cpp:"), std::string::npos) << failed[0];
  }
}

// The 2xx statuses count as delivered; 404 and 500 do not.
INSTANTIATE_TEST_SUITE_P(Statuses, ActionStatusTest,
                         ::testing::Values(StatusCase{200, true}, StatusCase{201, true},
                                           StatusCase{204, true}, StatusCase{404, false},
                                           StatusCase{500, false}));

class ActionAbortTest : public ActionTest, public ::testing::WithParamInterface<std::string> {};

// abort_after(300 ms) makes the check answer true after about 300 ms, while the held request would
// last much longer. Finishing under 5 s and logging libcurl's text for CURLE_ABORTED_BY_CALLBACK
// exactly once shows the check, not the server, ended the request. The factory is used so one test
// body covers both posting actions.
TEST_P(ActionAbortTest, a_post_held_by_the_rule_engine_is_abandoned_once_the_check_says_so) {
  // The rule engine holds the request far beyond the abort; only the abort can end it early.
  const tarnwick_test::HeldRequests held;
  serve(held.handler());
  std::shared_ptr<tarnwick::Action> action = tarnwick::Action::create(GetParam());
  action->set_abort_check(tarnwick_test::abort_after(std::chrono::milliseconds(300)));

  const auto start = std::chrono::steady_clock::now();
  const bool delivered = action->execute({record("/a", carried("{}"), 1.0)});
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_FALSE(delivered);
  EXPECT_LT(elapsed, std::chrono::seconds(5)) << "held for the rule engine rather than abandoned";
  EXPECT_EQ(lines_with("] CURL request failed: " +
                       std::string(curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK)))
                .size(),
            1u);
}

// The name generator uses the parameter itself, so the instances are named "common" and "kestin".
INSTANTIATE_TEST_SUITE_P(PostingActions, ActionAbortTest, ::testing::Values("common", "kestin"),
                         [](const auto& info) { return info.param; });

// A port that is bound but not listening refuses the connection, which libcurl reports as
// CURLE_COULDNT_CONNECT. The common action logs that text twice: once on the client's "CURL
// request failed" line and once on its own "POST request failed" line.
TEST_F(ActionTest, common_without_a_rule_engine_fails_with_libcurls_connection_text) {
  ASSERT_TRUE(refuse_connections()) << "port 22524 stays busy";
  tarnwick::CommonAction action;
  const std::string reason = curl_easy_strerror(CURLE_COULDNT_CONNECT);

  EXPECT_FALSE(action.execute({record("/a", "{}", 1.0)}));
  EXPECT_EQ(lines_with("] CURL request failed: " + reason).size(), 1u);
  EXPECT_EQ(lines_with("] POST request failed: " + reason).size(), 1u);
}

// "\xff" makes the topic invalid UTF-8. Serialising the document throws nlohmann's type_error 316
// before any request goes out, and execute catches it, logs it and returns false.
TEST_F(ActionTest, common_reports_a_serialisation_error_as_false_without_a_request) {
  LoopbackHttpServer& engine = serve(answer(200));
  tarnwick::CommonAction action;

  EXPECT_FALSE(action.execute({record("/bad\xff", "{}", 1.0)}));
  EXPECT_TRUE(engine.requests().empty());
  EXPECT_EQ(lines_with("] Exception occurred while sending request: "
                       "[json.exception.type_error.316]")
                .size(),
            1u);
}

// ---------------------------------------------------------------------------------------------
// KestinAction

TEST_F(ActionTest, kestin_posts_the_carried_documents_with_only_a_json_header) {
  LoopbackHttpServer& engine = serve(answer(201));
  tarnwick::KestinAction action;

  ASSERT_TRUE(action.execute({record("/x", carried(R"({"x":1})"), 2.5),
                              record("/y", carried(R"([true,"s"])"), 3.0, "pkg/msg/Y")}));

  const auto requests = engine.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kMessagesPath);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "");
  const std::string expected_body =
      R"({"messages":[{"msg":{"x":1},"msgType":"std_msgs/msg/String","topic":"/x","ts":2.5},)"
      R"({"msg":[true,"s"],"msgType":"pkg/msg/Y","topic":"/y","ts":3.0}]})";
  EXPECT_EQ(requests[0].body, expected_body);

  EXPECT_EQ(lines_with("] Processing 2 messages for sending").size(), 1u);
  EXPECT_EQ(lines_with("] Sending request to endpoint: " + kEndpoint).size(), 1u);
  EXPECT_EQ(
      lines_with("] Request payload size: " + std::to_string(requests[0].body.size()) + " bytes")
          .size(),
      1u);
  EXPECT_EQ(lines_with("] Request payload: " + expected_body).size(), 1u);
  EXPECT_TRUE(lines_with("[ERROR]").empty());
}

// name becomes the test-name suffix, expected_msg is the compact dump of the msg sent for text,
// and logs_error says whether exactly one ERROR line is expected.
struct CarrierCase {
  const char* name;
  std::string text;  // the record's message text
  const char* expected_msg;
  bool logs_error;
};

class KestinCarrierTest : public ActionTest, public ::testing::WithParamInterface<CarrierCase> {};

// The second, valid record checks that a bad record is replaced by {} rather than ending the
// batch; execute still reports delivery.
TEST_P(KestinCarrierTest, takes_msg_from_the_data_string_or_sends_an_empty_object) {
  LoopbackHttpServer& engine = serve(answer(200));
  tarnwick::KestinAction action;

  // A good record after the tested one shows the batch goes on.
  ASSERT_TRUE(action.execute(
      {record("/t", GetParam().text, 1.0), record("/good", carried(R"({"ok":1})"), 2.0)}));

  const auto requests = engine.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto body = nlohmann::json::parse(requests[0].body);
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0]["msg"].dump(), GetParam().expected_msg);
  EXPECT_EQ(body["messages"][1]["msg"].dump(), R"({"ok":1})");
  const auto errors = lines_with("[ERROR]");
  ASSERT_EQ(errors.size(), GetParam().logs_error ? 1u : 0u);
  if (!errors.empty()) {
    EXPECT_NE(errors[0].find("] Failed to parse msg as JSON: [json.exception."), std::string::npos)
        << errors[0];
  }
}

// Only a JSON object whose "data" member is a string holding parseable JSON yields a real msg. A
// data value that is not a string, a missing data member, or a top-level array, string or null
// each give {} and one error. The data_nested_too_deep case parses as JSON but is rejected for its
// depth.
INSTANTIATE_TEST_SUITE_P(
    Carriers, KestinCarrierTest,
    ::testing::Values(CarrierCase{"object", carried(R"({"x":1})"), R"({"x":1})", false},
                      CarrierCase{"number", carried("5"), "5", false},
                      CarrierCase{"data_not_json", carried("hello"), "{}", true},
                      CarrierCase{"text_not_json", "hello", "{}", true},
                      CarrierCase{"data_not_a_string", R"({"data":5})", "{}", true},
                      CarrierCase{"data_missing", R"({"other":"{}"})", "{}", true},
                      CarrierCase{"text_is_an_array", R"(["{}"])", "{}", true},
                      CarrierCase{"text_is_a_string", R"("{}")", "{}", true},
                      CarrierCase{"text_is_null", "null", "{}", true},
                      // Dumping a document this deep would overflow the stack.
                      CarrierCase{"data_nested_too_deep",
                                  carried(std::string(100000, '[') + std::string(100000, ']')),
                                  "{}", true}),
    [](const ::testing::TestParamInfo<CarrierCase>& info) { return info.param.name; });

// In the kestin action the refused connection shows up only as the client's "CURL request failed"
// text, logged at ERROR from kestin_action.cpp.
TEST_F(ActionTest, kestin_without_a_rule_engine_fails_with_libcurls_connection_text) {
  ASSERT_TRUE(refuse_connections()) << "port 22524 stays busy";
  tarnwick::KestinAction action;

  EXPECT_FALSE(action.execute({record("/a", carried("{}"), 1.0)}));
  const auto failed = lines_with("] CURL request failed: " +
                                 std::string(curl_easy_strerror(CURLE_COULDNT_CONNECT)));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("[ERROR] [kestin_action.cpp:"), std::string::npos) << failed[0];
}

// The datatype "bad\xc3" ends in the middle of a UTF-8 sequence, so serialising the document fails
// before sending; execute returns false and the server receives nothing.
TEST_F(ActionTest, kestin_reports_a_serialisation_error_as_false_without_a_request) {
  LoopbackHttpServer& engine = serve(answer(200));
  tarnwick::KestinAction action;

  EXPECT_FALSE(action.execute({record("/a", carried("{}"), 1.0, "bad\xc3")}));
  EXPECT_TRUE(engine.requests().empty());
  EXPECT_EQ(lines_with("] Exception occurred while sending request: ").size(), 1u);
}

// Two batches through one action both succeed, and the second body holds only the second record,
// so nothing from the first batch is carried over.
TEST_F(ActionTest, kestin_reuses_its_handle_for_later_batches) {
  LoopbackHttpServer& engine = serve(answer(200));
  tarnwick::KestinAction action;

  ASSERT_TRUE(action.execute({record("/a", carried("1"), 1.0)}));
  ASSERT_TRUE(action.execute({record("/b", carried("2"), 2.0)}));

  const auto requests = engine.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body,
            R"({"messages":[{"msg":2,"msgType":"std_msgs/msg/String","topic":"/b","ts":2.0}]})");
}

// ---------------------------------------------------------------------------------------------
// ExampleAction

TEST_F(ActionTest, example_logs_the_entries_as_one_info_line_and_sends_nothing) {
  LoopbackHttpServer& engine = serve(answer(200));
  tarnwick::ExampleAction action;

  ASSERT_TRUE(action.execute(
      {record("/chatter", R"({"data":"hello"})", 12.25), record("/n", "[1]", 3.0, "pkg/msg/N")}));

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[ INFO] [example_action.cpp:"), std::string::npos) << lines[0];
  const std::string expected =
      R"(] batch send messages: [{"msg":{"data":"hello"},"msgType":"std_msgs/msg/String",)"
      R"("topic":"/chatter","ts":12.25},{"msg":[1],"msgType":"pkg/msg/N","topic":"/n","ts":3.0}])";
  // A suffix comparison, because the line starts with a log header whose exact text the test does
  // not fix.
  EXPECT_TRUE(lines[0].size() >= expected.size() &&
              lines[0].compare(lines[0].size() - expected.size(), expected.size(), expected) == 0)
      << lines[0];
  EXPECT_EQ(lines[0].find("987654321"), std::string::npos) << "row ids are not logged";
  EXPECT_TRUE(engine.requests().empty());
}

// No server is started here; the example action never sends, so none is needed.
TEST_F(ActionTest, example_logs_unparsable_records_with_an_empty_msg) {
  tarnwick::ExampleAction action;

  // "oops" fails to parse and is logged as {} with one error, while "2" parses as the number 2.
  ASSERT_TRUE(action.execute({record("/a", "oops", 1.0), record("/b", "2", 2.0)}));

  EXPECT_EQ(lines_with("[ERROR]").size(), 1u);
  EXPECT_EQ(lines_with("] Failed to parse msg as JSON: ").size(), 1u);
  EXPECT_EQ(lines_with(R"(] batch send messages: [{"msg":{},"msgType":"std_msgs/msg/String",)"
                       R"("topic":"/a","ts":1.0},{"msg":2,)")
                .size(),
            1u);
}

// A topic with invalid UTF-8 still produces the log line, while the same topic makes the common
// action fail. Only the start of the entry is checked.
TEST_F(ActionTest, example_logs_a_batch_whose_topic_is_not_utf8) {
  tarnwick::ExampleAction action;

  ASSERT_TRUE(action.execute({record("/bad\xff", "1", 1.0)}));

  EXPECT_EQ(lines_with("] batch send messages: [{\"msg\":1,").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// All actions

TEST_F(ActionTest, every_action_accepts_an_empty_batch_silently) {
  // The server answers 500, so any request would have failed. An empty batch must return true from
  // every action without sending anything or writing a single log line, not even the INFO line.
  LoopbackHttpServer& engine = serve(answer(500));
  tarnwick::CommonAction common;
  tarnwick::KestinAction kestin;
  tarnwick::ExampleAction example;

  EXPECT_TRUE(common.execute({}));
  EXPECT_TRUE(kestin.execute({}));
  EXPECT_TRUE(example.execute({}));
  EXPECT_TRUE(engine.requests().empty());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
