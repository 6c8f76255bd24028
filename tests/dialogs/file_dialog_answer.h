#pragma once

// Answering the file choosers a test triggers.
//
// A chooser's name field ignores a selected file while it holds the keyboard
// focus, and it takes the focus when the chooser's window becomes active, at
// a moment a test cannot foresee: a name selected then is lost and the chooser
// accepts the name it suggested. So the focus is taken from the field first,
// and a chooser is accepted only once it reports the chosen path as its
// selection.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

// Selects `path` in the chooser; true when the chooser now holds it.
inline bool selectFileIn(QFileDialog& chooser, const QString& path)
{
    if (QWidget* focused = chooser.focusWidget())
        focused->clearFocus();
    chooser.selectFile(path);
    const QStringList selected = chooser.selectedFiles();
    const auto absolute = [](const QString& file) { return QDir::cleanPath(QFileInfo(file).absoluteFilePath()); };
    QString wanted = absolute(path);
    // The chooser reports a name without a suffix with its default one.
    if (!chooser.defaultSuffix().isEmpty() && QFileInfo(path).suffix().isEmpty())
        wanted += QLatin1Char('.') + chooser.defaultSuffix();
    return selected.size() == 1 && absolute(selected.front()) == wanted;
}

// Accepts the chooser with `path` as soon as it holds it, trying again on
// later turns of the event loop until then; rejects it for an empty path, and
// when it never takes the path (the test then fails on what it expected).
// With `closeIfRefused`, a chooser that refuses the answer is closed rather
// than left waiting.
inline void acceptFileDialogWith(QFileDialog* chooser, const QString& path, bool closeIfRefused = false,
                                 int triesLeft = 1000)
{
    if (path.isEmpty() || triesLeft <= 0) {
        chooser->reject();
        return;
    }
    if (!selectFileIn(*chooser, path)) {
        QTimer::singleShot(10, chooser, [chooser, path, closeIfRefused, triesLeft] {
            acceptFileDialogWith(chooser, path, closeIfRefused, triesLeft - 1);
        });
        return;
    }
    static_cast<QDialog*>(chooser)->accept();
    if (closeIfRefused)
        QTimer::singleShot(0, chooser, [chooser] {
            if (chooser->isVisible())
                chooser->reject();
        });
}

// Answers the next file chooser that becomes the active modal widget: it
// selects `path` and accepts, or rejects when the path is empty. A chooser
// that refuses the answer is closed.
inline void answerNextFileDialog(const QString& path)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        timer->stop();
        timer->deleteLater();
        acceptFileDialogWith(chooser, path, true);
    });
    timer->start();
}
