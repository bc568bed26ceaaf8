#pragma once

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace tarnwick {
namespace detail {

/// The part of a source path after its last '/'.
inline const char* source_base_name(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash != nullptr ? slash + 1 : file;
}

/// "[<base name of file>:<line>] " followed by the printf-style text; "Format Error" (no prefix)
/// when the text cannot be formatted. Every argument must be a printf scalar (a number, an enum or
/// a pointer): a class object such as std::string does not compile, pass its .c_str() instead.
template <typename... Args>
std::string format_string(const char* file, int line, const char* format, Args... args) {
  // A class object in a C variadic call is undefined behaviour that no warning catches here,
  // since the non-literal format warning is off for this function.
  static_assert((std::is_scalar_v<Args> && ...),
                "format_string takes printf scalars only: pass a std::string as .c_str()");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int size = std::snprintf(nullptr, 0, format, args...);
  // n + 1 bytes are needed; a negative n is an error, INT_MAX leaves no room for the terminator.
  if (size < 0 || size == INT_MAX) {
    return "Format Error";
  }
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(buffer.data(), buffer.size(), format, args...);
#pragma GCC diagnostic pop
  return "[" + std::string(source_base_name(file)) + ":" + std::to_string(line) + "] " +
         std::string(buffer.data(), static_cast<size_t>(size));
}

/// The same prefix before `message`, taken verbatim (a '%' stays a '%').
inline std::string format_string(const char* file, int line, const char* message) {
  return "[" + std::string(source_base_name(file)) + ":" + std::to_string(line) + "] " + message;
}

}  // namespace detail
}  // namespace tarnwick
