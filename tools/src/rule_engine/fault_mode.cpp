#include "rule_engine/fault_mode.hpp"

#include <cstddef>
#include <utility>

namespace tarnwick_tools {

namespace {

constexpr std::pair<Fault, const char*> kFaultNames[] = {
    {Fault::none, "ok"},   {Fault::fail500, "fail500"},
    {Fault::hang, "hang"}, {Fault::invalid_topics_json, "invalid_topics_json"},
    {Fault::slow, "slow"},
};
constexpr std::pair<FaultScope, const char*> kScopeNames[] = {
    {FaultScope::all, "all"},
    {FaultScope::topics, "topics"},
    {FaultScope::messages, "messages"},
};

// A linear search over the table; an unknown name gives nullopt, which serve_control answers with
// 400.
template <typename T, size_t N>
std::optional<T> value_named(const std::pair<T, const char*> (&names)[N], const std::string& name) {
  for (const auto& [value, text] : names) {
    if (name == text) {
      return value;
    }
  }
  return std::nullopt;
}

template <typename T, size_t N>
std::string name_of(const std::pair<T, const char*> (&names)[N], T wanted) {
  for (const auto& [value, text] : names) {
    if (value == wanted) {
      return text;
    }
  }
  // Reached only for an enum value missing from the table.
  return "?";
}

}  // namespace

std::optional<Fault> fault_from_name(const std::string& name) {
  return value_named(kFaultNames, name);
}

std::string fault_name(Fault fault) { return name_of(kFaultNames, fault); }

std::optional<FaultScope> scope_from_name(const std::string& name) {
  return value_named(kScopeNames, name);
}

std::string scope_name(FaultScope scope) { return name_of(kScopeNames, scope); }

void FaultMode::set(Fault fault, FaultScope scope,
                    std::optional<std::chrono::milliseconds> duration,
                    std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    delay_ = delay;
    scope_ = scope;
    until_.reset();
    if (duration) {
      // The end time is fixed at the moment the fault is set.
      until_ = Clock::now() + *duration;
    }
  }
  // Notifies after the lock is released, so woken waiters do not block on it at once; a held hang
  // then rechecks the new fault.
  changed_.notify_all();
}

Fault FaultMode::current(bool topics) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_locked(topics);
}

Fault FaultMode::current_locked(bool topics) const {
  // An expired fault reads as none without fault_ being changed.
  if (until_ && Clock::now() >= *until_) {
    return Fault::none;
  }
  // A scope that names the other endpoint hides the fault: a topics request under scope messages
  // sees none.
  if (scope_ == (topics ? FaultScope::messages : FaultScope::topics)) {
    return Fault::none;
  }
  // A broken topic list says nothing about the messages endpoint.
  if (fault_ == Fault::invalid_topics_json && !topics) {
    return Fault::none;
  }
  return fault_;
}

nlohmann::json FaultMode::describe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool expired = until_ && Clock::now() >= *until_;
  // After expiry, mode reads "ok" while endpoints still shows the last scope.
  nlohmann::json description = {{"mode", fault_name(expired ? Fault::none : fault_)},
                                {"endpoints", scope_name(scope_)}};
  if (fault_ == Fault::slow && !expired) {
    description["delay_ms"] = delay_.count();
  }
  if (until_ && !expired) {
    description["seconds_left"] = std::chrono::duration<double>(*until_ - Clock::now()).count();
  }
  return description;
}

void FaultMode::wait_while_hanging(bool topics) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is rechecked after every wake, because a wake may be spurious, may come from an
  // unrelated set, or may come from reaching until_. This lets a timed hang end on its own without
  // any notify.
  while (!released_ && current_locked(topics) == Fault::hang) {
    if (until_) {
      changed_.wait_until(lock, *until_);
    } else {
      changed_.wait(lock);
    }
  }
}

void FaultMode::wait_slow_answer() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto until = Clock::now() + delay_;
  // The delay is read once, at the start. A set during the wait wakes the thread, but the
  // predicate keeps it waiting until the original deadline unless released.
  changed_.wait_until(lock, until, [this] { return released_; });
}

void FaultMode::release_all() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // released_ is never reset, so after release_all no hang or slow answer waits again.
    released_ = true;
  }
  changed_.notify_all();
}

}  // namespace tarnwick_tools
