#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <rclcpp/serialized_message.hpp>

namespace vantrel {

/// A message as the subscription received it, waiting to be decoded.
struct ReceivedMessage {
  std::shared_ptr<rclcpp::SerializedMessage> message;
  std::string topic;
  std::string type;
  double received_at = 0;  ///< seconds since the Unix epoch
};

/// Hands received messages to a thread of its own, in arrival order, so the thread that takes
/// them from DDS only queues them: it is back for the next one within microseconds, however long
/// decoding and storing take, and a burst waits here instead of overflowing the subscription's
/// history. Holds at most `max_bytes` of serialized messages (always at least one); `push` waits
/// for room beyond that. The destructor handles everything still queued, then joins the thread.
class DecodeQueue {
 public:
  using Handler = std::function<void(ReceivedMessage&)>;

  /// `handler` runs on the queue's thread; an exception it throws is swallowed.
  DecodeQueue(Handler handler, size_t max_bytes);
  ~DecodeQueue();
  DecodeQueue(const DecodeQueue&) = delete;
  DecodeQueue& operator=(const DecodeQueue&) = delete;

  void push(ReceivedMessage received);

 private:
  void run();

  Handler handler_;
  const size_t max_bytes_;
  std::mutex mutex_;  ///< guards the four members below
  std::condition_variable changed_;
  std::deque<ReceivedMessage> queue_;
  size_t queued_bytes_ = 0;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the members above exist
};

}  // namespace vantrel
