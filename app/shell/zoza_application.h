#pragma once

// The application object. It adds one thing to QApplication: files the
// operating system asks the program to open go to fileOpenHandler, or wait
// in pendingOpenPaths while no handler is set (zozaMain opens the last one
// of those at start).

#include <QApplication>
#include <QStringList>

#include <functional>

class ZozaApplication : public QApplication {
  public:
    ZozaApplication(int& argc, char** argv);
    ~ZozaApplication() override;

    std::function<void(const QString& path)> fileOpenHandler;
    QStringList pendingOpenPaths;

  protected:
    bool event(QEvent* e) override;
};
