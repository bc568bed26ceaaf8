/*
 * Defines the Action base's defaults and the factory that maps a type name to a concrete action.
 */
#include <stdexcept>

#include "actions/common_action.hpp"
#include "actions/example_action.hpp"
#include "actions/kestin_action.hpp"
#include "tarnwick/action.hpp"

namespace tarnwick {

Action::~Action() = default;

// Actions that cannot interrupt a transfer ignore the predicate.
void Action::set_abort_check(std::function<bool()> /*should_abort*/) {}

std::shared_ptr<Action> Action::create(const std::string& type) {
  // An empty name is treated as "common". Any name not listed below throws std::runtime_error.
  if (type == "common" || type.empty()) {
    return std::make_shared<CommonAction>();
  }
  if (type == "example") {
    return std::make_shared<ExampleAction>();
  }
  if (type == "kestin") {
    return std::make_shared<KestinAction>();
  }
  throw std::runtime_error("Unknown action type: " + type);
}

}  // namespace tarnwick
