/*
 * The SIGINT and SIGTERM handlers only record the signal and post a semaphore. A detached watcher
 * thread, started once, waits on that semaphore and shuts the global default context down.
 * Installing saves the previous handlers and uninstalling restores them; a mutex and a flag make
 * repeated calls of either one do nothing.
 */
#include "signal_handling.hpp"

#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "rclcpp/context.hpp"

namespace rclcpp_compat {

namespace {

// Process-wide and never destroyed: the watcher thread may outlive static destruction.
sem_t* signal_semaphore() {
  static sem_t* semaphore = [] {
    auto* created = new sem_t;
    sem_init(created, 0, 0);
    return created;
  }();
  return semaphore;
}

// Zero means no signal pending. The watcher swaps it back to 0, so two posts for signals seen
// before one wake trigger a single shutdown.
std::atomic<int> last_signal{0};
std::mutex install_mutex;
bool installed = false;
struct sigaction old_sigint {};
struct sigaction old_sigterm {};

void on_signal(int signal_number) {
  last_signal.store(signal_number);
  sem_post(signal_semaphore());
}

void watch_signals() {
  for (;;) {
    // EINTR retries the wait; any other failure ends the watcher thread for good.
    if (sem_wait(signal_semaphore()) != 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (last_signal.exchange(0) != 0) {
      rclcpp::contexts::get_global_default_context()->shutdown("signal handler");
    }
  }
}

void start_watcher_once() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread(watch_signals).detach(); });
}

}  // namespace

void install_signal_handlers() {
  std::lock_guard<std::mutex> lock(install_mutex);
  if (installed) {
    return;
  }
  signal_semaphore();  // created here: the handler must never run its initialisation
  start_watcher_once();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Other threads' system calls interrupted by the handler are restarted instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &old_sigint);
  sigaction(SIGTERM, &action, &old_sigterm);
  installed = true;
}

void uninstall_signal_handlers() {
  std::lock_guard<std::mutex> lock(install_mutex);
  if (!installed) {
    return;
  }
  sigaction(SIGINT, &old_sigint, nullptr);
  sigaction(SIGTERM, &old_sigterm, nullptr);
  installed = false;
}

}  // namespace rclcpp_compat
