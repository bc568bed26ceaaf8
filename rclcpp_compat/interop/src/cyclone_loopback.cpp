/*
 * Provides helpers for CycloneDDS test programs. The participant constructor puts a loopback-only
 * configuration into CYCLONEDDS_URI before creating the domain. check turns negative return codes
 * into exceptions. A signal-set flag lets main loops poll for SIGINT or SIGTERM.
 */
#include "cyclone_loopback.hpp"

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace interop {
namespace {

// volatile sig_atomic_t is the type a signal handler may write and a polling loop may read. Only
// the handler ever sets it, and only to 1.
volatile std::sig_atomic_t g_stop = 0;

void on_stop_signal(int /*signal*/) { g_stop = 1; }

}  // namespace

std::string loopback_cyclone_config() {
  return "<CycloneDDS><Domain Id=\"any\">"
         "<General><Interfaces><NetworkInterface address=\"127.0.0.1\"/></Interfaces>"
         "<AllowMulticast>false</AllowMulticast></General>"
         "<Discovery><ParticipantIndex>auto</ParticipantIndex>"
         "<MaxAutoParticipantIndex>30</MaxAutoParticipantIndex>"
         "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery>"
         "</Domain></CycloneDDS>";
}

Participant::Participant(dds_domainid_t domain) {
  // Overwrite whatever the environment says: these programs must never leave the loopback.
  ::setenv("CYCLONEDDS_URI", loopback_cyclone_config().c_str(), 1);
  // The variable is set before the domain is created. check throws on a negative handle, so a
  // failed construction never reaches dds_delete in the destructor.
  handle_ = check(dds_create_participant(domain, nullptr, nullptr), "dds_create_participant");
}

Participant::~Participant() { dds_delete(handle_); }

// The caller owns the returned QoS object; a writer blocks for at most one second under reliable
// delivery.
dds_qos_t* create_string_qos() {
  dds_qos_t* qos = dds_create_qos();
  dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
  dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
  dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 10);
  return qos;
}

// Non-negative values pass through unchanged, so creation calls can be wrapped inline.
dds_entity_t check(dds_entity_t rc, const char* what) {
  if (rc < 0) {
    throw std::runtime_error(std::string(what) + " failed: " + dds_strretcode(rc));
  }
  return rc;
}

// The handlers only set the flag; the loops must poll stop_requested.
void install_stop_handlers() {
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
}

bool stop_requested() { return g_stop != 0; }

}  // namespace interop
