#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarnwick/message_cache.hpp"

namespace tarnwick {

/// The delivery step: hands one batch of records on and reports whether it was delivered.
/// Runs on the node's executor thread; failures are logged and reported as false, not thrown.
class Action {
 public:
  virtual ~Action();

  /// True when the batch was accepted (the caller then deletes the records); an empty batch is
  /// true at once. The records are only read; their order is kept in what is sent or logged.
  virtual bool execute(const std::vector<MessageCache>& messages) = 0;

  /// A request in flight ends within about a second once `should_abort` answers true (the node
  /// asks whether ROS 2 is shutting down), and the batch counts as not delivered. Actions that
  /// send nothing ignore it.
  virtual void set_abort_check(std::function<bool()> should_abort);

  /// "common" or "" → CommonAction, "example" → ExampleAction, "kestin" → KestinAction, compared
  /// exactly. Throws std::runtime_error "Unknown action type: <type>" for any other name, and
  /// passes on the chosen action's constructor errors.
  static std::shared_ptr<Action> create(const std::string& type);
};

}  // namespace tarnwick
