#pragma once

namespace tarnwick {

// The rule engine runs on this machine; a URL is base + ":" + port + path.
inline constexpr const char SERVER_BASE_URL[] = "http://127.0.0.1";
inline constexpr const char SERVER_PORT[] = "22524";
inline constexpr const char ACTIVE_TOPICS_PATH[] = "/ruleEngine/activeTopics";
inline constexpr const char MESSAGES_PATH[] = "/ruleEngine/messages";

}  // namespace tarnwick
