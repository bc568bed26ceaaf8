/*
 * These tests check how the rule engine's answer becomes a set of topics, and how two sets are
 * compared. parse_active_topics needs the text to be exactly one JSON value, or it throws
 * nlohmann::json::parse_error. An object with a "topics" array gives that array's distinct string
 * elements, ignoring other members and non-strings. Any other shape gives nullopt. compare_topics
 * returns the topics to remove and the topics to add.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vantrel/topic_selection.hpp"

namespace {

using Topics = std::set<std::string>;

struct AnswerCase {
  const char* body;
  std::optional<Topics> expected;
};

class ActiveTopicsAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ActiveTopicsAnswer, gives_the_distinct_string_elements_of_the_topics_array) {
  EXPECT_EQ(vantrel::parse_active_topics(GetParam().body), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ActiveTopicsAnswer,
    ::testing::Values(AnswerCase{R"({"topics":["/scan","/odom"]})", Topics{"/odom", "/scan"}},
                      AnswerCase{R"({"topics":["/a","/a",5,null],"other":1})", Topics{"/a"}},
                      AnswerCase{" \n{\"topics\":[]}\t", Topics{}},
                      AnswerCase{R"({"topics":"/a"})", std::nullopt},
                      AnswerCase{R"({"names":["/a"]})", std::nullopt},
                      AnswerCase{R"(["/a"])", std::nullopt}, AnswerCase{"null", std::nullopt}));

TEST(ActiveTopicsAnswer, refuses_text_that_is_not_exactly_one_json_value) {
  for (const char* body :
       {"", "not json", R"({"topics":["/a"]} trailing)", R"({"topics":["/a"]} /* c */)"}) {
    EXPECT_THROW(vantrel::parse_active_topics(body), nlohmann::json::parse_error) << body;
  }
}

TEST(TopicChanges, removes_what_left_the_list_and_adds_what_joined_it) {
  const auto changes = vantrel::compare_topics({"/a", "/b"}, {"/b", "/c"});
  EXPECT_EQ(changes.to_remove, Topics{"/a"});
  EXPECT_EQ(changes.to_add, Topics{"/c"});

  const auto same = vantrel::compare_topics({"/a"}, {"/a"});
  EXPECT_TRUE(same.to_remove.empty());
  EXPECT_TRUE(same.to_add.empty());

  const auto emptied = vantrel::compare_topics({"/a", "/b"}, {});
  EXPECT_EQ(emptied.to_remove, (Topics{"/a", "/b"}));
  EXPECT_TRUE(emptied.to_add.empty());
}

}  // namespace
