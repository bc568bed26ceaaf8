#pragma once

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>
#include <fastdds/dds/topic/TopicDataType.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dds_bench {

/// One sample as it travels: the CDR bytes including the 4-byte encapsulation header.
struct RawBytes {
  std::vector<uint8_t> bytes;
};

/// A type that does not know its layout: it copies the serialized payload in and out, so any
/// DDS type name can be carried with bytes built by hand.
class RawBytesType : public eprosima::fastdds::dds::TopicDataType {
 public:
  RawBytesType(const std::string& dds_type_name, uint32_t max_serialized_size);
  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override;
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override;
  std::function<uint32_t()> getSerializedSizeProvider(void* data) override;
  void* createData() override;
  void deleteData(void* data) override;
  bool getKey(void* data, eprosima::fastrtps::rtps::InstanceHandle_t* handle,
              bool force_md5) override;
};

/// Reliable, volatile, keep-last `depth`: the QoS the throughput benchmark uses on both sides.
struct RawQos {
  int32_t depth = 1000;
};

/// A Fast DDS participant on loopback only (shared memory plus UDP on 127.0.0.1, unicast discovery
/// to 127.0.0.1) with one topic; owns every entity it creates and deletes them all when destroyed.
class RawParticipant {
 public:
  /// Throws std::runtime_error when Fast DDS refuses an entity.
  RawParticipant(uint32_t domain, const std::string& dds_topic, const std::string& dds_type_name,
                 uint32_t max_serialized_size);
  ~RawParticipant();
  RawParticipant(const RawParticipant&) = delete;
  RawParticipant& operator=(const RawParticipant&) = delete;

  /// Creates the participant's one writer.
  void create_writer(const RawQos& qos);
  /// Creates the participant's one reader; `on_sample` runs on a thread of the reader's own.
  void create_reader(const RawQos& qos, std::function<void(const RawBytes&)> on_sample);

  /// Writes one sample; false when Fast DDS refuses it.
  bool write(RawBytes& sample);
  /// Readers the writer has matched.
  int32_t matched_readers() const;

 private:
  class ReaderListener;

  eprosima::fastdds::dds::DomainParticipant* participant_ = nullptr;
  eprosima::fastdds::dds::Topic* topic_ = nullptr;
  eprosima::fastdds::dds::DataWriter* writer_ = nullptr;
  eprosima::fastdds::dds::DataReader* reader_ = nullptr;
  std::unique_ptr<ReaderListener> listener_;
};

}  // namespace dds_bench
