#include "zoza_application.h"

#include <QFileOpenEvent>

ZozaApplication::ZozaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

ZozaApplication::~ZozaApplication() = default;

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
