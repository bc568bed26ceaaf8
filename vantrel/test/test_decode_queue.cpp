// The queue between the subscriptions and the decoder: order, its own thread, a bound that makes
// the pusher wait, and nothing left unhandled at the end.
#include "vantrel/decode_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <rcutils/allocator.h>

#include "test_support/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using vantrel::DecodeQueue;
using vantrel::ReceivedMessage;

// Sets buffer_length to the requested size so that each message weighs `bytes` bytes against the
// queue's byte bound.
ReceivedMessage received(const std::string& topic, size_t bytes = 100) {
  auto message =
      std::make_shared<rclcpp::SerializedMessage>(bytes, rcutils_get_default_allocator());
  message->get_rcl_serialized_message().buffer_length = bytes;
  return {message, topic, "std_msgs/msg/String", 1.5};
}

TEST(DecodeQueue, handles_every_message_in_order_on_its_own_thread_before_it_is_destroyed) {
  std::vector<std::string> handled;  // written by the queue's thread only, read after it ended
  std::thread::id handler_thread;
  {
    // The 1 << 20 byte bound is far above 500 × 100 bytes, so no push waits. Destroying the queue
    // at the end of this block must still let every queued message be handled.
    DecodeQueue queue(
        [&](ReceivedMessage& message) {
          std::this_thread::sleep_for(50us);  // slower than the pushes: most are still queued
          handled.push_back(message.topic);
          handler_thread = std::this_thread::get_id();
        },
        1 << 20);
    for (int i = 0; i < 500; ++i) {
      queue.push(received("/t" + std::to_string(i)));
    }
  }
  ASSERT_EQ(handled.size(), 500u);
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(handled[static_cast<size_t>(i)], "/t" + std::to_string(i));
  }
  EXPECT_NE(handler_thread, std::this_thread::get_id());
}

// The bound of 200 bytes holds two 100-byte messages. /first is already with the handler and off
// the queue, so /second and /third fill it, and the push of /fourth must block.
TEST(DecodeQueue, a_push_beyond_the_bound_waits_until_the_handler_makes_room) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  std::atomic<int> handled{0};
  DecodeQueue queue(
      [&](ReceivedMessage&) {
        ++started;
        released.wait();
        ++handled;
      },
      200);
  queue.push(received("/first"));
  ASSERT_TRUE(test_support::wait_until([&] { return started.load() == 1; }))
      << "the handler holds /first, off the queue";
  queue.push(received("/second"));
  queue.push(received("/third"));  // 200 bytes queued: the bound
  std::atomic<bool> fourth_pushed{false};
  std::thread pusher([&] {
    queue.push(received("/fourth"));
    fourth_pushed = true;
  });
  // This is the window in which the fourth push must still be blocked, before the handler is
  // released.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fourth_pushed.load()) << "pushed past the bound";
  release.set_value();
  pusher.join();
  EXPECT_TRUE(fourth_pushed.load());
  EXPECT_TRUE(test_support::wait_until([&] { return handled.load() == 4; }));
}

TEST(DecodeQueue, a_handler_that_throws_does_not_end_the_queue) {
  std::atomic<int> handled{0};
  {
    // The handler throws for /bad, yet /good is still handled before destruction, so exactly one
    // message is counted.
    DecodeQueue queue(
        [&](ReceivedMessage& message) {
          if (message.topic == "/bad") {
            throw std::runtime_error("undecodable");
          }
          ++handled;
        },
        1 << 20);
    queue.push(received("/bad"));
    queue.push(received("/good"));
  }
  EXPECT_EQ(handled.load(), 1);
}

}  // namespace
