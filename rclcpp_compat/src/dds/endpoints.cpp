/*
 * Wraps one Fast DDS reader or writer of raw byte samples per ROS endpoint. Each handle acquires
 * its topic from the shared Middleware in its constructor and releases it in its destructor. It
 * also holds a shared_ptr to the middleware, so the participant, publisher and subscriber outlive
 * it. Samples are taken on the caller's thread, while the reader's listener only notifies the wake
 * signal. The DDS sample metadata is translated into rmw_message_info_t.
 */
#include "dds/endpoints.hpp"

#include <cstring>
#include <stdexcept>

#include <fastdds/dds/core/status/PublicationMatchedStatus.hpp>
#include <fastdds/dds/core/status/SubscriptionMatchedStatus.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>

#include "dds/qos_mapping.hpp"

namespace rclcpp_compat {

namespace dds = eprosima::fastdds::dds;

namespace {

int64_t to_nanoseconds(const eprosima::fastrtps::rtps::Time_t& time) {
  // Example: 3 s and 250 ns give 3000000250.
  return static_cast<int64_t>(time.seconds()) * 1000000000LL + static_cast<int64_t>(time.nanosec());
}

void fill_info(const dds::SampleInfo& sample, rmw_message_info_t& info) {
  info.source_timestamp = to_nanoseconds(sample.source_timestamp);
  info.received_timestamp = to_nanoseconds(sample.reception_timestamp);
  info.from_intra_process = false;
  info.publisher_gid.implementation_identifier = RMW_COMPAT_IMPLEMENTATION_IDENTIFIER;
  // The writer GUID fills the first 16 bytes, prefix then entity id; the rest of the storage is
  // zeroed so bytes past the GUID never carry leftovers.
  std::memset(info.publisher_gid.data, 0, RMW_GID_STORAGE_SIZE);
  const auto& guid = sample.sample_identity.writer_guid();
  std::memcpy(info.publisher_gid.data, guid.guidPrefix.value, 12);
  std::memcpy(info.publisher_gid.data + 12, guid.entityId.value, 4);
}

}  // namespace

ReaderHandle::ReaderHandle(std::shared_ptr<Middleware> middleware, const std::string& dds_topic,
                           const std::string& dds_type, const rmw_qos_profile_t& qos)
    : middleware_(std::move(middleware)), listener_(middleware_->wake()), dds_topic_(dds_topic) {
  dds::Topic* topic = middleware_->acquire_topic(dds_topic, dds_type);
  // Only data_available is enabled on this reader, and the listener reacts to it by notifying the
  // wake signal.
  reader_ = middleware_->subscriber()->create_datareader(topic, to_reader_qos(qos), &listener_,
                                                         dds::StatusMask::data_available());
  if (reader_ == nullptr) {
    // The topic use acquired above is given back before throwing, because the destructor does not
    // run for an object whose constructor threw.
    middleware_->release_topic(dds_topic);
    throw std::runtime_error("could not create a DDS reader for topic '" + dds_topic +
                             "' with type '" + dds_type + "'");
  }
}

ReaderHandle::~ReaderHandle() {
  // Detached first so DDS stops calling into listener_, a member destroyed together with this
  // handle.
  reader_->set_listener(nullptr);
  middleware_->subscriber()->delete_datareader(reader_);
  // The topic is released only after the reader is deleted, since DDS refuses to delete a topic
  // that still has readers.
  middleware_->release_topic(dds_topic_);
}

bool ReaderHandle::take(rcutils_uint8_array_t& out, rmw_message_info_t& info) {
  dds::SampleInfo sample;
  // Samples without data (disposals) are skipped.
  while (reader_->take_next_sample(&out, &sample) == ReturnCode_t::RETCODE_OK) {
    if (sample.valid_data) {
      fill_info(sample, info);
      return true;
    }
  }
  // Reached when the history is empty or held only samples without data.
  return false;
}

size_t ReaderHandle::waiting_samples() const {
  return static_cast<size_t>(reader_->get_unread_count());
}

size_t ReaderHandle::matched_publishers() const {
  dds::SubscriptionMatchedStatus status;
  reader_->get_subscription_matched_status(status);
  // current_count is the number of writers matched right now, not the total ever matched.
  return static_cast<size_t>(status.current_count);
}

WriterHandle::WriterHandle(std::shared_ptr<Middleware> middleware, const std::string& dds_topic,
                           const std::string& dds_type, const rmw_qos_profile_t& qos)
    : middleware_(std::move(middleware)), dds_topic_(dds_topic) {
  dds::Topic* topic = middleware_->acquire_topic(dds_topic, dds_type);
  // No listener and an empty status mask: nothing in this handle reacts to writer events.
  writer_ = middleware_->publisher()->create_datawriter(topic, to_writer_qos(qos), nullptr,
                                                        dds::StatusMask::none());
  if (writer_ == nullptr) {
    middleware_->release_topic(dds_topic);
    throw std::runtime_error("could not create a DDS writer for topic '" + dds_topic +
                             "' with type '" + dds_type + "'");
  }
}

WriterHandle::~WriterHandle() {
  middleware_->publisher()->delete_datawriter(writer_);
  middleware_->release_topic(dds_topic_);
}

void WriterHandle::write(const rcutils_uint8_array_t& payload) {
  // Fast DDS takes a non-const pointer but only reads the sample.
  if (!writer_->write(const_cast<rcutils_uint8_array_t*>(&payload))) {
    throw std::runtime_error("failed to publish on topic '" + writer_->get_topic()->get_name() +
                             "'");
  }
}

size_t WriterHandle::matched_subscriptions() const {
  dds::PublicationMatchedStatus status;
  writer_->get_publication_matched_status(status);
  return static_cast<size_t>(status.current_count);
}

}  // namespace rclcpp_compat
