#pragma once

// Answers the next file chooser a test triggers: once a QFileDialog is the
// active modal widget, it selects `path` and accepts (or rejects when the
// path is empty).

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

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
        if (path.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->selectFile(path);
        static_cast<QDialog*>(chooser)->accept();
        // A chooser that refused the answer is closed rather than left waiting.
        QTimer::singleShot(0, chooser, [chooser] {
            if (chooser->isVisible())
                chooser->reject();
        });
    });
    timer->start();
}
