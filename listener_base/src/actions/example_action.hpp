#pragma once

#include <vector>

#include "tarnwick/action.hpp"

namespace tarnwick {

/// Delivers nothing: writes each batch's entries as one INFO log line and reports success.
class ExampleAction : public Action {
 public:
  ExampleAction();
  ~ExampleAction() override;

  bool execute(const std::vector<MessageCache>& messages) override;
};

}  // namespace tarnwick
