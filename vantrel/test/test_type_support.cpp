// Type support resolution: splitting type names, library paths through the ament index, symbol
// names and the fixed error texts. vantrel_fake_msgs is a package of this build tree whose
// library exports handle functions under the names the type names resolve to.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>

#include <ament_index_cpp/get_package_prefix.hpp>
#include <vantrel/type_support.hpp>

#include "test_helpers.hpp"

namespace {

// The two identifiers name the library flavour in file names, and they are the
// typesupport_identifier a real handle reports.
constexpr const char* kCpp = "rosidl_typesupport_cpp";
constexpr const char* kIntrospection = "rosidl_typesupport_introspection_cpp";
constexpr const char* kFake = "vantrel_fake_msgs";
const std::string kSplitError =
    "Message type is not of the form package/type and cannot be processed";
// The error names the type as package/type, so this prefix ends right after the package's slash.
const std::string kFakeErrorPrefix =
    "Something went wrong loading the typesupport library for message type vantrel_fake_msgs/";

// The path follows the pattern <prefix>/lib/lib<package>__<identifier>.so, with the prefix taken
// from a macro defined by the build.
std::string fake_library_path() {
  return std::string(VANTREL_FAKE_PREFIX) + "/lib/libvantrel_fake_msgs__rosidl_typesupport_cpp.so";
}

struct NameCase {
  std::string full_type;
  std::string package;
  std::string middle;
  std::string type;
  std::string handle;  // typesupport_identifier of the fake handle its symbol gives
};

// A name without a middle part gets an empty middle, yet its symbol is resolved as if the middle
// were "msg". A multi-part middle such as "a/b" is kept whole. An empty middle between two slashes
// acts like none. A leading slash gives an empty package and moves the package into the middle.
const NameCase kNames[] = {
    {"vantrel_fake_msgs/msg/T", kFake, "msg", "T", "fake msg T"},
    {"vantrel_fake_msgs/T", kFake, "", "T", "fake msg T"},
    {"vantrel_fake_msgs/a/b/T", kFake, "a/b", "T", "fake a/b T"},
    {"vantrel_fake_msgs//T", kFake, "", "T", "fake msg T"},
    {"/vantrel_fake_msgs/T", "", kFake, "T", "fake no package T"},
};

class TypeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(TypeName, splits_into_package_middle_part_and_type) {
  const NameCase& c = GetParam();
  EXPECT_EQ(vantrel::extract_type_identifier(c.full_type),
            std::make_tuple(c.package, c.middle, c.type));
  EXPECT_EQ(vantrel::extract_type_and_package(c.full_type), std::make_pair(c.type, c.package));
}

TEST_P(TypeName, resolves_the_symbol_of_package_middle_part_or_msg_and_type) {
  // The library is opened from the fake path directly, so even the case with an empty package can
  // resolve a symbol.
  auto library = std::make_shared<rcpputils::SharedLibrary>(fake_library_path());
  const auto* handle = vantrel::get_typesupport_handle(GetParam().full_type, kCpp, library);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(std::string(handle->typesupport_identifier), GetParam().handle);
}

INSTANTIATE_TEST_SUITE_P(Names, TypeName, ::testing::ValuesIn(kNames));

// Every entry point rejects these names with the same text: an empty name, a name without a slash,
// an empty type after the last slash, and an empty package with only one slash.
TEST(TypeSupport, malformed_names_throw_the_split_error_everywhere) {
  auto library = std::make_shared<rcpputils::SharedLibrary>(fake_library_path());
  // Each literal is converted to a std::string for the loop variable.
  for (const std::string name : {"", "T", "pkg/", "/T", "pkg/msg/"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vantrel_test::error_of([&] { vantrel::extract_type_identifier(name); }), kSplitError);
    EXPECT_EQ(vantrel_test::error_of([&] { vantrel::extract_type_and_package(name); }),
              kSplitError);
    EXPECT_EQ(vantrel_test::error_of([&] { vantrel::get_typesupport_library(name, kCpp); }),
              kSplitError);
    EXPECT_EQ(vantrel_test::error_of([&] { vantrel::get_typesupport_handle(name, kCpp, library); }),
              kSplitError);
  }
}

TEST(TypeSupport, library_path_is_prefix_lib_lib_package_identifier_so) {
  EXPECT_EQ(vantrel::get_typesupport_library_path(kFake, kCpp), fake_library_path());
  EXPECT_EQ(vantrel::get_typesupport_library_path("std_msgs", kIntrospection),
            ament_index_cpp::get_package_prefix("std_msgs") +
                "/lib/libstd_msgs__rosidl_typesupport_introspection_cpp.so");
}

// The index's own message is read first, so the comparison does not depend on its wording.
TEST(TypeSupport, package_not_installed_gives_the_index_error_unchanged) {
  std::string index_message;
  try {
    ament_index_cpp::get_package_prefix("vantrel_no_such_msgs");
  } catch (const ament_index_cpp::PackageNotFoundError& error) {
    index_message = error.what();
  }
  ASSERT_FALSE(index_message.empty());
  EXPECT_EQ(vantrel_test::error_of(
                [] { vantrel::get_typesupport_library_path("vantrel_no_such_msgs", kCpp); }),
            index_message);
  EXPECT_EQ(vantrel_test::error_of(
                [] { vantrel::get_typesupport_library("vantrel_no_such_msgs/msg/T", kCpp); }),
            index_message);
}

// For both flavours of an installed type, the loaded library yields a handle reporting the flavour
// that was asked for.
TEST(TypeSupport, installed_type_resolves_in_both_flavours) {
  for (const char* identifier : {kCpp, kIntrospection}) {
    auto library = vantrel::get_typesupport_library("std_msgs/msg/String", identifier);
    ASSERT_NE(library, nullptr);
    const auto* handle =
        vantrel::get_typesupport_handle("std_msgs/msg/String", identifier, library);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(handle->typesupport_identifier, identifier);
  }
}

// Both a "msg" middle and an "a/b" middle give the same text, because the message names only
// package and type.
TEST(TypeSupport, library_without_the_symbol_is_reported_without_the_middle_part) {
  auto library = vantrel::get_typesupport_library("vantrel_fake_msgs/msg/Missing", kCpp);
  EXPECT_EQ(vantrel_test::error_of([&] {
              vantrel::get_typesupport_handle("vantrel_fake_msgs/msg/Missing", kCpp, library);
            }),
            kFakeErrorPrefix + "Missing. Symbol not found.");
  EXPECT_EQ(vantrel_test::error_of([&] {
              vantrel::get_typesupport_handle("vantrel_fake_msgs/a/b/Missing", kCpp, library);
            }),
            kFakeErrorPrefix + "Missing. Symbol not found.");
}

// The fake package has no introspection library file, so loading that flavour throws.
TEST(TypeSupport, library_file_that_does_not_exist_fails_to_load) {
  EXPECT_THROW(vantrel::get_typesupport_library("vantrel_fake_msgs/msg/T", kIntrospection),
               std::runtime_error);
}

// The null library is checked before the name is split, so even a malformed name gets this
// message.
TEST(TypeSupport, null_library_is_reported_first) {
  const std::string expected =
      "rcpputils::SharedLibrary not initialized. Call get_typesupport_library first.";
  EXPECT_EQ(vantrel_test::error_of(
                [] { vantrel::get_typesupport_handle("vantrel_fake_msgs/msg/T", kCpp, nullptr); }),
            expected);
  EXPECT_EQ(
      vantrel_test::error_of([] { vantrel::get_typesupport_handle("malformed", kCpp, nullptr); }),
      expected);
}

// Two loads of the same file give distinct objects. The file stays loaded while either one exists
// and is unloaded after the last reset. The first ASSERT needs every earlier test here to have
// released its handles by the end of its scope.
TEST(TypeSupport, each_load_is_an_independent_handle_keeping_the_file_loaded) {
  const std::string path = fake_library_path();
  ASSERT_FALSE(vantrel_test::is_loaded(path));
  auto first = vantrel::get_typesupport_library("vantrel_fake_msgs/msg/T", kCpp);
  auto second = vantrel::get_typesupport_library("vantrel_fake_msgs/T", kCpp);
  EXPECT_NE(first, second);
  first.reset();
  EXPECT_TRUE(vantrel_test::is_loaded(path));
  const auto* handle = vantrel::get_typesupport_handle("vantrel_fake_msgs/msg/T", kCpp, second);
  EXPECT_STREQ(handle->typesupport_identifier, "fake msg T");
  second.reset();
  EXPECT_FALSE(vantrel_test::is_loaded(path));
}

}  // namespace
