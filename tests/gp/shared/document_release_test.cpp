// A document dropped in the background is freed on another thread, whole.

#include <atomic>
#include <thread>

#include <QThreadPool>

#include <gtest/gtest.h>

#include "document_release.h"
#include "zoza_json.h"

namespace {

// Reports the thread on which the value finally dies. Moving hands over the duty to report, so
// temporaries left behind by moves stay silent, and the declared move constructor rules out copies
// that would count twice.
struct Witness {
    std::atomic<int>* destroyed;
    std::thread::id* where;
    bool owner = true;
    Witness(std::atomic<int>* d, std::thread::id* w) : destroyed(d), where(w) {}
    Witness(Witness&& other) noexcept : destroyed(other.destroyed), where(other.where) { other.owner = false; }
    ~Witness()
    {
        if (owner) {
            *where = std::this_thread::get_id();
            ++*destroyed;
        }
    }
};

TEST(DocumentRelease, TheValueIsFreedOnceOnAWorkerThread)
{
    std::atomic<int> destroyed{0};
    std::thread::id where;
    {
        Witness witness(&destroyed, &where);
        zoza::dropInBackground(std::move(witness));
    }
    // where is a plain variable written by the worker, so it may be read only after the pool has
    // finished.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_NE(where, std::this_thread::get_id());
}

TEST(DocumentRelease, ADocumentLeavesTheCallerAtOnce)
{
    zoza::Json document = {{"song", {{"tracks", zoza::Json::array({{{"name", "A"}}, {{"name", "B"}}})}}}};
    zoza::dropInBackground(std::move(document));
    EXPECT_TRUE(document.is_null()); // moved from: nothing left to free here
    // The freeing must end before the test does, or it would run on into later tests.
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
