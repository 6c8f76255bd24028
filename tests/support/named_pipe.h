#pragma once

// A real named pipe for tests of readers that must refuse one. Opening a pipe
// for reading waits until something opens it for writing; should a reader
// under test wait on it after all, the pipe lets it go after a while (a
// writer comes and goes, and the reader sees the pipe's end), so that a
// faulty reader fails its test instead of holding the test program for ever.

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class NamedPipe {
  public:
    explicit NamedPipe(const QString& path)
        : name(QFile::encodeName(path)), made(::mkfifo(name.constData(), 0600) == 0),
          watchdog([this] { letReadersGo(); })
    {
    }

    ~NamedPipe()
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        watchdog.join();
        ::unlink(name.constData());
    }

    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool exists() const { return made; }

  private:
    void letReadersGo()
    {
        std::unique_lock lock(mutex);
        auto wait = std::chrono::seconds(10);
        while (!done.wait_for(lock, wait, [this] { return finished; })) {
            // Fails at once when no reader waits.
            const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            wait = std::chrono::seconds(1);
        }
    }

    const QByteArray name;
    const bool made;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog;
};
