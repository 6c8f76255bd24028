#include "zoza_application.h"

#include <QFileOpenEvent>

#include <new>

ZozaApplication::ZozaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

ZozaApplication::~ZozaApplication() = default;

bool ZozaApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Nothing that the handler left half done can be gone on from: every
        // event loop ends, and the program says why once its window is gone.
        if (!ranOutOfMemory_) {
            ranOutOfMemory_ = true;
            exit(1);
        }
        return false;
    }
}

bool ZozaApplication::event(QEvent* e)
{
    if (e->type() != QEvent::FileOpen)
        return QApplication::event(e);
    auto* open = static_cast<QFileOpenEvent*>(e);
    QString path = open->file();
    if (path.isEmpty())
        path = open->url().toLocalFile();
    if (path.isEmpty())
        return QApplication::event(e);
    if (fileOpenHandler)
        fileOpenHandler(path);
    else
        pendingOpenPaths.append(path);
    e->accept();
    return true;
}
