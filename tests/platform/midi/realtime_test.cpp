/*
 * Checks the wake event, the timer and the thread services that timed playback needs. Waits that
 * should succeed have a generous bound, and those that should time out last a millisecond. Memory
 * locking and raised priority may be refused by the system, so the tests accept either outcome and
 * check what must hold in both.
 */
#include "realtime.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zoza::platform;
using namespace std::chrono_literals;

TEST(WakeEvent, SignalIsKeptUntilOneWaitConsumesIt)
{
    WakeEvent e;
    e.set();
    EXPECT_TRUE(e.waitUntil(SteadyClock::now() + 10s));
    // Auto-reset: the next wait times out.
    EXPECT_FALSE(e.waitUntil(SteadyClock::now() + 1ms));
}

TEST(WakeEvent, WakesAWaitFromAnotherThread)
{
    WakeEvent e;
    bool woke = false;
    // The wait is bounded, so that a lost wake fails here instead of hanging.
    std::thread waiter([&] { woke = e.waitUntil(SteadyClock::now() + 10s); });
    // May run before the waiter has begun to wait; the signal is kept, so either order wakes it.
    e.set();
    waiter.join();
    EXPECT_TRUE(woke);
    // The wake consumed the signal.
    EXPECT_FALSE(e.waitUntil(SteadyClock::now() + 1ms));
}

TEST(WakeEvent, TryWaitTakesASignalWithoutWaiting)
{
    WakeEvent e;
    EXPECT_FALSE(e.tryWait());
    e.set();
    EXPECT_TRUE(e.tryWait());
    EXPECT_FALSE(e.tryWait()) << "the signal was consumed";
    EXPECT_FALSE(e.waitUntil(SteadyClock::now() + 1ms));
}

TEST(WaitableTimer, FiresAtItsDueTimeUnlessTheEventComesFirst)
{
    WaitableTimer timer;
    WakeEvent event;
    EXPECT_FALSE(timer.due());
    timer.arm(2ms);
    // Copied before the wait, because the timer has no due time once it has fired.
    const auto due = *timer.due();
    EXPECT_EQ(waitForTimerOrEvent(timer, event), WaitResult::Timer);
    EXPECT_GE(SteadyClock::now(), due);
    EXPECT_FALSE(timer.due());

    // An hour away, so that only the event can end this wait.
    timer.arm(std::chrono::hours(1));
    event.set();
    EXPECT_EQ(waitForTimerOrEvent(timer, event), WaitResult::Event);
}

TEST(ThreadServices, LockedMemoryIsBestEffortAndLeavesTheBufferAsItWas)
{
    // Locked or refused (past the process's limit), the buffer reads and
    // writes as before; unlocking what was locked gives the pages back.
    for (const std::size_t bytes : {std::size_t(1), std::size_t(100'000), std::size_t(64) << 20}) {
        std::vector<unsigned char> buffer(bytes, 7);
        // Starts a third of the way in, so the range need not begin on a page boundary: 100,000
        // bytes give offset 33,333 and length 66,667.
        const bool locked = lockMemory(buffer.data() + bytes / 3, bytes - bytes / 3);
        buffer.back() = 9;
        if (locked)
            unlockMemory(buffer.data() + bytes / 3, bytes - bytes / 3);
        // With one byte, front and back are the same element, so the 9 just written shows in both.
        EXPECT_EQ(buffer.front(), bytes == 1 ? 9 : 7);
        EXPECT_EQ(buffer.back(), 9);
    }
    // An empty range counts as locked, even with a null pointer.
    EXPECT_TRUE(lockMemory(nullptr, 0));
    unlockMemory(nullptr, 0);
}

TEST(ThreadServices, PriorityAndPeriodAreBestEffortAndRestored)
{
    // Runs on a thread of its own, so a changed priority cannot carry over into other tests.
    std::thread([] {
        const int before = currentThreadPriority();
        ASSERT_NE(before, kThreadPriorityErrorReturn);
        if (setCurrentThreadPriority(kThreadPriorityAboveNormal)) {
            EXPECT_EQ(currentThreadPriority(), kThreadPriorityAboveNormal);
            setCurrentThreadPriority(before);
        }
        if (beginTimerPeriod(1))
            endTimerPeriod(1);
        {
            // The inner scope ends the task before the priority is compared with its first value.
            auto task = RealtimeTask::enter("Pro Audio"); // may be refused
        }
        EXPECT_EQ(currentThreadPriority(), before);
    }).join();
}
