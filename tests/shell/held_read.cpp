// Loaded into the program ahead of everything else (LD_PRELOAD) by the tests
// that quit while a score loads. The first open of the file that
// ZOZA_HELD_SCORE names asks the application to quit, as the window's Exit
// does, and then lets the load go on: at once ("decoding"), or when the
// application object is gone and the program ends ("ending"), as a read of a
// stalled mount that comes back late would.

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/open_stand_in.h"

namespace {

std::atomic<bool> held{false};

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

void holdIfNamed(const char* path)
{
    const char* named = std::getenv("ZOZA_HELD_SCORE");
    if (!named || !path || std::strcmp(path, named) != 0 || held.exchange(true))
        return;
    if (!QCoreApplication::instance())
        return;
    quitOnceRunning();
    const char* mode = std::getenv("ZOZA_HELD_UNTIL");
    if (!mode || std::strcmp(mode, "ending") != 0)
        return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QCoreApplication::instance() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int openStandIn(const char* call, const char* path, int flags, mode_t mode)
{
    holdIfNamed(path);
    return zoza::test::nextOpen(call)(path, flags, mode);
}

ZOZA_OPEN_STAND_INS()
