#pragma once

// Work that may never end runs on a thread of its own that nothing waits
// for. A read of a file on a stalled network mount can stay in the system
// for good; on a thread of Qt's global pool it would hold the closing
// window, and the end of the program (the application waits for that pool),
// for as long. Here the window lets its watcher go and the thread ends on
// its own, if ever, its result dropped with the last future that refers to
// it. The work must own everything it touches (it is passed by value).
//
// The thread counts as a load for the end of the program (library.h): it
// holds a LoadThread from its start until it has handed its result over and
// let go of its work, so that the program's end waits until it has stopped
// at a safe point or finished, and never destroys what it uses under it.

#include "library.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <thread>
#include <utility>

template <typename T, typename Work> QFuture<T> runDetached(Work work)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    std::thread([promise = std::move(promise), work = std::move(work)]() mutable {
        const zoza::gp::LoadThread counted;
        // Owned here, so that they go before the thread stops counting.
        QPromise<T> result = std::move(promise);
        Work task = std::move(work);
        try {
            result.addResult(task());
        } catch (...) {
            // result() throws it again on the thread that asks.
            result.setException(std::current_exception());
        }
        result.finish();
        // A result the window no longer waits for is freed here, a large
        // score piece by piece: once the program ends, it goes with the
        // process instead.
        zoza::gp::loadSafePoint();
    }).detach();
    return future;
}
