// Every installed message package resolves as the agent resolves it: ament index, then
// lib<package>__rosidl_typesupport_cpp.so, then the exported handle function.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "ament_index_cpp/get_package_prefix.hpp"
#include "ament_index_cpp/get_resource.hpp"
#include "ament_index_cpp/has_resource.hpp"
#include "type_support_loader.hpp"

namespace {

// Each row gives a package, a message type, its expected member count, and the names of its first
// and last members.
struct TypeCase {
  const char* package;
  const char* type;
  uint32_t member_count;
  const char* first_member;
  const char* last_member;
};

// This lets gtest print a parameter as package/msg/Type in test names and failures instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const TypeCase& c) {
  return out << c.package << "/msg/" << c.type;
}

// The Empty row expects one member because rosidl gives every message with no fields a placeholder
// member.
const TypeCase kTypes[] = {
    {"builtin_interfaces", "Time", 2, "sec", "nanosec"},
    {"builtin_interfaces", "Duration", 2, "sec", "nanosec"},
    {"std_msgs", "String", 1, "data", "data"},
    {"std_msgs", "Int32", 1, "data", "data"},
    {"std_msgs", "Header", 2, "stamp", "frame_id"},
    {"std_msgs", "UInt8MultiArray", 2, "layout", "data"},
    {"std_msgs", "MultiArrayDimension", 3, "label", "stride"},
    {"std_msgs", "Empty", 1, "structure_needs_at_least_one_member",
     "structure_needs_at_least_one_member"},
    {"geometry_msgs", "Quaternion", 4, "x", "w"},
    {"geometry_msgs", "PoseStamped", 2, "header", "pose"},
    {"geometry_msgs", "TransformStamped", 3, "header", "transform"},
    {"sensor_msgs", "Imu", 7, "header", "linear_acceleration_covariance"},
    {"sensor_msgs", "LaserScan", 10, "header", "intensities"},
    {"sensor_msgs", "NavSatFix", 7, "header", "position_covariance_type"},
    {"sensor_msgs", "BatteryState", 16, "header", "serial_number"},
    {"sensor_msgs", "PointCloud2", 9, "header", "is_dense"},
    {"test_msgs", "BasicTypes", 13, "bool_value", "uint64_value"},
    {"test_msgs", "Nested", 1, "basic_types_value", "basic_types_value"},
};

// Each TEST_P of this suite runs once for every row of kTypes.
class InstalledMessageType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(InstalledMessageType, ament_index_prefix_of_the_package_holds_its_cpp_library) {
  const std::string path =
      interfaces_test::type_support_library_path(GetParam().package, "rosidl_typesupport_cpp");
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

TEST_P(InstalledMessageType, cpp_handle_carries_the_rosidl_typesupport_cpp_identifier) {
  const auto loaded = interfaces_test::load_cpp_type_support(GetParam().package, GetParam().type);
  ASSERT_NE(loaded.handle, nullptr);
  EXPECT_STREQ(loaded.handle->typesupport_identifier, "rosidl_typesupport_cpp");
}

TEST_P(InstalledMessageType, cpp_handle_function_returns_the_handle_itself_for_its_identifier) {
  const auto loaded = interfaces_test::load_cpp_type_support(GetParam().package, GetParam().type);
  // Asked for its own identifier, the handle function returns the same pointer it was called on.
  EXPECT_EQ(loaded.handle->func(loaded.handle, "rosidl_typesupport_cpp"), loaded.handle);
}

TEST_P(InstalledMessageType, cpp_handle_yields_the_introspection_description_of_the_type) {
  const TypeCase& c = GetParam();
  const auto loaded = interfaces_test::load_cpp_type_support(c.package, c.type);
  // The C++ handle dispatches to the introspection flavour, whose data holds the member
  // description.
  const rosidl_message_type_support_t* introspection =
      loaded.handle->func(loaded.handle, "rosidl_typesupport_introspection_cpp");
  ASSERT_NE(introspection, nullptr);
  EXPECT_STREQ(introspection->typesupport_identifier, "rosidl_typesupport_introspection_cpp");

  const auto* members = interfaces_test::introspection_members(loaded.handle);
  ASSERT_NE(members, nullptr);
  // The namespace is compared as std::string because the expected value is built by concatenation.
  EXPECT_EQ(std::string(members->message_namespace_), std::string(c.package) + "::msg");
  EXPECT_STREQ(members->message_name_, c.type);
  // Asserting the count first keeps the index c.member_count - 1 in range. Every row has at least
  // one member, so it cannot wrap below zero.
  ASSERT_EQ(members->member_count_, c.member_count);
  EXPECT_STREQ(members->members_[0].name_, c.first_member);
  EXPECT_STREQ(members->members_[c.member_count - 1].name_, c.last_member);
}

TEST_P(InstalledMessageType, cpp_handle_function_returns_null_for_an_unknown_identifier) {
  const auto loaded = interfaces_test::load_cpp_type_support(GetParam().package, GetParam().type);
  // Another flavour's identifier, an empty string and a null pointer all give null.
  EXPECT_EQ(loaded.handle->func(loaded.handle, "rosidl_typesupport_fastrtps_cpp"), nullptr);
  EXPECT_EQ(loaded.handle->func(loaded.handle, ""), nullptr);
  EXPECT_EQ(loaded.handle->func(loaded.handle, nullptr), nullptr);
}

// gtest applies the instantiation to every TEST_P of the suite, wherever it is defined, so the
// test below also runs for every row.
INSTANTIATE_TEST_SUITE_P(AllPackages, InstalledMessageType, ::testing::ValuesIn(kTypes));

TEST_P(InstalledMessageType, package_lists_the_message_among_its_interfaces_in_the_index) {
  std::string content;
  // The rosidl_interfaces resource lists the package's interface files, so each type must appear
  // as msg/<Type>.msg.
  ASSERT_TRUE(ament_index_cpp::get_resource("rosidl_interfaces", GetParam().package, content));
  EXPECT_NE(content.find("msg/" + std::string(GetParam().type) + ".msg"), std::string::npos);
}

TEST(InstalledMessagePackages, rosidl_typesupport_cpp_is_registered_as_generator_and_runtime) {
  EXPECT_TRUE(ament_index_cpp::has_resource("packages", "rosidl_typesupport_cpp"));
  // rosidl_typesupport_cpp must be listed under all three resource types: as a package, as a
  // generator and as a runtime.
  EXPECT_TRUE(ament_index_cpp::has_resource("rosidl_generator_packages", "rosidl_typesupport_cpp"));
  EXPECT_TRUE(ament_index_cpp::has_resource("rosidl_runtime_packages", "rosidl_typesupport_cpp"));
}

TEST(InstalledMessagePackages, library_of_a_package_without_that_type_exports_no_handle_for_it) {
  // The std_msgs library has no Imu, so the loader throws instead of returning a null handle.
  EXPECT_THROW(interfaces_test::load_cpp_type_support("std_msgs", "Imu"), std::runtime_error);
}

TEST(InstalledMessagePackages, unknown_package_is_not_in_the_ament_index) {
  // The index lookup throws PackageNotFoundError rather than returning an empty prefix.
  EXPECT_THROW(ament_index_cpp::get_package_prefix("no_such_msgs"),
               ament_index_cpp::PackageNotFoundError);
}

}  // namespace
