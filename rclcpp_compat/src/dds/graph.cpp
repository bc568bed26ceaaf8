/*
 * Stores discovered DDS endpoints in a mutex-guarded map keyed by their 16-byte GUID. The
 * discovery callbacks insert, replace and remove entries. Queries return copies by value, so
 * callers never hold the lock and never see later changes.
 */
#include "dds/graph.hpp"

#include <algorithm>

namespace rclcpp_compat {

void Graph::upsert(const GraphEndpoint& endpoint) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Assignment overwrites any endpoint already stored under this GUID, so a repeated report
  // replaces the old record instead of adding a second one.
  endpoints_[endpoint.guid] = endpoint;
}

void Graph::remove(const std::array<uint8_t, 16>& guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  endpoints_.erase(guid);
}

void Graph::remove_participant(const std::array<uint8_t, 12>& prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = endpoints_.begin(); it != endpoints_.end();) {
    // The first 12 GUID bytes are the participant prefix, so a match selects every endpoint of
    // that participant.
    if (std::equal(prefix.begin(), prefix.end(), it->first.begin())) {
      it = endpoints_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<GraphEndpoint> Graph::endpoints() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<GraphEndpoint> result;
  result.reserve(endpoints_.size());
  for (const auto& entry : endpoints_) {
    result.push_back(entry.second);
  }
  return result;
}

std::vector<GraphEndpoint> Graph::endpoints_on(const std::string& dds_topic,
                                               rmw_endpoint_type_t kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<GraphEndpoint> result;
  for (const auto& entry : endpoints_) {
    if (entry.second.kind == kind && entry.second.dds_topic == dds_topic) {
      result.push_back(entry.second);
    }
  }
  return result;
}

}  // namespace rclcpp_compat
