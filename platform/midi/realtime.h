#pragma once

// Timing services for real-time playback threads: an auto-reset wake event, a
// one-shot timer on the steady clock and a wait for either, the system timer
// period, thread priorities and a best-effort real-time scheduling class.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zoza::platform {

using SteadyClock = std::chrono::steady_clock;

// Auto-reset event: set() wakes one wait, which consumes the signal; a signal
// set while nobody waits is kept for the next wait.
class WakeEvent {
public:
    void set();
    // Waits until signalled or the deadline; true when signalled.
    bool waitUntil(SteadyClock::time_point deadline);
    // Waits until signalled.
    void wait();
    // Consumes the signal if it is set, without waiting; true when it was.
    bool tryWait();

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_ = false;
};

// One-shot timer on the steady clock, armed relative to now.
class WaitableTimer {
public:
    // Arms the timer to fire after `relative` (at once when not positive).
    bool arm(std::chrono::nanoseconds relative);
    void cancel();
    std::optional<SteadyClock::time_point> due() const;

private:
    std::optional<SteadyClock::time_point> due_;
};

enum class WaitResult { Timer, Event };

// Waits until the timer fires or the event is signalled (a signal consumes
// the event; a fired timer is disarmed). With an unarmed timer only the event
// can end the wait.
WaitResult waitForTimerOrEvent(WaitableTimer& timer, WakeEvent& event);

// The finest timer period the calling thread may rely on while it plays; true
// when set. endTimerPeriod undoes a successful beginTimerPeriod.
bool beginTimerPeriod(unsigned milliseconds);
void endTimerPeriod(unsigned milliseconds);

// Tells the processor the calling thread is spinning on a condition.
void spinPause();

// Keeps the pages of a buffer in memory, so that touching them never waits
// for the disk (best effort: false where the system refuses, such as past
// the process's locked-memory limit). unlockMemory releases the pages of a
// buffer locked before; pages shared with another locked buffer go with it.
bool lockMemory(const void* at, std::size_t bytes);
void unlockMemory(const void* at, std::size_t bytes);

// Thread priorities: larger is more urgent; 0 is normal.
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityAboveNormal = 5;
inline constexpr int kThreadPriorityErrorReturn = 0x7FFFFFFF;
// The calling thread's priority, or kThreadPriorityErrorReturn.
int currentThreadPriority();
// Best effort; false when the system refuses.
bool setCurrentThreadPriority(int priority);

// A real-time scheduling class for the calling thread, such as "Pro Audio".
class RealtimeTask {
public:
    // Null when the system does not grant real-time scheduling.
    static std::unique_ptr<RealtimeTask> enter(const std::string& taskName);
    // Returns the thread to its previous scheduling.
    ~RealtimeTask();
    RealtimeTask(const RealtimeTask&) = delete;
    RealtimeTask& operator=(const RealtimeTask&) = delete;

private:
    RealtimeTask() = default;
    int policy_ = 0;
    int priority_ = 0;
};

} // namespace zoza::platform
