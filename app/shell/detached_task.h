#pragma once

// Work that may never end runs on a thread of its own that nothing waits
// for. A read of a file on a stalled network mount can stay in the system
// for good; on a thread of Qt's global pool it would hold the closing
// window, and the end of the program (the application waits for that pool),
// for as long. Here the window lets its watcher go and the thread ends on
// its own, if ever, its result dropped with the last future that refers to
// it. The work must own everything it touches (it is passed by value).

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
        try {
            promise.addResult(work());
        } catch (...) {
            // result() throws it again on the thread that asks.
            promise.setException(std::current_exception());
        }
        promise.finish();
    }).detach();
    return future;
}
