// A message package written the way ROS 2 users write them, built against the installed prefix
// and installed into a prefix of its own, resolves like the packages shipped with the project.
#include <gtest/gtest.h>

#include <string>

#include "ament_index_cpp/get_package_prefix.hpp"
#include "rosidl_typesupport_introspection_cpp/field_types.hpp"
#include "type_support_loader.hpp"

namespace {

using rosidl_typesupport_introspection_cpp::MessageMembers;

TEST(FixturePackage, is_found_in_its_own_prefix_through_the_ament_index) {
  // FIXTURE_PREFIX is fixed at build time. The test passes only when the index resolves the
  // package to its own prefix rather than the project's.
  EXPECT_EQ(ament_index_cpp::get_package_prefix("fixture_msgs"), FIXTURE_PREFIX);
}

TEST(FixturePackage, cpp_handle_yields_the_members_of_the_user_message) {
  const auto loaded = interfaces_test::load_cpp_type_support("fixture_msgs", "RobotStatus");
  ASSERT_NE(loaded.handle, nullptr);
  // STREQ compares the text, so the identifier does not have to be the same pointer.
  EXPECT_STREQ(loaded.handle->typesupport_identifier, "rosidl_typesupport_cpp");
  const MessageMembers* members = interfaces_test::introspection_members(loaded.handle);
  ASSERT_NE(members, nullptr);
  EXPECT_STREQ(members->message_namespace_, "fixture_msgs::msg");
  EXPECT_STREQ(members->message_name_, "RobotStatus");
  // Asserting the count first stops the test before members_[4] could be read past a shorter
  // array.
  ASSERT_EQ(members->member_count_, 5u);
  EXPECT_STREQ(members->members_[4].name_, "active_faults");
  // An upper bound of true with array_size_ 8 is how introspection describes a sequence of at most
  // 8 elements.
  EXPECT_TRUE(members->members_[4].is_upper_bound_);
  EXPECT_EQ(members->members_[4].array_size_, 8u);
}

TEST(FixturePackage, nested_message_from_another_prefix_is_described) {
  const auto loaded = interfaces_test::load_cpp_type_support("fixture_msgs", "RobotStatus");
  const MessageMembers* members = interfaces_test::introspection_members(loaded.handle);
  ASSERT_NE(members, nullptr);
  const auto& header = members->members_[0];
  EXPECT_EQ(header.type_id_, rosidl_typesupport_introspection_cpp::ROS_TYPE_MESSAGE);
  ASSERT_NE(header.members_, nullptr);
  // A nested member's members_ is itself a type support handle, and its data is the nested
  // message's description. Header comes from std_msgs, which is installed under a different
  // prefix.
  const auto* header_members = static_cast<const MessageMembers*>(header.members_->data);
  EXPECT_STREQ(header_members->message_namespace_, "std_msgs::msg");
  EXPECT_STREQ(header_members->message_name_, "Header");
}

TEST(FixturePackage, service_request_and_response_are_messages_with_cpp_handles) {
  // The "srv" argument loads the request and response types as messages in the srv namespace.
  const auto request =
      interfaces_test::load_cpp_type_support("fixture_msgs", "SetMode_Request", "srv");
  const MessageMembers* request_members = interfaces_test::introspection_members(request.handle);
  ASSERT_NE(request_members, nullptr);
  EXPECT_STREQ(request_members->message_namespace_, "fixture_msgs::srv");
  EXPECT_STREQ(request_members->message_name_, "SetMode_Request");
  ASSERT_EQ(request_members->member_count_, 1u);
  EXPECT_STREQ(request_members->members_[0].name_, "mode");

  const auto response =
      interfaces_test::load_cpp_type_support("fixture_msgs", "SetMode_Response", "srv");
  const MessageMembers* response_members = interfaces_test::introspection_members(response.handle);
  ASSERT_NE(response_members, nullptr);
  EXPECT_STREQ(response_members->message_name_, "SetMode_Response");
  EXPECT_EQ(response_members->member_count_, 2u);
}

TEST(FixturePackage, cpp_handle_function_returns_null_for_an_unknown_identifier) {
  const auto loaded = interfaces_test::load_cpp_type_support("fixture_msgs", "Heartbeat");
  // Asked for the C flavour's identifier, the C++ handle returns null rather than falling back to
  // itself.
  EXPECT_EQ(loaded.handle->func(loaded.handle, "rosidl_typesupport_c"), nullptr);
}

}  // namespace
