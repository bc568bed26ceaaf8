// Publishes std_msgs/msg/String from Cyclone DDS under the ROS 2 DDS names, like a ROS 2 node on
// rmw_cyclonedds would: DDS topic "rt/<topic>", type "std_msgs::msg::dds_::String_".
//
// Usage: cyclone_string_publisher DOMAIN TOPIC TEXT [PERIOD_MS]
// Writes TEXT every PERIOD_MS (default 50) until SIGINT or SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "cyclone_loopback.hpp"
#include "ros_string.h"

namespace {

int run(dds_domainid_t domain, const std::string& topic, const std::string& text, long period_ms) {
  interop::install_stop_handlers();
  interop::Participant participant(domain);
  dds_qos_t* qos = interop::create_string_qos();
  const std::string dds_topic = "rt" + topic;
  const dds_entity_t dds_topic_handle = dds_create_topic(
      participant.handle(), &std_msgs_msg_dds__String__desc, dds_topic.c_str(), qos, nullptr);
  const dds_entity_t writer =
      dds_create_writer(participant.handle(), dds_topic_handle, qos, nullptr);
  dds_delete_qos(qos);
  interop::check(dds_topic_handle, "dds_create_topic");
  interop::check(writer, "dds_create_writer");

  std::string data = text;
  std_msgs_msg_dds__String_ sample{&data[0]};
  std::printf("publishing on %s\n", dds_topic.c_str());
  std::fflush(stdout);
  while (!interop::stop_requested()) {
    interop::check(dds_write(writer, &sample), "dds_write");
    dds_sleepfor(DDS_MSECS(period_ms));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: %s DOMAIN /TOPIC TEXT [PERIOD_MS]\n", argv[0]);
    return 2;
  }
  try {
    const long period_ms = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 50;
    return run(static_cast<dds_domainid_t>(std::strtoul(argv[1], nullptr, 10)), argv[2], argv[3],
               period_ms > 0 ? period_ms : 50);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cyclone_string_publisher: %s\n", error.what());
    return 1;
  }
}
