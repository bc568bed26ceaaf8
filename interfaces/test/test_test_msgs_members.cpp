// The introspection descriptions reached through the rosidl_typesupport_cpp handles of
// test_msgs describe every field kind: fixed arrays, bounded sequences and nested messages.
#include <gtest/gtest.h>

#include <string>

#include "rosidl_typesupport_introspection_cpp/field_types.hpp"
#include "type_support_loader.hpp"

namespace {

using rosidl_typesupport_introspection_cpp::MessageMember;
using rosidl_typesupport_introspection_cpp::MessageMembers;

// members_of stores each load result in loaded_, which lives as long as the test. Each call
// overwrites the previous result, so a test should use one type's description at a time.
class TestMsgsIntrospection : public ::testing::Test {
 protected:
  const MessageMembers& members_of(const std::string& type) {
    loaded_ = interfaces_test::load_cpp_type_support("test_msgs", type);
    const MessageMembers* members = interfaces_test::introspection_members(loaded_.handle);
    // It throws instead of using ASSERT because the function returns a reference. gtest reports
    // the uncaught exception as a test failure.
    if (members == nullptr) {
      throw std::runtime_error("no introspection description for test_msgs/msg/" + type);
    }
    return *members;
  }

  // This is a linear search that compares the name with each member's C string. An absent name
  // throws, which fails the test.
  static const MessageMember& member(const MessageMembers& members, const std::string& name) {
    for (uint32_t i = 0; i < members.member_count_; ++i) {
      if (name == members.members_[i].name_) {
        return members.members_[i];
      }
    }
    throw std::runtime_error("no member " + name);
  }

  interfaces_test::LoadedTypeSupport loaded_;
};

TEST_F(TestMsgsIntrospection, bounded_sequences_are_arrays_with_an_upper_bound_of_three) {
  const MessageMembers& members = members_of("BoundedSequences");
  ASSERT_EQ(members.member_count_, 32u);
  // The loop stops one member early because the last member, alignment_check, is a plain int32
  // that is checked below. With 32 members, indices 0 to 30 are the 31 sequences.
  for (uint32_t i = 0; i + 1 < members.member_count_; ++i) {
    // SCOPED_TRACE adds the member's name to every failure reported inside this iteration.
    SCOPED_TRACE(members.members_[i].name_);
    EXPECT_TRUE(members.members_[i].is_array_);
    EXPECT_TRUE(members.members_[i].is_upper_bound_);
    EXPECT_EQ(members.members_[i].array_size_, 3u);
  }
  const MessageMember& alignment_check = member(members, "alignment_check");
  EXPECT_FALSE(alignment_check.is_array_);
  EXPECT_EQ(alignment_check.type_id_, rosidl_typesupport_introspection_cpp::ROS_TYPE_INT32);
}

TEST_F(TestMsgsIntrospection, fixed_arrays_have_their_size_and_no_upper_bound) {
  const MessageMembers& members = members_of("Arrays");
  ASSERT_EQ(members.member_count_, 32u);
  // The layout matches BoundedSequences: 31 arrays of 3 and a final member that is not an array.
  // Here the arrays are fixed, so they have no upper bound.
  for (uint32_t i = 0; i + 1 < members.member_count_; ++i) {
    SCOPED_TRACE(members.members_[i].name_);
    EXPECT_TRUE(members.members_[i].is_array_);
    EXPECT_FALSE(members.members_[i].is_upper_bound_);
    EXPECT_EQ(members.members_[i].array_size_, 3u);
  }
  // For an array member, type_id_ gives the element type.
  EXPECT_EQ(member(members, "float64_values").type_id_,
            rosidl_typesupport_introspection_cpp::ROS_TYPE_DOUBLE);
  EXPECT_EQ(member(members, "string_values").type_id_,
            rosidl_typesupport_introspection_cpp::ROS_TYPE_STRING);
}

TEST_F(TestMsgsIntrospection, unbounded_sequences_are_arrays_of_size_zero_without_bound) {
  const MessageMember& values = member(members_of("UnboundedSequences"), "int32_values");
  EXPECT_TRUE(values.is_array_);
  EXPECT_FALSE(values.is_upper_bound_);
  // A size of 0 with no bound marks an unbounded sequence. This sets it apart from a bounded one
  // (size 3 with a bound) and a fixed array (size 3 without a bound).
  EXPECT_EQ(values.array_size_, 0u);
}

TEST_F(TestMsgsIntrospection, nested_member_points_to_the_type_support_of_the_nested_message) {
  const MessageMember& nested = member(members_of("Nested"), "basic_types_value");
  EXPECT_EQ(nested.type_id_, rosidl_typesupport_introspection_cpp::ROS_TYPE_MESSAGE);
  EXPECT_FALSE(nested.is_array_);
  ASSERT_NE(nested.members_, nullptr);
  // The nested handle already uses the introspection identifier, so its data can be cast straight
  // to MessageMembers.
  EXPECT_STREQ(nested.members_->typesupport_identifier, "rosidl_typesupport_introspection_cpp");
  const auto* basic_types = static_cast<const MessageMembers*>(nested.members_->data);
  EXPECT_STREQ(basic_types->message_namespace_, "test_msgs::msg");
  EXPECT_STREQ(basic_types->message_name_, "BasicTypes");
  // The count of 13 matches the BasicTypes row in the type support test table.
  EXPECT_EQ(basic_types->member_count_, 13u);
}

TEST_F(TestMsgsIntrospection, multi_nested_sequences_of_messages_keep_their_kind) {
  const MessageMembers& members = members_of("MultiNested");
  const MessageMember& fixed = member(members, "array_of_bounded_sequences");
  EXPECT_EQ(fixed.type_id_, rosidl_typesupport_introspection_cpp::ROS_TYPE_MESSAGE);
  EXPECT_FALSE(fixed.is_upper_bound_);
  EXPECT_EQ(fixed.array_size_, 3u);
  const MessageMember& bounded = member(members, "bounded_sequence_of_arrays");
  EXPECT_TRUE(bounded.is_upper_bound_);
  EXPECT_EQ(bounded.array_size_, 3u);
  const MessageMember& unbounded = member(members, "unbounded_sequence_of_unbounded_sequences");
  EXPECT_FALSE(unbounded.is_upper_bound_);
  EXPECT_EQ(unbounded.array_size_, 0u);
  // For a sequence of messages, members_ points to the element message's description, here
  // UnboundedSequences.
  EXPECT_STREQ(static_cast<const MessageMembers*>(unbounded.members_->data)->message_name_,
               "UnboundedSequences");
}

}  // namespace
