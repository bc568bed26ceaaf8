/*
 * Implements a Fast DDS type whose samples are rcutils uint8 arrays holding already serialized
 * bytes. serialize copies the array into the payload and takes the encapsulation from the bytes'
 * own header. deserialize copies the payload back, growing the array only when its capacity is
 * short. createData and deleteData own each array's lifetime using the default rcutils allocator.
 * Samples are keyless, so getKey always returns false.
 */
#include "dds/raw_type.hpp"

#include <cstring>
#include <limits>

#include <fastdds/rtps/common/SerializedPayload.h>
#include <rcutils/allocator.h>
#include <rcutils/types/uint8_array.h>

namespace rclcpp_compat {

namespace {

rcutils_uint8_array_t* as_array(void* data) { return static_cast<rcutils_uint8_array_t*>(data); }

}  // namespace

// Key support and type-object generation are turned off because samples have no key fields and no
// known layout.
RawType::RawType(const std::string& dds_type_name) {
  setName(dds_type_name.c_str());
  // Only a starting size for payload pools; payloads of any size pass (dynamic pools).
  m_typeSize = 64;
  m_isGetKeyDefined = false;
  auto_fill_type_object(false);
  auto_fill_type_information(false);
}

bool RawType::serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) {
  const auto* array = as_array(data);
  // Payload lengths are 32-bit, so a larger buffer is rejected rather than truncated.
  if (array->buffer_length > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  const auto length = static_cast<uint32_t>(array->buffer_length);
  // The writer's payload pool sized the payload with getSerializedSizeProvider.
  if (payload->max_size < length) {
    return false;
  }
  if (length > 0) {
    std::memcpy(payload->data, array->buffer, length);
  }
  payload->length = length;
  // The first two header bytes carry the representation; Fast DDS reads it from here.
  payload->encapsulation = length >= 2 ? static_cast<uint16_t>(array->buffer[1]) : CDR_LE;
  return true;
}

bool RawType::deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) {
  auto* array = as_array(data);
  // An array with enough capacity is reused as is. A failed resize returns false before any copy.
  if (array->buffer_capacity < payload->length &&
      rcutils_uint8_array_resize(array, payload->length) != RCUTILS_RET_OK) {
    return false;
  }
  if (payload->length > 0) {
    std::memcpy(array->buffer, payload->data, payload->length);
  }
  array->buffer_length = payload->length;
  return true;
}

// The length is captured when the call is made, so the writer sizes the payload to exactly the
// byte count that serialize will later copy.
std::function<uint32_t()> RawType::getSerializedSizeProvider(void* data) {
  const auto length = as_array(data)->buffer_length;
  return [length]() { return static_cast<uint32_t>(length); };
}

void* RawType::createData() {
  // Created with new so deleteData can delete it. The array starts empty, and nullptr is returned
  // if init fails.
  auto* array = new rcutils_uint8_array_t(rcutils_get_zero_initialized_uint8_array());
  const rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (rcutils_uint8_array_init(array, 0, &allocator) != RCUTILS_RET_OK) {
    delete array;
    return nullptr;
  }
  return array;
}

void RawType::deleteData(void* data) {
  auto* array = as_array(data);
  // The fini result is ignored; the array object is deleted either way.
  const rcutils_ret_t ret = rcutils_uint8_array_fini(array);
  static_cast<void>(ret);
  delete array;
}

bool RawType::getKey(void*, eprosima::fastrtps::rtps::InstanceHandle_t*, bool) { return false; }

}  // namespace rclcpp_compat
