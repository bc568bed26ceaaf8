// SerializedMessage owns its bytes: copies are deep, moves leave the source empty.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include <rclcpp/serialized_message.hpp>

namespace {

// Exercises how rclcpp::SerializedMessage owns its rcl byte array. with_bytes fills a message by
// writing straight into the rcl buffer and setting buffer_length by hand, and text_of reads
// buffer_length bytes back, so tests compare contents rather than pointers. The tests cover
// capacity at construction, deep copy and copy assignment, a move that empties its source yet
// leaves it assignable, reserve growing or dropping the contents, and release handing the array to
// the caller.
rclcpp::SerializedMessage with_bytes(const char* text) {
  const size_t length = std::strlen(text);
  rclcpp::SerializedMessage message(length);
  std::memcpy(message.get_rcl_serialized_message().buffer, text, length);
  message.get_rcl_serialized_message().buffer_length = length;
  return message;
}

std::string text_of(const rclcpp::SerializedMessage& message) {
  const auto& raw = message.get_rcl_serialized_message();
  return std::string(reinterpret_cast<const char*>(raw.buffer), raw.buffer_length);
}

TEST(SerializedMessage, starts_empty_with_the_requested_capacity) {
  rclcpp::SerializedMessage message(16);
  EXPECT_EQ(message.size(), 0u);
  EXPECT_EQ(message.capacity(), 16u);
  EXPECT_EQ(rclcpp::SerializedMessage().capacity(), 0u);
}

TEST(SerializedMessage, copy_is_deep) {
  auto original = with_bytes("abcd");
  rclcpp::SerializedMessage copy(original);
  // Changing the original after the copy proves the copy has its own buffer.
  original.get_rcl_serialized_message().buffer[0] = 'z';
  EXPECT_EQ(text_of(copy), "abcd");
  rclcpp::SerializedMessage assigned;
  assigned = copy;
  EXPECT_EQ(text_of(assigned), "abcd");
}

TEST(SerializedMessage, move_leaves_the_source_empty) {
  auto original = with_bytes("abcd");
  rclcpp::SerializedMessage moved(std::move(original));
  EXPECT_EQ(text_of(moved), "abcd");
  EXPECT_EQ(original.size(),
            0u);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(original.capacity(), 0u);
  // Assigning to the moved-from message shows it is still usable.
  original = with_bytes("again");
  EXPECT_EQ(text_of(original), "again");
}

TEST(SerializedMessage, reserve_grows_and_keeps_the_bytes) {
  auto message = with_bytes("abcd");
  message.reserve(1024);
  EXPECT_EQ(message.capacity(), 1024u);
  EXPECT_EQ(text_of(message), "abcd");
  // reserve(0) frees the buffer, so the size falls to 0 along with the capacity.
  message.reserve(0);
  EXPECT_EQ(message.capacity(), 0u);
  EXPECT_EQ(message.size(), 0u);
}

TEST(SerializedMessage, release_hands_over_the_array) {
  auto message = with_bytes("abcd");
  auto raw = message.release_rcl_serialized_message();
  EXPECT_EQ(raw.buffer_length, 4u);
  EXPECT_EQ(message.size(), 0u);
  // After release the message no longer owns the array, so the test must fini it itself;
  // RCUTILS_RET_OK shows the array was intact.
  EXPECT_EQ(rcutils_uint8_array_fini(&raw), RCUTILS_RET_OK);
}

}  // namespace
