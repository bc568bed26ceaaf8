// The multi-threaded executor: callback groups decide what runs at the same time, a long
// callback holds up only its own group, waiting threads sleep, and shutdown, cancel and
// exceptions end every thread.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "layer_test_support.hpp"

namespace {

using namespace layer_test;
using SteadyClock = std::chrono::steady_clock;

// Same registration as in the other test files: gtest owns the environment and runs it before any
// test.
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RosEnvironment());

/// Work that holds its thread, as a blocking HTTP request does.
void work_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

/// Spins the executor on a thread of its own until `stop`; then cancels and joins it.
class BackgroundSpin {
 public:
  // thread_ is the last member, so it starts only after executor_ and returned_ are initialized;
  // moving it above them would let spin() run against uninitialized members.
  explicit BackgroundSpin(rclcpp::Executor& executor)
      : executor_(executor), thread_([this] { spin(); }) {}
  // Stopping in the destructor cancels and joins even when an ASSERT returns early; a joinable
  // std::thread destroyed without join calls std::terminate.
  ~BackgroundSpin() { stop(); }

  /// Cancels until spin returned (a cancel before spin starts waiting is forgotten by it).
  void stop() {
    // stop may run twice, explicitly and then from the destructor; after the first join the thread
    // is no longer joinable and the second call returns here.
    if (!thread_.joinable()) {
      return;
    }
    // cancel is repeated on every poll until spin has returned, for up to 10 s; EXPECT instead of
    // ASSERT keeps the join below running even on timeout.
    EXPECT_TRUE(test_support::wait_until(
        [&] {
          executor_.cancel();
          return returned_.load();
        },
        10000ms));
    thread_.join();
  }

 private:
  void spin() {
    executor_.spin();
    // Set only after spin returns, which is what stop waits for before joining.
    returned_ = true;
  }

  rclcpp::Executor& executor_;
  std::atomic<bool> returned_{false};
  std::thread thread_;
};

/// Counts callbacks running at once: the most ever, and how many entered and left.
class Overlap {
 public:
  // One running callback: construction counts it in and raises the maximum, destruction counts it
  // out, so scope exit keeps running_, entered_ and left_ consistent even when the callback
  // throws.
  class Scope {
   public:
    explicit Scope(Overlap& overlap) : overlap_(overlap) {
      const int now = ++overlap_.running_;
      int seen = overlap_.most_.load();
      // compare_exchange_weak reloads seen when it fails, so the loop ends once most_ is at least
      // now; for example with most_ at 1 and a second callback entering, now is 2, seen is 1, and
      // 2 is stored.
      while (now > seen && !overlap_.most_.compare_exchange_weak(seen, now)) {
      }
      ++overlap_.entered_;
    }
    ~Scope() {
      --overlap_.running_;
      ++overlap_.left_;
    }
    // A copy would count its exit a second time, leaving running_ below zero.
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Overlap& overlap_;
  };

  int most() const { return most_.load(); }
  int running() const { return running_.load(); }
  int entered() const { return entered_.load(); }
  int left() const { return left_.load(); }

 private:
  std::atomic<int> running_{0};
  std::atomic<int> most_{0};
  std::atomic<int> entered_{0};
  std::atomic<int> left_{0};
};

class MultiThreaded : public NodeFixture {
 protected:
  rclcpp::CallbackGroup::SharedPtr group(rclcpp::CallbackGroupType type) {
    return node_->create_callback_group(type);
  }
  // Short names for the two group types used in this file's tests.
  static constexpr auto kExclusive = rclcpp::CallbackGroupType::MutuallyExclusive;
  static constexpr auto kReentrant = rclcpp::CallbackGroupType::Reentrant;
};

// hardware_concurrency may return 0; the max with 2 then still gives two threads.
TEST_F(MultiThreaded, zero_threads_means_one_per_core_and_at_least_two) {
  rclcpp::executors::MultiThreadedExecutor automatic;
  EXPECT_EQ(automatic.get_number_of_threads(),
            std::max<size_t>(2, std::thread::hardware_concurrency()));
  rclcpp::executors::MultiThreadedExecutor three(rclcpp::ExecutorOptions(), 3);
  EXPECT_EQ(three.get_number_of_threads(), 3u);
}

// ---------------------------------------------------------------------------------------------
// A long timer callback and message intake.

/// How a subscription joins its group.
enum class SubscribeBy { kOptions, kTopicsInterface };

// in_timer_group puts the subscription into the timer's own exclusive group instead of a second
// one.
struct IntakeCase {
  const char* name;
  SubscribeBy subscribe_by;
  bool in_timer_group;
};

class IntakeBesideLongTimer : public MultiThreaded,
                              public ::testing::WithParamInterface<IntakeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Groups, IntakeBesideLongTimer,
    ::testing::Values(
        IntakeCase{"options_other_group", SubscribeBy::kOptions, false},
        IntakeCase{"topics_interface_other_group", SubscribeBy::kTopicsInterface, false},
        IntakeCase{"options_timer_group", SubscribeBy::kOptions, true},
        IntakeCase{"topics_interface_timer_group", SubscribeBy::kTopicsInterface, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A 100 Hz publisher in another process; the timer works 2 s once messages flow. In another
// group every message sent meanwhile arrives during the work, none late; in the timer's group
// none arrives until it ends.
TEST_P(IntakeBesideLongTimer, long_timer_holds_up_only_messages_of_its_own_group) {
  const auto timer_group = group(kExclusive);
  // Sharing the same group object is what makes the subscription wait for the timer; otherwise a
  // new exclusive group is made.
  const auto subscription_group = GetParam().in_timer_group ? timer_group : group(kExclusive);
  const std::string topic = unique_topic("intake");
  // The callback appends on an executor thread while the timer callback reads the count, so both
  // go through this mutex.
  std::mutex arrivals_mutex;
  std::vector<SteadyClock::time_point> arrivals;
  auto on_message = [&](std::shared_ptr<rclcpp::SerializedMessage>) {
    std::lock_guard<std::mutex> lock(arrivals_mutex);
    arrivals.push_back(SteadyClock::now());
  };
  auto arrived = [&] {
    std::lock_guard<std::mutex> lock(arrivals_mutex);
    return arrivals.size();
  };
  std::shared_ptr<rclcpp::GenericSubscription> subscription;
  // The two ways of joining a group: through SubscriptionOptions, or by building the subscription
  // directly and adding it with the topics interface; both must honour the group.
  if (GetParam().subscribe_by == SubscribeBy::kOptions) {
    rclcpp::SubscriptionOptions options;
    options.callback_group = subscription_group;
    subscription = node_->create_generic_subscription(topic, kStringType, rclcpp::QoS(100),
                                                      on_message, options);
  } else {
    subscription = std::make_shared<rclcpp::GenericSubscription>(
        node_->get_node_base_interface().get(),
        rclcpp::get_typesupport_library(kStringType, "rosidl_typesupport_cpp"), topic, kStringType,
        rclcpp::QoS(100), on_message);
    node_->get_node_topics_interface()->add_subscription(subscription, subscription_group);
  }

  // worked is polled by the test thread, so it is atomic; work_start and work_end are plain and
  // read only after stop has joined the spinning thread.
  std::atomic<bool> worked{false};
  SteadyClock::time_point work_start;
  SteadyClock::time_point work_end;
  auto timer = node_->create_wall_timer(
      50ms,
      [&] {
        // The work runs once, and only after ten messages arrived, so the 2 s start while messages
        // are flowing.
        if (!worked && arrived() >= 10) {
          work_start = SteadyClock::now();
          work_for(2000ms);
          work_end = SteadyClock::now();
          worked = true;
        }
      },
      timer_group);

  PeerPublication publication;
  publication.topic = topic;
  publication.depth = 100;
  publication.payload = string_message_bytes("intake");
  publication.period_ms = 10;
  auto peer = start_peer(publication);
  // Two threads: one held by the timer, one left for the other group.
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 2);
  executor.add_node(node_);
  BackgroundSpin spin(executor);
  ASSERT_TRUE(test_support::wait_until([&] { return worked.load(); }, kDiscoveryLimit));
  // Spin is stopped before arrivals are examined, so no callback appends while they are filtered.
  spin.stop();

  std::lock_guard<std::mutex> lock(arrivals_mutex);
  std::vector<SteadyClock::time_point> during;
  // Only arrivals inside [work_start, work_end] count as taken in beside the long callback.
  std::copy_if(arrivals.begin(), arrivals.end(), std::back_inserter(during),
               [&](const auto& at) { return at >= work_start && at <= work_end; });
  if (GetParam().in_timer_group) {
    EXPECT_TRUE(during.empty()) << during.size() << " messages ran beside the timer";
    return;
  }
  // 200 sent at 100 Hz; a loaded machine may publish somewhat fewer.
  EXPECT_GE(during.size(), 150u);
  // The gaps include the one from work_start to the first arrival and, below, from the last
  // arrival to work_end; with no arrivals at all the gap is the whole 2 s and the check fails. At
  // 100 Hz the gaps are near 10 ms, well below the 300 ms limit.
  auto longest_gap = std::chrono::nanoseconds::zero();
  auto previous = work_start;
  for (const auto& at : during) {
    longest_gap = std::max(longest_gap, at - previous);
    previous = at;
  }
  longest_gap = std::max(longest_gap, work_end - previous);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest_gap).count(), 300)
      << "intake paused too long (ms)";
}

// ---------------------------------------------------------------------------------------------
// Which callbacks overlap.

struct OverlapCase {
  // Names the case in the test output.
  const char* name;
  // How many 10 ms timers are created.
  int timers;
  bool shared_group;  // all timers in one group, else one group each
  // Type given to the shared group or to each timer's own group.
  rclcpp::CallbackGroupType type;
  // The highest number of callbacks that may run at once; the single reentrant timer expecting 1,
  // and two reentrant timers expecting 2 on three threads, mean a timer's callback is not run
  // beside itself.
  int expected_most;
};

class TimerOverlap : public MultiThreaded, public ::testing::WithParamInterface<OverlapCase> {};

INSTANTIATE_TEST_SUITE_P(
    Groups, TimerOverlap,
    ::testing::Values(OverlapCase{"one_exclusive_group", 2, true,
                                  rclcpp::CallbackGroupType::MutuallyExclusive, 1},
                      OverlapCase{"two_exclusive_groups", 2, false,
                                  rclcpp::CallbackGroupType::MutuallyExclusive, 2},
                      OverlapCase{"one_reentrant_group", 2, true,
                                  rclcpp::CallbackGroupType::Reentrant, 2},
                      OverlapCase{"one_timer_in_a_reentrant_group", 1, true,
                                  rclcpp::CallbackGroupType::Reentrant, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Each callback works longer than the timers' period, so the threads always have work to
// overlap if the groups allow it.
TEST_P(TimerOverlap, callbacks_overlap_exactly_as_their_groups_allow) {
  const auto& param = GetParam();
  Overlap overlap;
  std::vector<rclcpp::TimerBase::SharedPtr> timers;
  // Created even when each timer gets its own group, so this case's group is just unused then.
  const auto shared = group(param.type);
  for (int i = 0; i < param.timers; ++i) {
    timers.push_back(node_->create_wall_timer(
        10ms,
        [&] {
          Overlap::Scope scope(overlap);
          work_for(30ms);
        },
        param.shared_group ? shared : group(param.type)));
  }
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 3);
  executor.add_node(node_);
  BackgroundSpin spin(executor);
  // Thirty finished callbacks give enough chances for an overlap; EXPECT keeps the stop below
  // running even on timeout.
  EXPECT_TRUE(test_support::wait_until([&] { return overlap.left() >= 30; }, 10000ms));
  spin.stop();
  EXPECT_EQ(overlap.most(), param.expected_most);
}

// ---------------------------------------------------------------------------------------------
// Waiting threads.

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The second timer of the busy group is due all the while; the idle thread must sleep, not
// poll for it.
TEST_F(MultiThreaded, idle_thread_sleeps_while_a_long_callback_holds_the_group) {
  // Both timers share this exclusive group, so the 10 ms timer is due but cannot run while the
  // long one works.
  const auto busy = group(kExclusive);
  std::atomic<bool> worked{false};
  double cpu_seconds = 0;
  SteadyClock::duration wall{};
  auto long_timer = node_->create_wall_timer(
      20ms,
      [&] {
        // Later runs return at once, so only the first run's 2 s are measured.
        if (worked) {
          return;
        }
        const double cpu_start = process_cpu_seconds();
        const auto wall_start = SteadyClock::now();
        work_for(2000ms);
        cpu_seconds = process_cpu_seconds() - cpu_start;
        wall = SteadyClock::now() - wall_start;
        worked = true;
      },
      busy);
  auto waiting_timer = node_->create_wall_timer(
      10ms, [] {}, busy);
  auto idle_subscription =
      node_->create_generic_subscription(unique_topic("idle"), kStringType, rclcpp::QoS(10),
                                         [](std::shared_ptr<rclcpp::SerializedMessage>) {});
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 2);
  executor.add_node(node_);
  BackgroundSpin spin(executor);
  ASSERT_TRUE(test_support::wait_until([&] { return worked.load(); }, 10000ms));
  spin.stop();
  // Share of a core over the work: for example 0.1 s of CPU over 2.0 s of wall time is 0.05, below
  // the 0.3 limit; the CPU figure covers the whole process, not only the idle thread.
  const double share = cpu_seconds / std::chrono::duration<double>(wall).count();
  EXPECT_LT(share, 0.3) << "the process used " << share * 100 << " % of a core";
}

// ---------------------------------------------------------------------------------------------
// Ending spin.

/// A node in a context of its own, so a test may shut it down.
class OwnContext : public ::testing::Test {
 protected:
  // An empty argument list and a node name built from the test's name; the fixture supplies the
  // node's own context.
  NodeWithArguments fixture_{{}, "multi_threaded_" + test_name()};
  rclcpp::Node& node() { return fixture_.node(); }
  // shared_from_this requires that the node is already owned by a shared_ptr, otherwise it throws
  // std::bad_weak_ptr.
  std::shared_ptr<rclcpp::Node> node_ptr() { return node().shared_from_this(); }
  // Each call makes a new group, so two calls give two groups that may run side by side.
  rclcpp::CallbackGroup::SharedPtr exclusive_group() {
    return node().create_callback_group(rclcpp::CallbackGroupType::MutuallyExclusive);
  }
};

// Two groups' callbacks work 1 s each on the two threads when the context shuts down.
TEST_F(OwnContext, shutdown_during_long_callbacks_returns_spin_after_they_end) {
  Overlap overlap;
  auto long_work = [&] {
    Overlap::Scope scope(overlap);
    work_for(1000ms);
  };
  // Each timer has an exclusive group of its own, so with two threads both long callbacks can run
  // together.
  auto first = node().create_wall_timer(20ms, long_work, exclusive_group());
  auto second = node().create_wall_timer(20ms, long_work, exclusive_group());
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 2);
  executor.add_node(node_ptr());
  // -1 means the stopper has not yet recorded anything.
  std::atomic<int> entered_at_shutdown{-1};
  std::thread stopper([&] {
    // Shuts down anyway after the limit, so a failure cannot hang the test.
    test_support::wait_until([&] { return overlap.running() == 2; }, 10000ms);
    // Recorded just before shutdown; 2 means both callbacks had started, and no more.
    entered_at_shutdown = overlap.entered();
    rclcpp::shutdown(fixture_.context(), "test");
  });
  const auto start = SteadyClock::now();
  executor.spin();
  // Read right after spin returns: 0 means spin waited for both running callbacks to finish.
  const int running_at_return = overlap.running();
  const auto spun = SteadyClock::now() - start;
  stopper.join();
  ASSERT_EQ(entered_at_shutdown.load(), 2) << "the two callbacks never ran together";
  EXPECT_EQ(running_at_return, 0) << "spin returned while a callback ran";
  // The timers stay due every 20 ms, so entered staying at 2 shows no callback started after
  // shutdown.
  EXPECT_EQ(overlap.entered(), 2) << "a callback started after shutdown";
  // Each callback works 1 s; 5 s leaves room for the wait but not for spin missing the shutdown.
  EXPECT_LT(spun, 5000ms);
}

// One thread's callback throws while the other's works 1 s.
TEST_F(OwnContext, exception_from_a_callback_leaves_spin_after_every_thread_stopped) {
  Overlap overlap;
  auto worker = node().create_wall_timer(
      20ms,
      [&] {
        Overlap::Scope scope(overlap);
        work_for(1000ms);
      },
      exclusive_group());
  // Set on every thrower run; true only when the worker's callback was running at that moment.
  std::atomic<bool> thrown_beside_work{false};
  // Throws anyway after the limit, so a failure cannot hang the test.
  const auto limit = SteadyClock::now() + 10000ms;
  auto thrower = node().create_wall_timer(
      20ms,
      [&] {
        thrown_beside_work = overlap.running() > 0;
        // Throws once the worker is running, or after the limit, so spin ends either way.
        if (thrown_beside_work || SteadyClock::now() > limit) {
          throw std::runtime_error("callback failed");
        }
      },
      exclusive_group());
  rclcpp::executors::MultiThreadedExecutor executor(rclcpp::ExecutorOptions(), 2);
  executor.add_node(node_ptr());
  // spin must pass the callback's exception out of spin to the test thread.
  try {
    executor.spin();
    ADD_FAILURE() << "spin returned without the exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "callback failed");
  }
  ASSERT_TRUE(thrown_beside_work.load()) << "the two callbacks never ran together";
  // The worker runs 1 s; a running count of 0 means spin waited for it before throwing.
  EXPECT_EQ(overlap.running(), 0) << "spin threw while a callback ran";
  EXPECT_EQ(overlap.entered(), overlap.left());
  // A callback's exception must not shut the context down.
  EXPECT_TRUE(rclcpp::ok(fixture_.context()));
}

TEST(MultiThreadedSignals, sigint_during_a_long_callback_ends_spin_after_it_and_exits_zero) {
  // The peer's "spin_multi" mode: it prints "working" once its long callback started, then after
  // SIGINT "worked" and "clean exit".
  test_support::ChildProcess child({RCLCPP_COMPAT_TEST_PEER, "spin_multi"}, {}, true);
  std::string line;
  // Reading "working" first makes sure the signal arrives while the long callback runs.
  ASSERT_TRUE(child.read_line(line, kDiscoveryLimit));
  ASSERT_EQ(line, "working");
  const auto signalled = SteadyClock::now();
  ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
  ASSERT_TRUE(child.read_line(line, 5000ms));
  EXPECT_EQ(line, "worked");
  ASSERT_TRUE(child.read_line(line, 5000ms));
  EXPECT_EQ(line, "clean exit");
  ASSERT_TRUE(test_support::wait_until([&] { return !child.running(); }, 5000ms));
  // Under 4 s from signal to exit, so the child did not hang before it ended.
  EXPECT_LT(SteadyClock::now() - signalled, 4000ms);
  const int status = child.stop();
  // WIFEXITED means the process exited normally rather than being killed by the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
