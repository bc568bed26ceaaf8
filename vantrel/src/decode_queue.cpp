/*
 * Moves received messages from subscription callbacks to one worker thread, which calls the
 * handler on each in arrival order. push blocks while the queued bytes would pass max_bytes, and
 * the worker frees room as it takes each message. The destructor lets the worker drain the queue
 * before joining it.
 */
#include "vantrel/decode_queue.hpp"

#include <exception>
#include <utility>

namespace vantrel {

namespace {

size_t bytes_of(const ReceivedMessage& received) {
  return received.message ? received.message->get_rcl_serialized_message().buffer_length : 0;
}

}  // namespace

DecodeQueue::DecodeQueue(Handler handler, size_t max_bytes)
    : handler_(std::move(handler)), max_bytes_(max_bytes), worker_([this] { run(); }) {}

DecodeQueue::~DecodeQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void DecodeQueue::push(ReceivedMessage received) {
  const size_t bytes = bytes_of(received);
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue always accepts, so a message larger than the limit still gets in on its own.
  // With a limit of 100 and 60 bytes queued, a 50-byte push waits.
  changed_.wait(lock, [&] { return queue_.empty() || queued_bytes_ + bytes <= max_bytes_; });
  queued_bytes_ += bytes;
  queue_.push_back(std::move(received));
  changed_.notify_all();
}

void DecodeQueue::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;  // stopping, and everything queued was handled
    }
    ReceivedMessage received = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= bytes_of(received);
    changed_.notify_all();  // room for a waiting push
    lock.unlock();
    try {
      handler_(received);
    } catch (const std::exception&) {
      // The handler logs its own failures; one message must not end intake.
    }
    lock.lock();
  }
}

}  // namespace vantrel
