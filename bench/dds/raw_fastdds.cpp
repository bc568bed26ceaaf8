/*
 * Lets Fast DDS carry hand-built CDR bytes under any type name. RawBytesType copies the serialized
 * image verbatim. RawParticipant creates a loopback-only participant, registers that type and one
 * topic, then one writer or one reader with the reliable keep-last QoS. Received samples are taken
 * on a dedicated thread that the reader's listener only wakes. The destructor stops that thread
 * before deleting any entity, so the sample callback is no longer running when the reader is
 * deleted.
 */
#include "raw_fastdds.hpp"

#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastdds/rtps/transport/shared_mem/SharedMemTransportDescriptor.h>
#include <fastrtps/utils/IPLocator.h>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dds_bench {

namespace dds = eprosima::fastdds::dds;
namespace rtps = eprosima::fastrtps::rtps;

RawBytesType::RawBytesType(const std::string& dds_type_name, uint32_t max_serialized_size) {
  setName(dds_type_name.c_str());
  m_typeSize = max_serialized_size;
  // No key, so all samples of the topic belong to a single instance; no type object or type
  // information is generated, since this type describes no layout.
  m_isGetKeyDefined = false;
  auto_fill_type_object(false);
  auto_fill_type_information(false);
}

bool RawBytesType::serialize(void* data, rtps::SerializedPayload_t* payload) {
  const auto& sample = *static_cast<RawBytes*>(data);
  // Fewer than 4 bytes cannot hold the encapsulation header, and more than the payload buffer
  // cannot be copied; either way the write is refused.
  if (sample.bytes.size() < 4 || sample.bytes.size() > payload->max_size) {
    return false;
  }
  std::memcpy(payload->data, sample.bytes.data(), sample.bytes.size());
  payload->length = static_cast<uint32_t>(sample.bytes.size());
  // The second header byte carries the byte order; make_payload writes 0x01 there, which gives
  // CDR_LE.
  payload->encapsulation = sample.bytes[1] == 1 ? CDR_LE : CDR_BE;
  return true;
}

bool RawBytesType::deserialize(rtps::SerializedPayload_t* payload, void* data) {
  auto& sample = *static_cast<RawBytes*>(data);
  // The whole image, header included, is copied, so step_of on the receiver reads at the same
  // offsets that make_payload and stamp wrote.
  sample.bytes.assign(payload->data, payload->data + payload->length);
  return true;
}

std::function<uint32_t()> RawBytesType::getSerializedSizeProvider(void* data) {
  const auto size = static_cast<uint32_t>(static_cast<RawBytes*>(data)->bytes.size());
  // The size is captured when the provider is made, so later changes to the sample do not alter
  // what it reports.
  return [size]() { return size; };
}

void* RawBytesType::createData() { return new RawBytes(); }

void RawBytesType::deleteData(void* data) { delete static_cast<RawBytes*>(data); }

bool RawBytesType::getKey(void* /*data*/, rtps::InstanceHandle_t* /*handle*/, bool /*force_md5*/) {
  return false;
}

namespace {

dds::DomainParticipantQos loopback_participant_qos() {
  dds::DomainParticipantQos qos;
  qos.transport().use_builtin_transports = false;
  auto udp = std::make_shared<eprosima::fastdds::rtps::UDPv4TransportDescriptor>();
  udp->interfaceWhiteList.emplace_back("127.0.0.1");
  udp->maxInitialPeersRange = 32;
  qos.transport().user_transports.push_back(udp);
  qos.transport().user_transports.push_back(
      std::make_shared<eprosima::fastdds::rtps::SharedMemTransportDescriptor>());
  // lo carries no multicast here: announce to the well-known unicast ports on 127.0.0.1.
  rtps::Locator_t peer;
  rtps::IPLocator::setIPv4(peer, 127, 0, 0, 1);
  qos.wire_protocol().builtin.initialPeersList.push_back(peer);
  return qos;
}

/// The QoS a ROS 2 middleware gives a keyless topic of unbounded type: the history is the whole
/// queue, payload pools grow and are reused, no data sharing.
template <typename EntityQos>
void set_reliable_keep_last(EntityQos& qos, const RawQos& raw) {
  qos.reliability().kind = dds::RELIABLE_RELIABILITY_QOS;
  qos.durability().kind = dds::VOLATILE_DURABILITY_QOS;
  qos.history().kind = dds::KEEP_LAST_HISTORY_QOS;
  qos.history().depth = raw.depth;
  // max_samples equals the depth, so the queue never holds more than the history.
  // allocated_samples is capped at the depth so that the preallocation never exceeds that limit.
  qos.resource_limits().max_samples = raw.depth;
  qos.resource_limits().max_samples_per_instance = raw.depth;
  qos.resource_limits().allocated_samples =
      std::min(raw.depth, qos.resource_limits().allocated_samples);
  qos.endpoint().history_memory_policy = rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
  qos.data_sharing().off();
}

template <typename T>
T* require(T* entity, const char* what) {
  // Fast DDS signals failure here by returning null; this turns that into an exception that names
  // the entity.
  if (entity == nullptr) {
    throw std::runtime_error(std::string("Fast DDS refused to create the ") + what);
  }
  return entity;
}

}  // namespace

/// Takes samples on a thread of its own that Fast DDS's listener only wakes, as a ROS 2 executor
/// does, so the transport's receive thread goes straight back to receiving and acknowledging.
class RawParticipant::ReaderListener : public dds::DataReaderListener {
 public:
  explicit ReaderListener(std::function<void(const RawBytes&)> on_sample)
      : on_sample_(std::move(on_sample)) {}
  ~ReaderListener() override { stop(); }
  ReaderListener(const ReaderListener&) = delete;
  ReaderListener& operator=(const ReaderListener&) = delete;

  void start(dds::DataReader* reader) {
    // The thread captures the raw this and reader pointers, so start must be called once, and stop
    // must run before either is destroyed.
    taker_ = std::thread([this, reader] { take_until_stopped(reader); });
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The flag is set under the mutex so the taker cannot miss it between checking its predicate
      // and going to sleep.
      stopping_ = true;
    }
    wake_.notify_one();
    if (taker_.joinable()) {
      taker_.join();
    }
  }

  void on_data_available(dds::DataReader* /*reader*/) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only raises a flag. Several notifications before the taker wakes collapse into one pass,
      // which drains the reader until take fails.
      pending_ = true;
    }
    wake_.notify_one();
  }

 private:
  void take_until_stopped(dds::DataReader* reader) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || stopping_; });
      if (stopping_) {
        return;
      }
      // pending_ is cleared before the drain, so data announced during the drain starts another
      // pass instead of being lost.
      pending_ = false;
      lock.unlock();
      dds::SampleInfo info;
      // sample_ is reused for every take, so on_sample_ must not keep a reference to it past the
      // call. Samples without valid_data carry state changes, not data.
      while (reader->take_next_sample(&sample_, &info) == ReturnCode_t::RETCODE_OK) {
        if (info.valid_data) {
          on_sample_(sample_);
        }
      }
      lock.lock();
    }
  }

  std::function<void(const RawBytes&)> on_sample_;
  RawBytes sample_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread taker_;
};

RawParticipant::RawParticipant(uint32_t domain, const std::string& dds_topic,
                               const std::string& dds_type_name, uint32_t max_serialized_size) {
  auto* factory = dds::DomainParticipantFactory::get_instance();
  participant_ = require(
      factory->create_participant(static_cast<dds::DomainId_t>(domain), loopback_participant_qos(),
                                  nullptr, dds::StatusMask::none()),
      "participant");
  // The constructor has not completed, so the destructor would not run; this block deletes the
  // participant itself before rethrowing.
  try {
    // TypeSupport takes ownership of the new RawBytesType.
    dds::TypeSupport type(new RawBytesType(dds_type_name, max_serialized_size));
    if (type.register_type(participant_) != ReturnCode_t::RETCODE_OK) {
      throw std::runtime_error("Fast DDS refused to register type " + dds_type_name);
    }
    topic_ = require(participant_->create_topic(dds_topic, dds_type_name, dds::TOPIC_QOS_DEFAULT),
                     "topic");
  } catch (...) {
    factory->delete_participant(participant_);
    throw;
  }
}

RawParticipant::~RawParticipant() {
  if (listener_) {
    // The taker is stopped first so it is not inside take_next_sample when the reader is deleted.
    listener_->stop();
  }
  // The contained writer, reader, publisher, subscriber and topic are deleted first, because Fast
  // DDS refuses to delete a participant that still has entities.
  participant_->delete_contained_entities();
  dds::DomainParticipantFactory::get_instance()->delete_participant(participant_);
}

void RawParticipant::create_writer(const RawQos& raw) {
  auto* publisher =
      require(participant_->create_publisher(dds::PUBLISHER_QOS_DEFAULT), "publisher");
  dds::DataWriterQos qos = publisher->get_default_datawriter_qos();
  set_reliable_keep_last(qos, raw);
  writer_ = require(publisher->create_datawriter(topic_, qos), "writer");
}

void RawParticipant::create_reader(const RawQos& raw,
                                   std::function<void(const RawBytes&)> on_sample) {
  auto* subscriber =
      require(participant_->create_subscriber(dds::SUBSCRIBER_QOS_DEFAULT), "subscriber");
  dds::DataReaderQos qos = subscriber->get_default_datareader_qos();
  set_reliable_keep_last(qos, raw);
  listener_ = std::make_unique<ReaderListener>(std::move(on_sample));
  // listener_ is created before the reader that points to it. The taker starts only after the
  // reader exists, since its thread needs the reader pointer.
  reader_ = require(subscriber->create_datareader(topic_, qos, listener_.get()), "reader");
  listener_->start(reader_);
}

// create_writer must have run first.
bool RawParticipant::write(RawBytes& sample) { return writer_->write(&sample); }

int32_t RawParticipant::matched_readers() const {
  dds::PublicationMatchedStatus status;
  writer_->get_publication_matched_status(status);
  // current_count is the number of readers matched now, not the number ever matched.
  return status.current_count;
}

}  // namespace dds_bench
