#pragma once

#include <dds/dds.h>

#include <string>

namespace interop {

/// Cyclone DDS configuration that keeps all traffic on the loopback interface: UDP on 127.0.0.1,
/// no multicast (lo carries none here), unicast discovery towards 127.0.0.1.
std::string loopback_cyclone_config();

/// Owns a Cyclone DDS participant; deleting it deletes every topic, reader and writer under it.
class Participant {
 public:
  /// Configures Cyclone for loopback (CYCLONEDDS_URI) and joins `domain`. Throws on failure.
  explicit Participant(dds_domainid_t domain);
  ~Participant();
  Participant(const Participant&) = delete;
  Participant& operator=(const Participant&) = delete;

  dds_entity_t handle() const { return handle_; }

 private:
  dds_entity_t handle_;
};

/// Reliable, transient-local, keep-last 10: the QoS the interop test expects to see in the graph.
dds_qos_t* create_string_qos();

/// Throws std::runtime_error naming `what` when `rc` is a Cyclone error code.
dds_entity_t check(dds_entity_t rc, const char* what);

/// SIGINT and SIGTERM set a flag that `stop_requested()` reports.
void install_stop_handlers();
bool stop_requested();

}  // namespace interop
