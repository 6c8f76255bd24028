#pragma once

// A gate for a window's background task in tests: the task waits in it, as
// on a read that stalls or a compile that takes long, until the test lets
// it go, or for 20 seconds at most, so that a window that waits for the task
// fails its test instead of hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TaskHold {
  public:
    // Called by the task: waits until released.
    void wait()
    {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
        ++left_;
    }
    // Called by the test: waits until a task has entered since the last
    // reset, for 20 seconds at most; whether one has.
    bool waitUntilEntered()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return entered_ > 0; });
    }
    // Closes the gate again for the next task.
    void reset()
    {
        std::lock_guard lock(mutex_);
        released_ = false;
        entered_ = 0;
        left_ = 0;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    int enteredCount()
    {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    int leftCount()
    {
        std::lock_guard lock(mutex_);
        return left_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int entered_ = 0;
    int left_ = 0;
};
