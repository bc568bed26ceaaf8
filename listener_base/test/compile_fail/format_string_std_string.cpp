// Must not compile: a std::string passed to format_string instead of its .c_str().
#include <string>

#include "tarnwick/format_string.hpp"

std::string text_of_a_call_that_passes_a_std_string() {
  const std::string topic = "/chatter";
  return tarnwick::detail::format_string(__FILE__, __LINE__, "topic %s", topic);
}
