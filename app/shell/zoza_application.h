#pragma once

// The application object. It adds two things to QApplication: files the
// operating system asks the program to open go to fileOpenHandler, or wait
// in pendingOpenPaths while no handler is set (zozaMain opens the last one
// of those at start); and an event handler that runs out of memory ends the
// event loop, with ranOutOfMemory() set, where the failure would otherwise
// leave the toolkit through its event loop, which passes no exception on.

#include <QApplication>
#include <QStringList>

#include <functional>

class ZozaApplication : public QApplication {
  public:
    ZozaApplication(int& argc, char** argv);
    ~ZozaApplication() override;

    std::function<void(const QString& path)> fileOpenHandler;
    QStringList pendingOpenPaths;

    bool notify(QObject* receiver, QEvent* event) override;
    // Whether an event handler ran out of memory: what it did was left half
    // done, and the event loop ended with code 1.
    bool ranOutOfMemory() const { return ranOutOfMemory_; }

  protected:
    bool event(QEvent* e) override;

  private:
    bool ranOutOfMemory_ = false;
};
