#include "realtime.h"

#include <gtest/gtest.h>

#include <thread>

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
    e.set();
    waiter.join();
    EXPECT_TRUE(woke);
    // The wake consumed the signal.
    EXPECT_FALSE(e.waitUntil(SteadyClock::now() + 1ms));
}

TEST(WaitableTimer, FiresAtItsDueTimeUnlessTheEventComesFirst)
{
    WaitableTimer timer;
    WakeEvent event;
    EXPECT_FALSE(timer.due());
    timer.arm(2ms);
    const auto due = *timer.due();
    EXPECT_EQ(waitForTimerOrEvent(timer, event), WaitResult::Timer);
    EXPECT_GE(SteadyClock::now(), due);
    EXPECT_FALSE(timer.due());

    timer.arm(std::chrono::hours(1));
    event.set();
    EXPECT_EQ(waitForTimerOrEvent(timer, event), WaitResult::Event);
}

TEST(ThreadServices, PriorityAndPeriodAreBestEffortAndRestored)
{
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
            auto task = RealtimeTask::enter("Pro Audio"); // may be refused
        }
        EXPECT_EQ(currentThreadPriority(), before);
    }).join();
}
