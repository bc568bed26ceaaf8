#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tarnwick {

/// The result of one CurlClient request, returned by value.
struct HttpResponse {
  int32_t statusCode = 0;  ///< Status of the final response; 0 when none was obtained.
  std::string body;        ///< Response body as received (also kept on failure).
  std::map<std::string, std::string> headers;  ///< Header name (case kept) to value.
  bool success = false;                        ///< Completed with a status from 200 to 299.
  std::string error;  ///< Empty on success; libcurl's text, "HTTP <code>" or a setup error.
};

/// 200 to 299 inclusive: the code minus 200, taken as unsigned, is at most 99.
inline bool is_success_status(long code) { return static_cast<uint64_t>(code) - 200u <= 99u; }

}  // namespace tarnwick
