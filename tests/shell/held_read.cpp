// Loaded into the program ahead of everything else (LD_PRELOAD) by the tests
// that quit while a score loads. The first open of the file that
// ZOZA_HELD_SCORE names asks the application to quit, as the window's Exit
// does, and then lets the load go on: at once ("decoding"), or when the
// application object is gone and the program ends ("ending"), as a read of a
// stalled mount that comes back late would.
//
// With "compiling" the quit comes once the score is decoded, at the load's
// first safe point after its read, and the load is held there until the
// program's end begins: then it goes on into the compile of the score,
// which must stop there. With "merging" the quit comes as the load begins to
// merge the staves of a track, held the same way, and the merge must stop.
// A load that runs to the end of its work instead (the program's end waiting
// for it), or an end that waits over a second for the load, is reported on
// the standard error as the program ends.

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <dlfcn.h>

#include "support/open_stand_in.h"

namespace {

std::atomic<bool> held{false};
// The thread that opened the held score.
thread_local bool loadsHeldScore = false;

bool heldUntil(const char* mode)
{
    const char* named = std::getenv("ZOZA_HELD_UNTIL");
    return named && std::strcmp(named, mode) == 0;
}

// The end of the program, as the library is asked to stop its loads.
struct Ending {
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;
    bool stoppedInCompile = false;
    bool mergeBegun = false;
    bool mergeEnded = false;
};

Ending& ending()
{
    static Ending* const state = new Ending; // used as the exit handlers run
    return *state;
}

// The score-format library's own definition: the program opens the
// application library, and so the score-format library, after this one, out
// of the reach of RTLD_NEXT.
template <typename Call> Call library(const char* name)
{
    void* const loaded = ::dlopen("libzelk-gp.so", RTLD_NOW | RTLD_NOLOAD);
    return reinterpret_cast<Call>(loaded ? ::dlsym(loaded, name) : nullptr);
}

// Quits the application from its event loop, as the window's Exit does. A
// quit asked for before the loop runs would be forgotten when it starts, so
// the request waits for the loop.
void quitOnceRunning()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (QThread::currentThread()->loopLevel() > 0)
                QCoreApplication::quit();
            else
                quitOnceRunning();
        },
        Qt::QueuedConnection);
}

void quitAndHoldUntilTheEnd();

// The library's merge of a track's staves, begun or ended (as the load's
// safe points, only for the held score, which is the only one read).
void atStaffMerge(bool beginning)
{
    Ending& state = ending();
    bool first = false;
    {
        const std::lock_guard lock(state.mutex);
        first = beginning && !state.mergeBegun;
        (beginning ? state.mergeBegun : state.mergeEnded) = true;
    }
    if (first)
        quitAndHoldUntilTheEnd();
}

void holdIfNamed(const char* path)
{
    const char* named = std::getenv("ZOZA_HELD_SCORE");
    if (!named || !path || std::strcmp(path, named) != 0 || held.exchange(true))
        return;
    if (!QCoreApplication::instance())
        return;
    if (heldUntil("compiling")) {
        loadsHeldScore = true;
        return;
    }
    if (heldUntil("merging")) {
        if (const auto hook =
                library<void (*)(void (*)(bool))>("_ZN4zoza2gp25setStaffMergeHookForTestsEPFvbE"))
            hook(&atStaffMerge);
        return;
    }
    quitOnceRunning();
    if (!heldUntil("ending"))
        return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QCoreApplication::instance() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The load's first safe point after its read: quits, and holds the load
// until the program's end begins. Its safe points after that are in the
// compile.
void quitAndHoldUntilTheEnd()
{
    quitOnceRunning();
    Ending& state = ending();
    std::unique_lock lock(state.mutex);
    state.changed.wait_for(lock, std::chrono::seconds(60), [&state] { return state.begun; });
}

} // namespace

// Stand-ins for the calls that the application makes to the score-format
// library about its loads, each passing on to the library's own.
namespace zoza::gp {

__attribute__((visibility("default"))) void loadSafePoint()
{
    static const auto next = library<void (*)()>("_ZN4zoza2gp13loadSafePointEv");
    static std::atomic<bool> decoded{false};
    if (!loadsHeldScore) {
        next();
        return;
    }
    if (!decoded.exchange(true)) {
        quitAndHoldUntilTheEnd();
        return;
    }
    // A safe point of the compile, which goes on after the end began.
    bool begun = false;
    {
        Ending& state = ending();
        const std::lock_guard lock(state.mutex);
        begun = state.begun;
        state.stoppedInCompile = begun;
    }
    // The library stops the load here once it has marked the end, which it
    // does as it is asked to stop its loads; until then it returns.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    next();
    while (begun && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
        next();
    }
}

__attribute__((visibility("default"))) void stopLoadsForExit()
{
    static const auto next = library<void (*)()>("_ZN4zoza2gp16stopLoadsForExitEv");
    Ending& state = ending();
    {
        const std::lock_guard lock(state.mutex);
        state.begun = true;
    }
    state.changed.notify_all();
    const auto begun = std::chrono::steady_clock::now();
    next();
    const auto waited = std::chrono::steady_clock::now() - begun;
    if (heldUntil("compiling") && held && !state.stoppedInCompile)
        std::fputs("The held load was not stopped in its compile: the end of the program waited for it\n",
                   stderr);
    if (heldUntil("merging") && held && (!state.mergeBegun || state.mergeEnded))
        std::fputs("The held load was not stopped in its merge: the end of the program waited for it\n",
                   stderr);
    if (held && waited > std::chrono::seconds(1))
        std::fprintf(
            stderr, "The held load held the end of the program for %lld ms\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
}

} // namespace zoza::gp

int openStandIn(const char* call, const char* path, int flags, mode_t mode)
{
    holdIfNamed(path);
    return zoza::test::nextOpen(call)(path, flags, mode);
}

ZOZA_OPEN_STAND_INS()
