#pragma once

#include <string>

namespace tarnwick {

// The rule engine runs on this machine; a URL is base + ":" + port + path.
inline constexpr const char SERVER_BASE_URL[] = "http://127.0.0.1";
inline constexpr const char SERVER_PORT[] = "22524";
inline constexpr const char ACTIVE_TOPICS_PATH[] = "/ruleEngine/activeTopics";
inline constexpr const char MESSAGES_PATH[] = "/ruleEngine/messages";

/// The rule engine's URL for `path`.
inline std::string server_url(const char* path) {
  return std::string(SERVER_BASE_URL) + ":" + SERVER_PORT + path;
}

}  // namespace tarnwick
