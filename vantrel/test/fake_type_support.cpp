// The rosidl_typesupport_cpp library of the fake package vantrel_fake_msgs. Its handle
// functions carry the symbol names the type names of the tests resolve to; each handle names
// its symbol, and none offers an introspection description.
#include <rosidl_runtime_c/message_type_support_struct.h>

namespace {

const rosidl_message_type_support_t* no_flavour(const rosidl_message_type_support_t*, const char*) {
  return nullptr;
}

const rosidl_message_type_support_t kMsgT = {"fake msg T", nullptr, no_flavour};
const rosidl_message_type_support_t kMiddleT = {"fake a/b T", nullptr, no_flavour};
const rosidl_message_type_support_t kNoPackageT = {"fake no package T", nullptr, no_flavour};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) const rosidl_message_type_support_t* fake_msg_t() {
  return &kMsgT;
}
__attribute__((visibility("default"))) const rosidl_message_type_support_t* fake_middle_t() {
  return &kMiddleT;
}
__attribute__((visibility("default"))) const rosidl_message_type_support_t* fake_no_package_t() {
  return &kNoPackageT;
}
}

// Symbol names with a '/' cannot be written in C++; the assembler takes them quoted.
#define VANTREL_FAKE_ALIAS(symbol, function) \
  ".globl \"" symbol "\"\n.type \"" symbol "\", @function\n.set \"" symbol "\", " function "\n"

__asm__(VANTREL_FAKE_ALIAS(
    "rosidl_typesupport_cpp__get_message_type_support_handle__vantrel_fake_msgs__msg__T",
    "fake_msg_t")
            VANTREL_FAKE_ALIAS("rosidl_typesupport_cpp__get_message_type_support_handle__"
                               "vantrel_fake_msgs__a/b__T",
                               "fake_middle_t")
                VANTREL_FAKE_ALIAS("rosidl_typesupport_cpp__get_message_type_support_handle____"
                                   "vantrel_fake_msgs__T",
                                   "fake_no_package_t"));
