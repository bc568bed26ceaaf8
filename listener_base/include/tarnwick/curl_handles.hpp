#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>

namespace tarnwick {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

/// Sole owner of a libcurl easy handle.
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
/// Sole owner of a libcurl string list (request header lines).
using CurlHeaderList = std::unique_ptr<curl_slist, CurlSlistDeleter>;

/// Appends `line` to `list`; throws std::bad_alloc when libcurl cannot (the list stays intact).
void append_header_line(CurlHeaderList& list, const std::string& line);

/// One "name: value" line per entry, in the map's (ascending) order; null for an empty map.
CurlHeaderList make_header_list(const std::map<std::string, std::string>& headers);

}  // namespace tarnwick
