/*
 * Runs a timer through start, ticks and stop with counters guarded by one mutex, then checks that
 * stop() does not sit out a long interval.
 */
#include "core/TThreadTimer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace korvix;

namespace {

TEST(TThreadTimerTest, TicksThroughTheDispatcherUntilStopped)
{
    std::mutex m;
    std::condition_variable cv;
    int ticks = 0;
    int dispatched = 0;
    TThreadTimer timer(
        5,
        [&] {
            std::lock_guard g(m);
            ++ticks;
            cv.notify_all();
            if (ticks == 2)
                throw std::runtime_error("a failing tick is swallowed");
        },
        [&](const std::function<void()>& tick) {
            {
                std::lock_guard g(m);
                ++dispatched;
            }
            // Called after the inner block has released m: the tick locks the same non-recursive
            // mutex and would deadlock otherwise.
            tick();
        });
    EXPECT_FALSE(timer.running());
    timer.start();
    {
        std::unique_lock lock(m);
        // Tick 2 throws, so reaching 4 shows that the timer goes on after an exception.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return ticks >= 4; }));
    }
    // No lock is held here, so a tick still waiting for m can finish.
    timer.stop();
    EXPECT_FALSE(timer.running());
    std::lock_guard g(m);
    EXPECT_EQ(dispatched, ticks) << "every tick ran through the main-thread dispatcher";
}

TEST(TThreadTimerTest, StopEndsALongPauseAtOnce)
{
    TThreadTimer timer(60000, [] {}, nullptr);
    timer.start();
    const auto before = std::chrono::steady_clock::now();
    timer.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

} // namespace
