#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnwick_tools {

/// How the stand-in misbehaves on purpose.
enum class Fault {
  none,                 ///< "ok": answers normally
  fail500,              ///< answers 500
  hang,                 ///< holds each request unanswered while the fault lasts, then 503
  invalid_topics_json,  ///< the topic list is answered with a body that is not JSON
  slow,                 ///< answers normally after a delay
};

/// Which rule-engine endpoints a fault applies to.
enum class FaultScope { all, topics, messages };

std::optional<Fault> fault_from_name(const std::string& name);
std::string fault_name(Fault fault);
std::optional<FaultScope> scope_from_name(const std::string& name);
std::string scope_name(FaultScope scope);

/// The fault in force, changed at run time from any thread; a timed fault ends by itself.
class FaultMode {
 public:
  using Clock = std::chrono::steady_clock;

  /// Replaces the current fault; `duration` empty: until replaced; `delay` is how long a slow
  /// answer waits. Wakes held requests.
  void set(Fault fault, FaultScope scope, std::optional<std::chrono::milliseconds> duration,
           std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
  /// The fault for a request to the topics (`topics` true) or the messages endpoint.
  Fault current(bool topics) const;
  /// Describes the fault in force, e.g. {"endpoints":"all","mode":"hang","seconds_left":3.5}.
  nlohmann::json describe() const;
  /// Blocks while a hang applies to that endpoint; returns at once after `release_all`.
  void wait_while_hanging(bool topics);
  /// Waits out the delay of a slow answer; returns at once after `release_all`.
  void wait_slow_answer();
  /// Ends every wait for good (the server is stopping).
  void release_all();

 private:
  Fault current_locked(bool topics) const;

  mutable std::mutex mutex_;  ///< guards the five members below
  std::condition_variable changed_;
  Fault fault_ = Fault::none;
  FaultScope scope_ = FaultScope::all;
  std::optional<Clock::time_point> until_;
  std::chrono::milliseconds delay_{1000};
  bool released_ = false;
};

}  // namespace tarnwick_tools
