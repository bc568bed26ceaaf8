/*
 * Checks the name-based action factory. Each known name, including the empty string, must produce
 * an action of the matching concrete type, which is tested through a dynamic_cast predicate stored
 * beside the name. Any other name throws a runtime_error whose text is a fixed prefix followed by
 * the name unchanged. That covers names differing only in case, names with a leading or trailing
 * space, names with a trailing newline, and unrelated names.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "actions/common_action.hpp"
#include "actions/example_action.hpp"
#include "actions/kestin_action.hpp"
#include "tarnwick/action.hpp"

namespace {

using tarnwick::Action;

// Pairs a factory name with a function pointer that tests the created object's type. The pointer
// lets one parameterised test check a different class per case.
struct KnownName {
  const char* name;
  bool (*is_expected_type)(const Action&);
};

template <typename T>
bool is(const Action& action) {
  // True when the dynamic type is T or a class derived from T, so a subclass of the expected
  // action would also pass.
  return dynamic_cast<const T*>(&action) != nullptr;
}

class ActionFactoryKnownTest : public ::testing::TestWithParam<KnownName> {};

TEST_P(ActionFactoryKnownTest, creates_the_action_of_that_name) {
  const std::shared_ptr<Action> action = Action::create(GetParam().name);
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(GetParam().is_expected_type(*action)) << GetParam().name;
}

// The empty name is expected to yield the same type as "common".
INSTANTIATE_TEST_SUITE_P(Names, ActionFactoryKnownTest,
                         ::testing::Values(KnownName{"common", &is<tarnwick::CommonAction>},
                                           KnownName{"", &is<tarnwick::CommonAction>},
                                           KnownName{"example", &is<tarnwick::ExampleAction>},
                                           KnownName{"kestin", &is<tarnwick::KestinAction>}));

class ActionFactoryUnknownTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ActionFactoryUnknownTest, rejects_names_that_differ_in_case_or_spaces) {
  try {
    Action::create(GetParam());
    // Reached only when create returns normally. An exception other than runtime_error escapes the
    // try and fails the test through gtest instead.
    FAIL() << "created an action for '" << GetParam() << "'";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Unknown action type: " + GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ActionFactoryUnknownTest,
                         ::testing::Values("Common", "EXAMPLE", "kestin ", " common", "Kestin",
                                           "http", "common\n"));

}  // namespace
