#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <rcutils/types/uint8_array.h>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>

#include "dds/middleware.hpp"
#include "rmw/types.h"

namespace rclcpp_compat {

/// A DDS reader of raw samples on one topic. Its keep-last history is the subscription's queue:
/// the listener only wakes the executor, which takes the samples on its own thread.
class ReaderHandle {
 public:
  /// Throws std::runtime_error when DDS refuses the reader.
  ReaderHandle(std::shared_ptr<Middleware> middleware, const std::string& dds_topic,
               const std::string& dds_type, const rmw_qos_profile_t& qos);
  ~ReaderHandle();
  ReaderHandle(const ReaderHandle&) = delete;
  ReaderHandle& operator=(const ReaderHandle&) = delete;

  /// Takes the next sample into `out` (exact payload bytes); false when none is waiting.
  bool take(rcutils_uint8_array_t& out, rmw_message_info_t& info);
  /// Samples in the history not taken yet (disposals and samples held back for order included).
  size_t waiting_samples() const;
  size_t matched_publishers() const;
  /// While true, arriving samples wake no executor: a thread serving the reader's subscription
  /// looks again before it waits.
  void set_served(bool served) { listener_.served.store(served); }

 private:
  class Listener : public eprosima::fastdds::dds::DataReaderListener {
   public:
    explicit Listener(WakeSignal& wake) : wake_(wake) {}
    void on_data_available(eprosima::fastdds::dds::DataReader*) override {
      if (!served.load()) {
        wake_.notify();
      }
    }

    std::atomic<bool> served{false};

   private:
    WakeSignal& wake_;
  };

  std::shared_ptr<Middleware> middleware_;
  Listener listener_;
  std::string dds_topic_;
  eprosima::fastdds::dds::DataReader* reader_ = nullptr;
};

/// A DDS writer of raw samples on one topic.
class WriterHandle {
 public:
  /// Throws std::runtime_error when DDS refuses the writer.
  WriterHandle(std::shared_ptr<Middleware> middleware, const std::string& dds_topic,
               const std::string& dds_type, const rmw_qos_profile_t& qos);
  ~WriterHandle();
  WriterHandle(const WriterHandle&) = delete;
  WriterHandle& operator=(const WriterHandle&) = delete;

  /// Writes the payload bytes as they are; throws std::runtime_error when DDS refuses.
  void write(const rcutils_uint8_array_t& payload);
  size_t matched_subscriptions() const;

 private:
  std::shared_ptr<Middleware> middleware_;
  std::string dds_topic_;
  eprosima::fastdds::dds::DataWriter* writer_ = nullptr;
};

}  // namespace rclcpp_compat
