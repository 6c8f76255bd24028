#include "load_stops.h"

#include "open_account.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zoza::loads {

namespace {

struct Loads {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0; // threads in a load and not in a wait
    bool ending = false;
};

// Never destroyed: threads stopped at the end of the program wait on it while
// the exit handlers run.
Loads& loads()
{
    static Loads* const state = new Loads;
    return *state;
}

// Read without the lock by every safe point; set once, never cleared.
std::atomic<bool> ending{false};
// Whether this thread loads, and whether it is in a wait that may never end.
thread_local bool loading = false;
thread_local bool waiting = false;

// Stops this thread for good: the end of the process ends it. It touches
// nothing more, so nothing the exit handlers destroy is used by it.
[[noreturn]] void stopHere(std::unique_lock<std::mutex>& lock)
{
    Loads& state = loads();
    for (;;)
        state.changed.wait(lock);
}

void leaveRunning(Loads& state)
{
    --state.running;
    state.changed.notify_all();
}

} // namespace

void enterThread()
{
    Loads& state = loads();
    std::unique_lock lock(state.mutex);
    if (state.ending)
        stopHere(lock);
    ++state.running;
    loading = true;
}

void leaveThread()
{
    Loads& state = loads();
    std::unique_lock lock(state.mutex);
    loading = false;
    leaveRunning(state);
    // Past this point the thread would end, destroying what it owns; after
    // the end began that is left to the process.
    if (state.ending)
        stopHere(lock);
}

bool leaveForWait()
{
    if (!loading || waiting)
        return false;
    Loads& state = loads();
    const std::lock_guard lock(state.mutex);
    waiting = true;
    leaveRunning(state);
    return true;
}

void returnFromWait()
{
    Loads& state = loads();
    std::unique_lock lock(state.mutex);
    if (state.ending)
        stopHere(lock);
    waiting = false;
    ++state.running;
}

void freeingPoint()
{
    if (!loading || waiting || !ending.load(std::memory_order_relaxed))
        return;
    Loads& state = loads();
    std::unique_lock lock(state.mutex);
    leaveRunning(state);
    stopHere(lock);
}

void safePoint()
{
    freeingPoint();
    checkOpenAccount();
}

void stopForExit()
{
    Loads& state = loads();
    std::unique_lock lock(state.mutex);
    state.ending = true;
    ending.store(true, std::memory_order_relaxed);
    state.changed.wait(lock, [&state] { return state.running == 0; });
}

} // namespace zoza::loads
