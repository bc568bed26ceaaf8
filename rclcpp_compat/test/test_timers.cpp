// Wall timers: steady clock, first fire one period after creation, deadline order, callbacks on
// the spinning thread, cancelled when destroyed.
#include <atomic>
#include <thread>

#include "layer_test_support.hpp"

namespace {

using namespace layer_test;

// Tests wall timers and spin shutdown on the layer: firing order across periods, the delay before
// the first fire, cancel and reset, self-cancelling callbacks, destroyed timers, and spin
// returning on context shutdown or executor cancel. Several fixture tests add a second "clock"
// timer whose count tells spin_until when enough time has passed for the timer under test to have
// fired many times, so an unchanged count there is meaningful. The global environment is
// registered before any test runs.
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RosEnvironment());

class WallTimer : public NodeFixture {};

TEST_F(WallTimer, timers_fire_in_deadline_order_on_the_spinning_thread) {
  std::vector<char> fired;
  bool all_on_spinning_thread = true;
  // The test expects spin_until to spin on this thread, so every callback must report this id.
  const auto spinning_thread = std::this_thread::get_id();
  auto record = [&](char id) {
    // id is captured by value because record's parameter ends when record returns.
    return [&, id] {
      fired.push_back(id);
      all_on_spinning_thread =
          all_on_spinning_thread && std::this_thread::get_id() == spinning_thread;
    };
  };
  // Created slowest first so creation order differs from deadline order: a fires at 50 and 100 ms,
  // b at 120 and c at 190, so the first a comes before the first b, which comes before c.
  auto slow = node_->create_wall_timer(190ms, record('c'));
  auto fast = node_->create_wall_timer(50ms, record('a'));
  auto middle = node_->create_wall_timer(120ms, record('b'));

  ASSERT_TRUE(spin_until([&] { return std::count(fired.begin(), fired.end(), 'c') == 1; }, 5000ms));
  const auto first_of = [&](char id) { return std::find(fired.begin(), fired.end(), id); };
  EXPECT_LT(first_of('a'), first_of('b'));
  EXPECT_LT(first_of('b'), first_of('c'));
  EXPECT_TRUE(all_on_spinning_thread);
}

TEST_F(WallTimer, first_fire_comes_one_period_after_creation) {
  const auto created = std::chrono::steady_clock::now();
  // A default time_point marks "not fired yet", so only the first call records its time.
  std::chrono::steady_clock::time_point first_fire{};
  auto timer = node_->create_wall_timer(200ms, [&] {
    if (first_fire == std::chrono::steady_clock::time_point{}) {
      first_fire = std::chrono::steady_clock::now();
    }
  });
  ASSERT_TRUE(
      spin_until([&] { return first_fire != std::chrono::steady_clock::time_point{}; }, 5000ms));
  // Both times come from the steady clock, so wall-clock changes cannot upset the 200 ms lower
  // bound.
  EXPECT_GE(first_fire - created, 200ms);
}

TEST_F(WallTimer, destroyed_timer_never_fires) {
  int destroyed_calls = 0;
  int kept_calls = 0;
  auto destroyed = node_->create_wall_timer(10ms, [&] { ++destroyed_calls; });
  auto kept = node_->create_wall_timer(30ms, [&] { ++kept_calls; });
  // Destroyed before any spinning; by the time kept reaches 3 (90 ms) a live 10 ms timer would
  // have fired many times.
  destroyed.reset();
  ASSERT_TRUE(spin_until([&] { return kept_calls >= 3; }, 5000ms));
  EXPECT_EQ(destroyed_calls, 0);
}

TEST_F(WallTimer, cancelled_timer_stops_and_reset_rearms_it) {
  int calls = 0;
  auto timer = node_->create_wall_timer(10ms, [&] { ++calls; });
  int clock_calls = 0;
  auto clock = node_->create_wall_timer(30ms, [&] { ++clock_calls; });
  ASSERT_TRUE(spin_until([&] { return calls >= 1; }, 5000ms));
  timer->cancel();
  // Read right after cancel; three clock ticks span nine 10 ms periods that must add no calls.
  const int at_cancel = calls;
  ASSERT_TRUE(spin_until([&] { return clock_calls >= 3; }, 5000ms));
  EXPECT_EQ(calls, at_cancel);
  EXPECT_TRUE(timer->is_canceled());

  // reset re-arms the cancelled timer, so calls must grow again.
  timer->reset();
  EXPECT_TRUE(spin_until([&] { return calls > at_cancel; }, 5000ms));
}

TEST_F(WallTimer, callback_may_take_the_timer_and_cancel_itself) {
  int calls = 0;
  // This callback overload receives the timer itself; cancelling inside the first call must stop
  // every later fire.
  auto timer = node_->create_wall_timer(10ms, [&](rclcpp::TimerBase& self) {
    ++calls;
    self.cancel();
  });
  int clock_calls = 0;
  auto clock = node_->create_wall_timer(30ms, [&] { ++clock_calls; });
  ASSERT_TRUE(spin_until([&] { return clock_calls >= 3; }, 5000ms));
  EXPECT_EQ(calls, 1);
}

TEST(Spin, returns_when_a_timer_shuts_the_context_down) {
  // A separate context, so shutting it down leaves the default context, which the last test checks
  // with rclcpp::ok(), running.
  auto context = std::make_shared<rclcpp::Context>();
  const char* argv[] = {"spin_test"};
  context->init(1, argv);
  auto node = std::make_shared<rclcpp::Node>("spin_test", rclcpp::NodeOptions().context(context));
  int calls = 0;
  auto timer = node->create_wall_timer(20ms, [&] {
    if (++calls == 3) {
      rclcpp::shutdown(context, "done");
    }
  });
  // Blocks until the third 20 ms fire shuts the context down, about 60 ms in.
  rclcpp::spin(node);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(rclcpp::ok(context));
  EXPECT_EQ(context->shutdown_reason(), "done");
}

TEST(Spin, cancel_from_another_thread_makes_spin_return) {
  auto node = std::make_shared<rclcpp::Node>("cancel_test");
  rclcpp::executors::SingleThreadedExecutor executor;
  executor.add_node(node);
  std::atomic<bool> returned{false};
  // Repeated: a cancel that lands before spin starts waiting is overridden by spin.
  std::thread canceller([&] {
    while (!returned) {
      executor.cancel();
      std::this_thread::sleep_for(10ms);
    }
  });
  executor.spin();
  // Set after spin returns so the canceller stops looping and can be joined.
  returned = true;
  canceller.join();
  // Cancelling the executor only ends spin; the default context stays ok.
  EXPECT_TRUE(rclcpp::ok());
}

}  // namespace
