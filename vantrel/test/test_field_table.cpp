// Field tables built from the introspection descriptions of installed test_msgs types, and
// the kind of each introspection type id.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <vantrel/field_table.hpp>

#include "ros_types.hpp"

namespace {

using rosidl_typesupport_introspection_cpp::MessageMember;
using rosidl_typesupport_introspection_cpp::MessageMembers;
using tarnwick::MessageField;
using tarnwick::RosDataType;
using vantrel_test::field_table_of;

// Looks a field up by name and throws on a miss, so a missing field fails the test instead of
// reading a bad reference.
const MessageField& field(const std::vector<MessageField>& fields, const std::string& name) {
  for (const MessageField& f : fields) {
    if (f.name == name) {
      return f;
    }
  }
  throw std::runtime_error("no field " + name);
}

TEST(FieldTable, type_ids_map_to_kinds_of_the_same_value_except_unsupported_ones) {
  // convert_to_rostype maps only scalar and string ids. Id 18, which the hand-made members below
  // use for nested messages, comes back UNSUPPORTED here, so nesting is decided in
  // build_message_fields.
  const std::pair<int, RosDataType> cases[] = {
      {0, RosDataType::UNSUPPORTED},   {1, RosDataType::FLOAT32},
      {2, RosDataType::FLOAT64},       {3, RosDataType::UNSUPPORTED},
      {4, RosDataType::UNSUPPORTED},   {5, RosDataType::UNSUPPORTED},
      {6, RosDataType::BOOL},          {7, RosDataType::BYTE},
      {8, RosDataType::UINT8},         {9, RosDataType::INT8},
      {10, RosDataType::UINT16},       {11, RosDataType::INT16},
      {12, RosDataType::UINT32},       {13, RosDataType::INT32},
      {14, RosDataType::UINT64},       {15, RosDataType::INT64},
      {16, RosDataType::STRING},       {17, RosDataType::UNSUPPORTED},
      {18, RosDataType::UNSUPPORTED},  {99, RosDataType::UNSUPPORTED},
      {255, RosDataType::UNSUPPORTED},
  };
  for (const auto& [id, kind] : cases) {
    EXPECT_EQ(vantrel::convert_to_rostype(static_cast<uint8_t>(id)), kind) << "type id " << id;
  }
}

// The table keeps declaration order. char_value comes out as UINT8, so no separate char kind is
// needed.
TEST(FieldTable, basic_types_are_builtin_scalars_in_declaration_order_with_char_as_uint8) {
  const auto fields = field_table_of("test_msgs/msg/BasicTypes");
  const std::vector<std::pair<std::string, RosDataType>> expected = {
      {"bool_value", RosDataType::BOOL},       {"byte_value", RosDataType::BYTE},
      {"char_value", RosDataType::UINT8},      {"float32_value", RosDataType::FLOAT32},
      {"float64_value", RosDataType::FLOAT64}, {"int8_value", RosDataType::INT8},
      {"uint8_value", RosDataType::UINT8},     {"int16_value", RosDataType::INT16},
      {"uint16_value", RosDataType::UINT16},   {"int32_value", RosDataType::INT32},
      {"uint32_value", RosDataType::UINT32},   {"int64_value", RosDataType::INT64},
      {"uint64_value", RosDataType::UINT64}};
  ASSERT_EQ(fields.size(), expected.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(fields[i].name, expected[i].first);
    EXPECT_EQ(fields[i].type, expected[i].second);
    EXPECT_TRUE(fields[i].is_builtin);
    EXPECT_FALSE(fields[i].is_array);
    EXPECT_FALSE(fields[i].is_upper_bound);
    EXPECT_TRUE(fields[i].message_namespace.empty());
    EXPECT_TRUE(fields[i].nested_fields.empty());
  }
}

struct ShapeCase {
  const char* type;
  size_t array_size;
  bool is_upper_bound;
};

class CollectionShapes : public ::testing::TestWithParam<ShapeCase> {};

// Each type has 32 fields. The first 31 are collections, and the last is a scalar int32 named
// alignment_check, which is why the loop stops one short.
TEST_P(CollectionShapes, every_collection_field_records_its_size_and_bound) {
  const ShapeCase& c = GetParam();
  const auto fields = field_table_of(c.type);
  ASSERT_EQ(fields.size(), 32u);
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_TRUE(fields[i].is_array);
    EXPECT_EQ(fields[i].array_size, c.array_size);
    EXPECT_EQ(fields[i].is_upper_bound, c.is_upper_bound);
  }
  EXPECT_EQ(field(fields, "string_values").type, RosDataType::STRING);
  const MessageField& alignment_check = fields.back();
  EXPECT_EQ(alignment_check.name, "alignment_check");
  EXPECT_FALSE(alignment_check.is_array);
  EXPECT_EQ(alignment_check.type, RosDataType::INT32);

  // A nested element keeps the "::" form of its namespace and the full 13-field BasicTypes table.
  const MessageField& nested = field(fields, "basic_types_values");
  EXPECT_FALSE(nested.is_builtin);
  EXPECT_EQ(nested.type, RosDataType::MESSAGE);
  EXPECT_EQ(nested.message_namespace, "test_msgs::msg");
  EXPECT_EQ(nested.nested_fields.size(), 13u);
  EXPECT_EQ(nested.nested_fields.front().name, "bool_value");
}

INSTANTIATE_TEST_SUITE_P(TestMsgs, CollectionShapes,
                         ::testing::Values(ShapeCase{"test_msgs/msg/Arrays", 3, false},
                                           ShapeCase{"test_msgs/msg/BoundedSequences", 3, true},
                                           ShapeCase{"test_msgs/msg/UnboundedSequences", 0,
                                                     false}));

TEST(FieldTable, nested_message_carries_the_nested_table) {
  const auto fields = field_table_of("test_msgs/msg/Nested");
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "basic_types_value");
  EXPECT_EQ(fields[0].type, RosDataType::MESSAGE);
  EXPECT_FALSE(fields[0].is_builtin);
  EXPECT_FALSE(fields[0].is_array);
  EXPECT_EQ(fields[0].nested_fields.size(), 13u);
}

// Sizes and bounds are kept per level. For example, a fixed array of 3 holds bounded inner
// sequences, and a bounded sequence holds unbounded ones with size 0.
TEST(FieldTable, multi_nested_keeps_each_level_of_arrays_and_bounds) {
  const auto fields = field_table_of("test_msgs/msg/MultiNested");
  ASSERT_EQ(fields.size(), 9u);
  const MessageField& fixed = field(fields, "array_of_bounded_sequences");
  EXPECT_TRUE(fixed.is_array);
  EXPECT_EQ(fixed.array_size, 3u);
  EXPECT_FALSE(fixed.is_upper_bound);
  EXPECT_TRUE(field(fixed.nested_fields, "int32_values").is_upper_bound);
  const MessageField& bounded = field(fields, "bounded_sequence_of_unbounded_sequences");
  EXPECT_TRUE(bounded.is_upper_bound);
  EXPECT_EQ(bounded.array_size, 3u);
  EXPECT_EQ(field(bounded.nested_fields, "int32_values").array_size, 0u);
  const MessageField& unbounded = field(fields, "unbounded_sequence_of_arrays");
  EXPECT_FALSE(unbounded.is_upper_bound);
  EXPECT_EQ(unbounded.array_size, 0u);
  EXPECT_EQ(field(unbounded.nested_fields, "basic_types_values").nested_fields.size(), 13u);
}

// rosidl gives an empty message a single uint8 placeholder member, so the table is never empty for
// installed types.
TEST(FieldTable, empty_message_has_rosidls_placeholder_member) {
  const auto fields = field_table_of("test_msgs/msg/Empty");
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "structure_needs_at_least_one_member");
  EXPECT_EQ(fields[0].type, RosDataType::UINT8);
}

// wstring fields are still built, marked as builtin but UNSUPPORTED, with their bounds kept. The
// decoder then rejects them only when an element is decoded.
TEST(FieldTable, wstrings_build_as_unsupported_builtins) {
  const auto fields = field_table_of("test_msgs/msg/WStrings");
  ASSERT_FALSE(fields.empty());
  for (const MessageField& f : fields) {
    EXPECT_EQ(f.type, RosDataType::UNSUPPORTED) << f.name;
    EXPECT_TRUE(f.is_builtin) << f.name;
  }
  EXPECT_TRUE(field(fields, "bounded_sequence_of_wstrings").is_upper_bound);
}

// Hand-made descriptions for what installed packages never contain.
MessageMember member(const char* name, uint8_t type_id,
                     const rosidl_message_type_support_t* nested = nullptr) {
  // Value-initialized, so the array flags and sizes are zero and the member reads as a scalar.
  MessageMember m{};
  m.name_ = name;
  m.type_id_ = type_id;
  m.members_ = nested;
  return m;
}

MessageMembers members_of(const char* name, const MessageMember* members, uint32_t count) {
  MessageMembers m{};
  // A fixed namespace lets the tests check that a nested field takes its namespace from the nested
  // description.
  m.message_namespace_ = "hand::msg";
  m.message_name_ = name;
  m.member_count_ = count;
  m.members_ = members;
  return m;
}

TEST(FieldTable, description_without_members_gives_an_empty_table) {
  const MessageMembers none = members_of("None", nullptr, 0);
  EXPECT_TRUE(vantrel::build_message_fields(&none).empty());
}

// Two cases are covered: a null nested pointer, and a type support whose data is null. In both,
// the error raised at the inner level names the field 'broken' and the outer build returns no
// partial table.
TEST(FieldTable, nested_member_without_type_support_fails_the_whole_table) {
  const rosidl_message_type_support_t no_data = {"rosidl_typesupport_introspection_cpp", nullptr,
                                                 nullptr};
  for (const rosidl_message_type_support_t* nested :
       {static_cast<decltype(&no_data)>(nullptr), &no_data}) {
    const MessageMember inner_members[] = {member("x", 8), member("broken", 18, nested)};
    const MessageMembers inner = members_of("Inner", inner_members, 2);
    const rosidl_message_type_support_t inner_support = {"rosidl_typesupport_introspection_cpp",
                                                         &inner, nullptr};
    const MessageMember outer_members[] = {member("head", 6), member("inner", 18, &inner_support)};
    const MessageMembers outer = members_of("Outer", outer_members, 2);
    try {
      vantrel::build_message_fields(&outer);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid message members for field: broken");
    }
  }
}

// Any id above the message id, here 200, is built as a nested message. The inner id 2 becomes
// FLOAT64, and the namespace comes from the inner description.
TEST(FieldTable, type_ids_above_message_are_nested_messages) {
  const MessageMember inner_members[] = {member("x", 2)};
  const MessageMembers inner = members_of("Inner", inner_members, 1);
  const rosidl_message_type_support_t inner_support = {"rosidl_typesupport_introspection_cpp",
                                                       &inner, nullptr};
  const MessageMember outer_members[] = {member("odd", 200, &inner_support)};
  const MessageMembers outer = members_of("Outer", outer_members, 1);
  const auto fields = vantrel::build_message_fields(&outer);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].type, RosDataType::MESSAGE);
  EXPECT_EQ(fields[0].message_namespace, "hand::msg");
  ASSERT_EQ(fields[0].nested_fields.size(), 1u);
  EXPECT_EQ(fields[0].nested_fields[0].type, RosDataType::FLOAT64);
}

}  // namespace
