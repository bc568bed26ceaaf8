#pragma once

#include <curl/curl.h>

#include <functional>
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

/// Makes the handle ask `should_abort` about once a second during a transfer (and as it starts)
/// and end it with CURLE_ABORTED_BY_CALLBACK once it answers true; an empty function turns the
/// question off. The function must outlive the handle's transfers.
void apply_abort_check(CURL* handle, const std::function<bool()>& should_abort);

/// One "name: value" line per entry, in the map's (ascending) order; null for an empty map.
CurlHeaderList make_header_list(const std::map<std::string, std::string>& headers);

}  // namespace tarnwick
