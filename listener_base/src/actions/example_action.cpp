#include "actions/example_action.hpp"

#include "tarnwick/batch_document.hpp"
#include "tarnwick/logger.hpp"

namespace tarnwick {

ExampleAction::ExampleAction() = default;

ExampleAction::~ExampleAction() = default;

bool ExampleAction::execute(const std::vector<MessageCache>& messages) {
  if (messages.empty()) {
    return true;
  }
  const nlohmann::json entries = build_batch_entries(messages, parse_message_or_empty);
  // Invalid UTF-8 in a topic or type name is replaced rather than thrown: this action only logs,
  // and no record's content may end the process.
  const std::string text = entries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  TARNWICK_LOG(LogLevel::INFO, "batch send messages: %s", text.c_str());
  return true;
}

}  // namespace tarnwick
