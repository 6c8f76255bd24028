// The tests' file-chooser answer: the chosen name wins even when the
// chooser's name field already holds the keyboard focus, which it takes when
// its window becomes active, at a moment a test cannot foresee.

#include "file_dialog_answer.h"

#include "shell/shell_test_app.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FileDialogAnswer, TheChosenNameWinsOverTheSuggestedOneWhateverHoldsTheFocus)
{
    ensureTestApplication("Zoza Zororo");
    QTemporaryDir dir;
    const QString chosen = dir.filePath("chosen.txt");
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "name field focused" : "as it comes");
        // The answer is given once the chooser is up, and in the second pass
        // only once its name field holds the focus.
        QTimer gate;
        QObject::connect(&gate, &QTimer::timeout, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            if (focused) {
                chooser->activateWindow();
                auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                if (!name || name->window() != chooser)
                    return;
            }
            gate.stop();
            answerNextFileDialog(chosen);
        });
        gate.start(5);
        const QString answer = QFileDialog::getSaveFileName(nullptr, "Save", dir.filePath("suggested.txt"),
                                                            "Text (*.txt)", nullptr, QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(answer, chosen);
    }
}

} // namespace
