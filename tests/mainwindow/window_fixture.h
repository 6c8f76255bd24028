#pragma once

// What the window tests share: the application object, the build's assets
// folder, a settings file of the test's own, score files written by our own
// codec, and the message boxes and menus the window shows, closed and
// recorded instead of waiting for a user.

#include "document_access.h"
#include "mainwindow.h"
#include "score_page.h"

#include "zoza_json.h"

#include "shell/shell_test_app.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Makes the application object (offscreen) once and points the assets
// folder at the build's. The screen is a desktop screen of 1920 x 1080, on
// which the window opens at its full size, whatever screen the offscreen
// platform was started with.
void ensureWindowTestApplication();

// While it exists, the screen has this size, all of it available to windows
// but for a desktop panel of `panel` pixels along its bottom edge; then the
// desktop screen again.
class ScreenSize {
  public:
    explicit ScreenSize(QSize size, int panel = 0);
    ~ScreenSize();
    ScreenSize(const ScreenSize&) = delete;
    ScreenSize& operator=(const ScreenSize&) = delete;
};

// Runs the event loop until `done` holds or 30 seconds passed; whether it
// holds (a load or save on a worker thread, for instance).
bool waitFor(const std::function<bool()>& done);

// The score document of a short piece: `tracks` guitar tracks of `bars`
// 4/4 bars with quarter, eighth and half notes, a rest, and a marker on
// bar 3 when there are at least three bars.
zoza::Json pieceDocument(int bars, int tracks);

// Writes a document as a GP5 file through the score-format library.
QString writeScoreFile(const QString& folder, const QString& name, const zoza::Json& document);

// Closes every modal box, dialog or menu the window opens while it exists,
// keeping "title: text" of each box, "dialog " and the object name of other
// dialogs (which are cancelled), and the object name of each menu.
class ModalRecorder {
  public:
    ModalRecorder();
    ~ModalRecorder();
    QStringList seen;
    // Object names of dialogs left open for the test to work.
    QStringList spared;

  private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The beats of the first voice of `bar` in the document's first track.
inline const zoza::Json& firstTrackBeats(const zoza::Json& document, int bar)
{
    namespace doc = zoza::doc;
    return document.at(doc::document::song)
        .at(doc::song::tracks)
        .at(0)
        .at(doc::track::measures)
        .at(size_t(bar))
        .at(doc::measure::voices)
        .at(0)
        .at(doc::voice::beats);
}

// A fixture with its own settings file.
class WindowTest {
  public:
    WindowTest();
    QString settingsPath() const { return home.path() + QStringLiteral("/DazeRurodi.ini"); }
    std::unique_ptr<MainWindow> makeWindow() const;

    QTemporaryDir home;
};
