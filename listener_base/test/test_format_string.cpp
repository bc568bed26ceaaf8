/*
 * Tests format_string, which puts "[name:line] " before a printf-style message. The name is the
 * text after the last slash, or the whole name when there is no slash. A call with no arguments
 * keeps its text verbatim, and long results are not cut short. A formatting failure yields "Format
 * Error" with no prefix.
 */
#include "tarnwick/format_string.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using tarnwick::detail::format_string;

TEST(FormatString, prefixes_the_base_name_of_the_file_and_the_line) {
  EXPECT_EQ(format_string("/x/y/z", 7, "x=%d", 5), "[z:7] x=5");
}

TEST(FormatString, uses_the_whole_file_name_when_it_has_no_slash) {
  EXPECT_EQ(format_string("main.cpp", 12, "%s-%s", "a", "b"), "[main.cpp:12] a-b");
}

TEST(FormatString, formats_the_argument_kinds_call_sites_pass) {
  char name[] = "chatter";
  EXPECT_EQ(format_string("f", 1, "%zu|%ld|%s|%s", size_t{3}, long{-4}, "c", name),
            "[f:1] 3|-4|c|chatter");
  int value = 0;
  char pointer_text[32];
  // The text of %p depends on the platform, so the expected text comes from snprintf itself.
  std::snprintf(pointer_text, sizeof(pointer_text), "%p", static_cast<void*>(&value));
  EXPECT_EQ(format_string("f", 1, "%p %d", static_cast<void*>(&value), 9),
            "[f:1] " + std::string(pointer_text) + " 9");
  EXPECT_EQ(format_string("f", 1, "%ld of %lu", long{2}, 5ul), "[f:1] 2 of 5");
}

TEST(FormatString, argument_free_text_is_taken_verbatim) {
  EXPECT_EQ(format_string("/src/a.cpp", 3, "100%"), "[a.cpp:3] 100%");
  // With no arguments the format is not interpreted, so conversions with nothing to match stay as
  // written.
  EXPECT_EQ(format_string("/src/a.cpp", 3, "%s %d"), "[a.cpp:3] %s %d");
}

TEST(FormatString, keeps_long_texts_whole) {
  const std::string long_text(100000, 'q');
  EXPECT_EQ(format_string("f", 1, "%s!", long_text.c_str()), "[f:1] " + long_text + "!");
}

TEST(FormatString, unformattable_text_gives_format_error_without_prefix) {
  // A wide character without a narrow form in the "C" locale makes snprintf fail.
  const wchar_t not_ascii[] = {static_cast<wchar_t>(0x20AC), 0};
  EXPECT_EQ(format_string("/x/y/z", 7, "%ls", not_ascii), "Format Error");
}

}  // namespace
