/*
 * Provides waiting, timing, memory locking and scheduling for playback threads on top of the
 * standard library and Linux calls. A playback loop arms a WaitableTimer, which merely stores a
 * deadline, and passes it with a WakeEvent to waitForTimerOrEvent, where the event's condition
 * variable does the actual sleeping. The timer slack, priority and scheduling class belong to the
 * calling thread, so each must be changed and restored on the same thread.
 */
#include "realtime.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zoza::platform {

void WakeEvent::set()
{
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    // Notifies after releasing the mutex, so the woken thread need not block on it. Several calls
    // before a wait leave one signal, not several.
    condition_.notify_one();
}

bool WakeEvent::waitUntil(SteadyClock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping and again at the deadline, so a signal already set
    // wins even when the deadline has passed.
    if (!condition_.wait_until(lock, deadline, [&] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}

void WakeEvent::wait()
{
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] { return signalled_; });
    signalled_ = false;
}

bool WakeEvent::tryWait()
{
    std::lock_guard lock(mutex_);
    const bool was = signalled_;
    signalled_ = false;
    return was;
}

void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

namespace {
// The whole pages a buffer lies in.
std::pair<void*, std::size_t> pagesOf(const void* at, std::size_t bytes)
{
    // The page size is a power of two, so the masks round the start down and the end up. With
    // 4096-byte pages, 0x200 bytes at 0x1F00 cover 0x1000 to 0x3000, two pages.
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(at) + bytes + page - 1) & ~(page - 1);
    return {reinterpret_cast<void*>(first), static_cast<std::size_t>(last - first)};
}
} // namespace

bool lockMemory(const void* at, std::size_t bytes)
{
    if (!at || bytes == 0)
        return true;
    const auto [pages, length] = pagesOf(at, bytes);
    return mlock(pages, length) == 0;
}

void unlockMemory(const void* at, std::size_t bytes)
{
    if (!at || bytes == 0)
        return;
    const auto [pages, length] = pagesOf(at, bytes);
    munlock(pages, length);
}

bool WaitableTimer::arm(std::chrono::nanoseconds relative)
{
    // A negative delay counts as zero, which makes the timer due at once.
    due_ = SteadyClock::now() + std::max(relative, std::chrono::nanoseconds(0));
    return true;
}

void WaitableTimer::cancel()
{
    due_.reset();
}

std::optional<SteadyClock::time_point> WaitableTimer::due() const
{
    return due_;
}

// The deadline is read once at the start, so arming the timer again during a wait has no effect on
// that wait. When the event ends the wait, the timer stays armed for the next one.
WaitResult waitForTimerOrEvent(WaitableTimer& timer, WakeEvent& event)
{
    if (auto due = timer.due()) {
        if (event.waitUntil(*due))
            return WaitResult::Event;
        // Without this the passed deadline would remain, and the next wait would return at once.
        timer.cancel();
        return WaitResult::Timer;
    }
    event.wait();
    return WaitResult::Event;
}

namespace {
// The timer slack of the thread before beginTimerPeriod, per thread.
thread_local long savedTimerSlack = -1;

pid_t currentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}
} // namespace

bool beginTimerPeriod(unsigned milliseconds)
{
    // The kernel may delay a thread's timed waits by its timer slack (50 µs by
    // default); a fine period asks for the wake-ups to be precise.
    const long previous = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (previous < 0)
        return false;
    // In nanoseconds: 1 µs for a period of up to 1 ms, 20 µs for a longer one.
    const unsigned long slack = milliseconds <= 1 ? 1000ul : 20000ul;
    if (prctl(PR_SET_TIMERSLACK, slack, 0, 0, 0) != 0)
        return false;
    // Only the first call saves the slack, so a repeated begin does not overwrite the original
    // value with a reduced one. Calls are not counted: the first endTimerPeriod restores it.
    if (savedTimerSlack < 0)
        savedTimerSlack = previous;
    return true;
}

void endTimerPeriod(unsigned)
{
    if (savedTimerSlack >= 0) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(savedTimerSlack), 0, 0, 0);
        savedTimerSlack = -1;
    }
}

int currentThreadPriority()
{
    // A nice value of -1 is a valid result, so only errno, cleared beforehand, tells it from a
    // failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(currentThreadId()));
    if (nice == -1 && errno != 0)
        return kThreadPriorityErrorReturn;
    // Nice values fall as urgency rises, hence the sign change: nice -5 reads as priority 5.
    return -nice;
}

bool setCurrentThreadPriority(int priority)
{
    return setpriority(PRIO_PROCESS, id_t(currentThreadId()), -priority) == 0;
}

std::unique_ptr<RealtimeTask> RealtimeTask::enter(const std::string&)
{
    int policy = 0;
    sched_param previous{};
    if (pthread_getschedparam(pthread_self(), &policy, &previous) != 0)
        return nullptr;
    // A modest real-time priority: above every normal thread, below the
    // system's own real-time work. Refused without the privilege to ask.
    const int low = sched_get_priority_min(SCHED_FIFO);
    const int high = sched_get_priority_max(SCHED_FIFO);
    sched_param wanted{};
    // With Linux's range of 1 to 99 this gives 10.
    wanted.sched_priority = std::min(low + 9, high);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted) != 0)
        return nullptr;
    std::unique_ptr<RealtimeTask> task(new RealtimeTask);
    task->policy_ = policy;
    task->priority_ = previous.sched_priority;
    return task;
}

// Must run on the thread that called enter, since it restores the scheduling of whichever thread
// destroys the task.
RealtimeTask::~RealtimeTask()
{
    sched_param p{};
    p.sched_priority = priority_;
    pthread_setschedparam(pthread_self(), policy_, &p);
}

} // namespace zoza::platform
