// Reads std_msgs/msg/String with Cyclone DDS under the ROS 2 DDS names and prints each sample's
// text on its own line of stdout, so a test can watch what a foreign ROS 2 node would receive.
//
// Usage: cyclone_string_reader DOMAIN TOPIC
// Runs until SIGINT or SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "cyclone_loopback.hpp"
#include "ros_string.h"

namespace {

void print_available(dds_entity_t reader) {
  void* samples[1] = {nullptr};
  dds_sample_info_t infos[1];
  while (dds_take(reader, samples, infos, 1, 1) > 0) {
    if (infos[0].valid_data) {
      const auto* sample = static_cast<const std_msgs_msg_dds__String_*>(samples[0]);
      std::printf("%s\n", sample->data);
      std::fflush(stdout);
    }
    dds_return_loan(reader, samples, 1);
    samples[0] = nullptr;
  }
}

int run(dds_domainid_t domain, const std::string& topic) {
  interop::install_stop_handlers();
  interop::Participant participant(domain);
  dds_qos_t* qos = dds_create_qos();
  dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
  dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 10);
  const std::string dds_topic = "rt" + topic;
  const dds_entity_t topic_handle = dds_create_topic(
      participant.handle(), &std_msgs_msg_dds__String__desc, dds_topic.c_str(), nullptr, nullptr);
  const dds_entity_t reader = dds_create_reader(participant.handle(), topic_handle, qos, nullptr);
  dds_delete_qos(qos);
  interop::check(topic_handle, "dds_create_topic");
  interop::check(reader, "dds_create_reader");

  const dds_entity_t waitset = interop::check(dds_create_waitset(participant.handle()), "waitset");
  const dds_entity_t condition =
      interop::check(dds_create_readcondition(reader, DDS_ANY_STATE), "dds_create_readcondition");
  interop::check(dds_waitset_attach(waitset, condition, reader), "dds_waitset_attach");
  std::printf("reading %s\n", dds_topic.c_str());
  std::fflush(stdout);
  while (!interop::stop_requested()) {
    // A bounded wait so a stop signal is noticed promptly.
    dds_waitset_wait(waitset, nullptr, 0, DDS_MSECS(100));
    print_available(reader);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: %s DOMAIN /TOPIC\n", argv[0]);
    return 2;
  }
  try {
    return run(static_cast<dds_domainid_t>(std::strtoul(argv[1], nullptr, 10)), argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cyclone_string_reader: %s\n", error.what());
    return 1;
  }
}
