/*
 * Tests CurlClient against a loopback HTTP server. get and post return an HttpResponse whose
 * success means a status from 200 to 299. Its error field holds "HTTP n" for other statuses, or
 * libcurl's strerror text with status 0 when the transfer itself fails. Failures are logged and
 * checked through a per-test log capture. The tests also cover header parsing, redirects that keep
 * a POST as a POST, the time limit, the abort check polled during a transfer, and cleanup. After
 * cleanup every call answers "CURL not initialized" without a request or a log line.
 */
#include "tarnwick/curl_client.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "closed_port.hpp"
#include "held_requests.hpp"
#include "log_files.hpp"
#include "test_log_dir.hpp"
#include "test_support/loopback_http_server.hpp"

namespace {

using tarnwick::CurlClient;
using tarnwick::HttpResponse;
using tarnwick_test::LogCapture;
using test_support::LoopbackHttpServer;

class CurlClientTest : public ::testing::Test {
 protected:
  /// Starts the server; it outlives the client, whose kept-alive connection would otherwise
  /// hold the server's shutdown for its keep-alive time.
  LoopbackHttpServer& serve(LoopbackHttpServer::Handler handler) {
    return server_slot.emplace(std::move(handler));
  }

  LogCapture log{tarnwick_test::test_log_dir()};
  // Declared before client, so the client and its kept-alive connection are destroyed first and
  // the server can shut down without waiting.
  std::optional<LoopbackHttpServer> server_slot;
  CurlClient client;
};

// The body is set only when non-empty, so answer(204) sends no content at all.
LoopbackHttpServer::Handler answer(int status, std::string body = "") {
  return [status, body](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    if (!body.empty()) {
      response.set_content(body, "text/plain");
    }
  };
}

std::set<std::string> header_names(const test_support::ReceivedRequest& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request.headers) {
    names.insert(name);
  }
  return names;
}

// A successful request logs nothing at all.
TEST_F(CurlClientTest, no_content_answer_is_success_with_empty_body_and_error) {
  LoopbackHttpServer& server = serve(answer(204));
  const HttpResponse response = client.get(server.url("/empty"), {});

  EXPECT_TRUE(response.success);
  EXPECT_EQ(response.statusCode, 204);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.error, "");
  EXPECT_TRUE(log.lines().empty());
}

struct StatusCase {
  int status;
  bool success;
  const char* error;
};

class CurlClientStatusTest : public CurlClientTest,
                             public ::testing::WithParamInterface<StatusCase> {};

// The body is returned even for a failed status; only success and error change.
TEST_P(CurlClientStatusTest, success_means_a_status_from_200_to_299) {
  LoopbackHttpServer& server = serve(answer(GetParam().status, "reply"));
  const HttpResponse response = client.get(server.url("/status"), {});

  EXPECT_EQ(response.statusCode, GetParam().status);
  EXPECT_EQ(response.success, GetParam().success);
  EXPECT_EQ(response.error, GetParam().error);
  EXPECT_EQ(response.body, "reply");
}

INSTANTIATE_TEST_SUITE_P(Statuses, CurlClientStatusTest,
                         ::testing::Values(StatusCase{200, true, ""}, StatusCase{299, true, ""},
                                           StatusCase{300, false, "HTTP 300"},
                                           StatusCase{404, false, "HTTP 404"},
                                           StatusCase{500, false, "HTTP 500"}));

// is_success_status is also checked at values libcurl never delivers, such as -1, 0 and 1000.
TEST(HttpStatus, success_is_exactly_200_to_299) {
  // 1xx codes never arrive as a final status through libcurl, so the rule is checked directly.
  const std::vector<std::pair<long, bool>> cases = {{-1, false},  {0, false},   {199, false},
                                                    {200, true},  {299, true},  {300, false},
                                                    {404, false}, {1000, false}};
  for (const auto& [code, success] : cases) {
    EXPECT_EQ(tarnwick::is_success_status(code), success) << code;
  }
}

// The log order is fixed. First comes the ERROR line with the full URL including its query, then
// the DEBUG body line, then a "Response headers:" line, then one line per header indented by two
// spaces.
TEST_F(CurlClientTest, failed_status_logs_the_request_url_then_body_and_headers) {
  LoopbackHttpServer& server = serve([](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_header("X-Reason", "missing");
    response.set_content("not here", "text/plain");
  });
  const std::string url = server.url("/nowhere?q=1");
  client.get(url, {});

  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[0].find("[ERROR] [curl_client.cpp:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("] HTTP request from [" + url + "] failed with status code: 404"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("[DEBUG] [curl_client.cpp:"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("] Response body: not here"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("] Response headers:"), std::string::npos) << lines[2];
  EXPECT_EQ(log.lines_with("]   X-Reason: missing").size(), 1u);
  EXPECT_EQ(log.lines_with("]   Content-Type: text/plain").size(), 1u);
}

// ClosedPort chooses the port itself, so the URL is built from port(). The failure leaves the
// status at 0, the body empty, and error equal to the logged libcurl text.
TEST_F(CurlClientTest, refused_connection_gives_status_0_and_libcurls_text) {
  const tarnwick_test::ClosedPort closed;
  const std::string url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/closed";
  const HttpResponse response = client.get(url, {});

  EXPECT_FALSE(response.success);
  EXPECT_EQ(response.statusCode, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.error, curl_easy_strerror(CURLE_COULDNT_CONNECT));
  const auto lines = log.lines_with("] CURL request failed: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[ERROR]"), std::string::npos);
  EXPECT_NE(lines[0].find(response.error), std::string::npos);
}

// Each header line is split at its first colon, so "a:b" stays whole. Spaces and tabs are trimmed
// from both ends of the value, and an empty value is kept. For repeated names the later value
// wins, giving "second". Names are stored case-sensitively, so X-Case and x-case are separate
// entries. The status line is never stored as a header.
TEST_F(CurlClientTest, response_header_lines_are_split_at_the_first_colon_and_trimmed) {
  LoopbackHttpServer& server = serve([](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Spaced", "   application/json ");
    response.set_header("X-Tabbed", "\tvalue\t");
    response.set_header("X-Note", "a:b");
    response.set_header("X-Empty", "");
    response.set_header("X-Dup", "first");
    response.set_header("X-Dup", "second");
    response.set_header("X-Case", "upper");
    response.set_header("x-case", "lower");
    response.status = 200;
  });
  const HttpResponse response = client.get(server.url("/headers"), {});

  const std::map<std::string, std::string> expected = {{"X-Spaced", "application/json"},
                                                       {"X-Tabbed", "value"},
                                                       {"X-Note", "a:b"},
                                                       {"X-Empty", ""},
                                                       {"X-Dup", "second"},
                                                       {"X-Case", "upper"},
                                                       {"x-case", "lower"}};
  for (const auto& [name, value] : expected) {
    ASSERT_EQ(response.headers.count(name), 1u) << name;
    EXPECT_EQ(response.headers.at(name), value) << name;
  }
  for (const auto& [name, value] : response.headers) {
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find("HTTP/"), std::string::npos) << "status line stored: " << name;
  }
}

// The earlier POST with a custom header shows that headers do not carry over to later requests.
// The custom GET must send the bare GET's header set plus exactly X-A and X-B.
TEST_F(CurlClientTest, get_sends_exactly_the_given_header_lines) {
  LoopbackHttpServer& server = serve(answer(200));
  client.post(server.url("/first"), std::string("x"), {{"X-From-Post", "1"}});
  client.get(server.url("/bare"), {});
  client.get(server.url("/custom"), {{"X-A", "1"}, {"X-B", "two words"}});

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].method, "GET");
  const std::set<std::string> bare = header_names(requests[1]);
  EXPECT_EQ(bare.count("X-From-Post"), 0u);
  std::set<std::string> custom = header_names(requests[2]);
  EXPECT_EQ(requests[2].header("X-B"), "two words");
  custom.erase("X-A");
  custom.erase("X-B");
  EXPECT_EQ(custom, bare) << "a GET with no headers must send only libcurl's own lines";
}

// The document is sent compact with no trailing newline: 7 bytes for {"a":1}.
TEST_F(CurlClientTest, json_post_sends_the_compact_document_as_the_exact_body) {
  LoopbackHttpServer& server = serve(answer(201));
  const HttpResponse response = client.post(server.url("/json"), nlohmann::json{{"a", 1}},
                                            {{"Content-Type", "application/json"}});

  EXPECT_TRUE(response.success);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "{\"a\":1}");
  EXPECT_EQ(requests[0].body.size(), 7u);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

// Keys come out sorted and non-ASCII text is sent as raw UTF-8 bytes. Invalid UTF-8 makes post
// itself throw nlohmann's type_error rather than returning a failed response.
TEST_F(CurlClientTest, json_post_writes_non_ascii_text_as_utf8_and_rejects_invalid_utf8) {
  LoopbackHttpServer& server = serve(answer(200));
  client.post(server.url("/utf8"), nlohmann::json{{"b", "\xc3\xbc"}, {"a", 2.5}}, {});

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "{\"a\":2.5,\"b\":\"\xc3\xbc\"}");
  EXPECT_THROW(client.post(server.url("/bad"), nlohmann::json{{"a", "\xff"}}, {}),
               nlohmann::json::type_error);
}

// Two requests arrive, the redirect and the final one; the response describes the final one.
TEST_F(CurlClientTest, redirects_are_followed_to_the_final_response) {
  LoopbackHttpServer& server =
      serve([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/old") {
          response.set_redirect("/new");
        } else {
          response.set_content("moved", "text/plain");
        }
      });
  const HttpResponse response = client.get(server.url("/old"), {});

  EXPECT_TRUE(response.success);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body, "moved");
  EXPECT_EQ(server.requests().size(), 2u);
}

class CurlClientPostRedirectTest : public CurlClientTest,
                                   public ::testing::WithParamInterface<int> {};

// By default libcurl turns a POST into a GET after 301, 302 and 303. This test requires the method
// and body to be kept for all five redirect codes.
TEST_P(CurlClientPostRedirectTest, a_redirected_post_stays_a_post_with_its_body) {
  // The new location accepts only the POST: a GET there would otherwise read as delivered.
  const int redirect_status = GetParam();
  LoopbackHttpServer& server =
      serve([redirect_status](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/old") {
          response.set_redirect("/new", redirect_status);
        } else {
          response.status = request.method == "POST" ? 200 : 405;
        }
      });
  const HttpResponse response = client.post(server.url("/old"), std::string("batch"), {});

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/new");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, "batch");
  EXPECT_TRUE(response.success);
  EXPECT_EQ(response.statusCode, 200);
}

INSTANTIATE_TEST_SUITE_P(RedirectStatuses, CurlClientPostRedirectTest,
                         ::testing::Values(301, 302, 303, 307, 308));

// With a limit of 1, which the 2400 ms bound shows to be seconds, the client must give up with
// libcurl's timeout text before the server's 2500 ms sleep ends.
TEST_F(CurlClientTest, a_request_longer_than_the_time_limit_fails_with_libcurls_text) {
  LoopbackHttpServer& server = serve([](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // a server that is too slow
    response.set_content("late", "text/plain");
  });
  client.setTimeout(1);
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = client.get(server.url("/slow"), {});
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_FALSE(response.success);
  EXPECT_EQ(response.statusCode, 0);
  EXPECT_EQ(response.error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2400));
}

class CurlClientAbortTest : public CurlClientTest, public ::testing::WithParamInterface<bool> {};

// The parameter selects post when true and get when false. The 30 s limit and the 5 s bound leave
// the abort check as the only thing that can end the request early.
TEST_P(CurlClientAbortTest, a_request_in_flight_ends_soon_after_the_abort_check_answers_true) {
  // The server holds the request far beyond the moment of the abort; the client's own limit is
  // longer still, so only the abort can end the request early.
  const tarnwick_test::HeldRequests held;
  LoopbackHttpServer& server = serve(held.handler());
  client.setTimeout(30);
  client.setAbortCheck(tarnwick_test::abort_after(std::chrono::milliseconds(300)));

  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = GetParam() ? client.post(server.url("/held"), std::string("b"), {})
                                           : client.get(server.url("/held"), {});
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_FALSE(response.success);
  EXPECT_EQ(response.error, curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
  EXPECT_LT(elapsed, std::chrono::seconds(5)) << "held for the server rather than abandoned";
}

// Names the two instances "post" and "get" instead of numbers.
INSTANTIATE_TEST_SUITE_P(GetAndPost, CurlClientAbortTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "post" : "get"; });

// A check that keeps answering false must leave the request and its body untouched.
TEST_F(CurlClientTest, requests_run_normally_while_the_abort_check_answers_false) {
  LoopbackHttpServer& server = serve(answer(200, "fine"));
  client.setAbortCheck([] { return false; });
  const HttpResponse response = client.get(server.url("/ok"), {});
  EXPECT_TRUE(response.success);
  EXPECT_EQ(response.body, "fine");
}

// Both get and post are refused after cleanup; the server sees no request and nothing is logged.
TEST_F(CurlClientTest, after_cleanup_requests_answer_not_initialized_without_logging) {
  LoopbackHttpServer& server = serve(answer(200));
  client.cleanup();

  for (const HttpResponse& response :
       {client.get(server.url("/a"), {}), client.post(server.url("/b"), std::string("x"), {})}) {
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_EQ(response.error, "CURL not initialized");
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
