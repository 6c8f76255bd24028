// The window's documents: opening, saving, the save-changes prompt before
// close, open and new, recent scores, and the two worker tasks on their own.
// A headless presenter answers the prompt and the file dialogs.

#include "support/address_space_limit.h"
#include "task_hold.h"
#include "window_fixture.h"

#include "commit_path.h"
#include "document_controller.h"
#include "memory.h"
#include "navigation.h"
#include "open_account.h"
#include "open_failures.h"
#include "score_task.h"
#include "view_modes.h"

#include "dialogs/file_dialog_answer.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "library.h"
#include "score_area_widgets.h"
#include "tick_grid.h"

#include "support/file_size_limit.h"
#include "support/named_pipe.h"
#include "support/running_copy.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QtGui/private/qzipwriter_p.h>

#include <chrono>
#include <deque>
#include <functional>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace doc = zoza::doc;

namespace {

// Answers the window's modal questions in order: the save-changes prompt
// takes "Yes", "No" or "Cancel"; a file dialog takes the path to choose ("" to
// cancel). Message boxes are recorded as "title: text" and closed with their
// default button, or with the button of the given text when one is queued
// with a leading "click:".
class Presenter {
  public:
    explicit Presenter(std::deque<QString> answers) : answers(std::move(answers))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start();
    }

    QStringList seen;
    std::deque<QString> answers;

  private:
    QString next()
    {
        if (answers.empty())
            return QString();
        QString value = answers.front();
        answers.pop_front();
        return value;
    }

    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            if (!answers.empty() && answers.front().startsWith(QLatin1String("click:"))) {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == answers.front().mid(6)) {
                        next();
                        button->click();
                        return;
                    }
                }
            }
            box->done(QMessageBox::Close);
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (files == answering)
                return; // answered, waiting for the chooser to take the path
            answering = files;
            seen << QStringLiteral("file dialog ") + files->windowTitle();
            acceptFileDialogWith(files, next());
        } else if (modal->objectName() == QLatin1String("UnsavedScorePrompt")) {
            const QString text = modal->findChild<QLabel*>(QStringLiteral("SaveChangesText"))->text();
            seen << QStringLiteral("prompt ") + text;
            const QString choice = next();
            auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("SaveChangesButtons"));
            const QDialogButtonBox::StandardButton which =
                choice == QLatin1String("Yes")  ? QDialogButtonBox::Yes
                : choice == QLatin1String("No") ? QDialogButtonBox::No
                                                : QDialogButtonBox::Cancel;
            buttons->button(which)->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            seen << QStringLiteral("dialog ") + dialog->objectName();
            dialog->reject();
        }
    }

    QTimer timer;
    QPointer<QFileDialog> answering;
};

class Documents : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        window = makeWindow();
        window->show();
        folder = home.path() + QStringLiteral("/scores");
        QDir().mkpath(folder);
    }

    void TearDown() override
    {
        waitFor([this] { return !window->loading && !window->saving; });
    }

    // Opens a file and waits for the load to end.
    void open(const QString& path)
    {
        window->load(path, true);
        ASSERT_TRUE(waitFor([this] { return !window->loading; }));
    }

    void waitForSave()
    {
        ASSERT_TRUE(waitFor([this] { return !window->saving; }));
    }

    // One fret changed in bar 1 of track 1: an unsaved change.
    void edit(int fret = 9)
    {
        const int bar = 0;
        zoza::Json measure = window->session.currentMeasure(0, bar);
        zoza::Json& beats = measure[doc::measure::voices][0][doc::voice::beats];
        if (beats.empty()) { // a new score's bar
            beats.push_back(zoza::templateFor("Beat"));
            beats[0][doc::beat::start] = zoza::firstBarTick;
        }
        zoza::Json note = zoza::templateFor("Note");
        note[doc::note::string] = 1;
        note[doc::note::value] = fret;
        note[doc::note::type][doc::enumeration::value] = 1;
        beats[0][doc::beat::status][doc::enumeration::value] = 1;
        beats[0][doc::beat::notes] = zoza::Json::array({note});
        window->commitPath->commitSingleMeasure("Enter fret", 0, bar, std::move(measure),
                                                window->navigation->cursor(), false);
    }

    QString scoreFile(const QString& name, int bars = 4)
    {
        return writeScoreFile(folder, name, pieceDocument(bars, 2));
    }

    QStringList recent() const
    {
        return QSettings(settingsPath(), QSettings::IniFormat).value("Files/RecentScores").toStringList();
    }

    std::unique_ptr<MainWindow> window;
    QString folder;
};

} // namespace

TEST_F(Documents, OpeningInstallsTheScoreOrKeepsThePreviousOne)
{
    const QString path = scoreFile("Etude.GP5"); // the suffix is compared in lower case
    open(path);
    EXPECT_TRUE(window->documents->loadError().isEmpty()) << window->documents->loadError().toStdString();
    EXPECT_EQ(window->score->barCount, 4);
    EXPECT_EQ(window->currentPath, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(window->windowTitle(), "Etude.GP5[*]");
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(recent().value(0), QDir::cleanPath(path));

    // A file the reader refuses: "Score error", and the score, its path and
    // its history stay.
    edit();
    const zoza::Score* before = window->score.get();
    QFile damaged(folder + "/damaged.gp5");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("FICHIER ZORORO PRO v5.00 and nothing after it");
    damaged.close();
    Presenter presenter({"No"});
    window->load(damaged.fileName(), true);
    ASSERT_TRUE(waitFor([this] { return !window->loading; }));
    ASSERT_EQ(presenter.seen.size(), 2);
    EXPECT_TRUE(presenter.seen[1].startsWith("Score error: ")) << presenter.seen[1].toStdString();
    EXPECT_EQ(window->score.get(), before);
    EXPECT_EQ(window->currentPath, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(window->history.count(), 1);
    EXPECT_TRUE(window->actions.value("Edit_Undo")->isEnabled());

    // A suffix outside the list is refused before anything else.
    presenter.seen.clear();
    window->load(folder + "/notes.txt", true);
    EXPECT_EQ(
        presenter.seen,
        QStringList{"Open score: Could not open \"notes.txt\": Open a Zororo Pro 3, 4, 5, 6, 7 or 8 score."});
    EXPECT_EQ(window->documents->loadError(), "Open a Zororo Pro 3, 4, 5, 6, 7 or 8 score.");
    EXPECT_FALSE(window->loading);
}

namespace {

// What the first layout of a score held, past its machine's share.
std::vector<char> firstLayoutHeld;

void holdPastTheShare()
{
    firstLayoutHeld.assign(96 << 20, 1);
}

} // namespace

// An open that passes its machine's share as its score is first laid out
// is stopped there, saying what it took, and the window keeps the score it
// had, laid out, with its path and its history.
TEST_F(Documents, AnOpenStoppedInItsFirstLayoutKeepsTheScoreItHad)
{
    const QString path = scoreFile("Kept.gp5", 8);
    open(path);
    edit();
    const zoza::Score* before = window->score.get();
    zoza::setPhysicalMemoryForTests(256 << 20);
    setFirstLayoutHoldForTests(&holdPastTheShare);
    Presenter presenter({"No"});
    window->load(scoreFile("Stopped.gp5", 8), true);
    ASSERT_TRUE(waitFor([this] { return !window->loading; }));
    setFirstLayoutHoldForTests(nullptr);
    zoza::setPhysicalMemoryForTests(0);
    firstLayoutHeld = {};
    ASSERT_EQ(presenter.seen.size(), 2);
    EXPECT_TRUE(presenter.seen[1].startsWith("Score error: ")) << presenter.seen[1].toStdString();
    EXPECT_TRUE(presenter.seen[1].contains(" MB of memory, more than the 64 MB that this computer allows for "
                                           "one score"))
        << presenter.seen[1].toStdString();
    EXPECT_EQ(window->score.get(), before);
    EXPECT_EQ(window->scorePage->score.get(), before);
    EXPECT_FALSE(window->scorePage->systems.empty());
    EXPECT_EQ(window->currentPath, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(window->history.count(), 1);
    EXPECT_TRUE(window->session.isModified());
}

namespace {

// What each open that ended took: the program's own memory, and the most
// the open held.
std::vector<std::pair<long long, long long>> opensTook;

void seeOpen(const zoza::OpenAccount& account)
{
    opensTook.emplace_back(account.programBytes(), account.mostHeldBytes());
}

} // namespace

// A score opened while the window holds another is measured against the
// program's own memory, without the score it replaces, which goes as the
// new one comes in: the file opens again under an allowance that its first
// open just fitted. Counted on top of the first score still held, the
// second open was refused.
TEST_F(Documents, AScoreThatOpenedOpensAgain)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's own memory swamps what a score takes";
    // A refusal shows its box, which is recorded instead of waited on.
    const ModalRecorder boxes;
    const QString path = scoreFile("Again.gp5", 3000);
    opensTook.clear();
    zoza::setOpenAccountEndedForTests(&seeOpen);
    zoza::platform::returnFreedMemory();
    open(path);
    ASSERT_EQ(window->documents->loadError(), QString());
    ASSERT_EQ(opensTook.size(), 1u);
    const auto [program, most] = opensTook.front();
    zoza::setOpenAllowanceForTests(program + most + most / 10);
    open(path);
    zoza::setOpenAllowanceForTests(0);
    zoza::setOpenAccountEndedForTests(nullptr);
    EXPECT_EQ(window->documents->loadError(), QString());
    ASSERT_EQ(opensTook.size(), 2u);
    // The window's own growth since (its pages drawn) is counted, the
    // score it showed is not.
    EXPECT_LT(opensTook[1].first, program + most / 2);
}

namespace {

// A ZIP archive of the given entries, written by the toolkit.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QZipWriter writer(&buffer);
    writer.setCompressionPolicy(QZipWriter::AlwaysCompress);
    for (const auto& [name, data] : entries)
        writer.addFile(name, data);
    writer.close();
    return buffer.data();
}

} // namespace

// Every file that cannot be opened is named, with one plain sentence on
// why, and the reader's own words kept on a second line.
TEST_F(Documents, AFileThatCannotBeOpenedIsNamedAndExplained)
{
    const QByteArray gp5 = zoza::gp::encode(pieceDocument(8, 1));
    QByteArray newer = gp5;
    newer.replace(1, 24, "FICHIER ZORORO PRO v7.00"); // the version header of a format after ours
    const QByteArray archive =
        zipOf({{"VERSION", "7.0"}, {"Content/score.gpif", QByteArray(4000, ' ') + "<GPIF>"}});
    // A whole score of one 2/4 bar, a quarter note and a quarter rest, whose
    // guitar changes its sound an eighth into the bar: between two beats,
    // where no score of ours can hold the change.
    const QByteArray soundBetweenBeats = zipOf(
        {{"Content/score.gpif",
          "<GPIF><GPVersion>7.0</GPVersion><Score><Title>Song</Title></Score>"
          "<MasterTrack><Tracks>0</Tracks></MasterTrack>"
          "<Tracks><Track "
          "id=\"0\"><Name>G</Name><MidiConnection><Port>0</Port><PrimaryChannel>0</PrimaryChannel>"
          "<SecondaryChannel>1</SecondaryChannel></MidiConnection><Properties><Property name=\"Tuning\">"
          "<Pitches>40 45 50 55 59 64</Pitches></Property></Properties>"
          "<Sounds><Sound><Name>a</Name><Path>p</Path><Role>r</Role><MIDI><Program>25</Program></MIDI></"
          "Sound>"
          "</Sounds><Automations><Automation><Type>Sound</Type><Bar>0</Bar><Position>0.25</Position>"
          "<Value>p;a;r</Value></Automation></Automations></Track></Tracks>"
          "<MasterBars><MasterBar><Time>2/4</Time><Bars>0</Bars></MasterBar></MasterBars>"
          "<Bars><Bar id=\"0\"><Voices>0 -1 -1 -1</Voices></Bar></Bars>"
          "<Voices><Voice id=\"0\"><Beats>0 1</Beats></Voice></Voices>"
          "<Beats><Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0</Notes></Beat>"
          "<Beat id=\"1\"><Rhythm ref=\"1\"/><Notes></Notes></Beat></Beats>"
          "<Notes><Note id=\"0\"><Properties><Property name=\"String\"><String>0</String></Property>"
          "<Property name=\"Fret\"><Fret>3</Fret></Property></Properties></Note></Notes>"
          "<Rhythms><Rhythm id=\"0\"><NoteValue>Quarter</NoteValue></Rhythm>"
          "<Rhythm id=\"1\"><NoteValue>Quarter</NoteValue></Rhythm></Rhythms></GPIF>"}});
    // A few hundred bytes past the limits of the score's XML.
    QByteArray manyAttributes = "<GPIF";
    for (int i = 0; i < 100; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "=\"1\"";
    manyAttributes += "/>";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
    };
    const QString cutShort = "the file is cut short, perhaps by an unfinished download or copy.";
    const Case cases[] = {
        {"empty.gp5", {}, "the file is empty."},
        {"cut.gp5", gp5.left(gp5.size() / 2), cutShort},
        {"cut.gp", archive.left(archive.size() / 2), cutShort}, // its directory at the end is missing
        {"letter.gp5", "Dear band, see you at the rehearsal.", "the file is not a Zororo Pro score."},
        {"photos.gp", zipOf({{"photo.txt", "not a score"}}), "the file is not a Zororo Pro score."},
        {"future.gp5", newer, "the file is written in a newer format that this version cannot read."},
        {"early.gp5", QByteArray(gp5).replace(1, 24, "FICHIER ZORORO PRO v2.21"),
         "the file is written in a version of the Zororo Pro format that this version cannot read."},
        {"small.gp", zipOf({{"Content/score.gpif", manyAttributes}}), "the score is larger than this version can open."},
        {"broken.gp", archive, "the file is damaged inside, so the score cannot be read."},
        // Refused by design, and whatever the reader's words: not damaged.
        {"sound.gp", soundBetweenBeats, "the score uses a feature that this version cannot import yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(folder + "/" + c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        QString readerMessage;
        try {
            zoza::gp::readFile(file.fileName());
        } catch (const std::exception& error) {
            readerMessage = QString::fromUtf8(error.what());
        }
        ASSERT_FALSE(readerMessage.isEmpty());
        Presenter presenter({});
        open(file.fileName());
        const QString why = c.reason + "\nDetails: " + readerMessage;
        EXPECT_EQ(window->documents->loadError(), why);
        EXPECT_EQ(presenter.seen,
                  QStringList{"Score error: Could not open \"" + QString::fromLatin1(c.name) + "\": " + why});
    }
}

// A pipe under a score's name is refused at once, never waited on: the
// window is free again, with its file actions, and says why.
TEST_F(Documents, APipeNamedLikeAScoreIsRefusedWithoutWaiting)
{
    const QString path = folder + "/pipe.gp5";
    const NamedPipe pipe(path);
    ASSERT_TRUE(pipe.exists());
    Presenter presenter({});
    open(path);
    const QString why =
        "the name belongs to a pipe, a device or a folder, not to a file.\nDetails: Could not "
        "open score: Not a regular file (a pipe, a device or a folder)";
    EXPECT_EQ(presenter.seen, QStringList{"Score error: Could not open \"pipe.gp5\": " + why});
    EXPECT_TRUE(window->actions.value("File_Open")->isEnabled());
    EXPECT_TRUE(window->actions.value("File_New")->isEnabled());
}

// A file that cannot be opened leaves the view of the kept score where it
// was, and the keyboard on the score: the empty score of a new window stays
// at its top, a scrolled score at its place.
TEST_F(Documents, AFailedOpenLeavesTheViewAndTheKeyboardOnTheKeptScore)
{
    window->resize(1000, 460);
    window->activateWindow();
    ASSERT_TRUE(waitFor([this] { return window->isActiveWindow(); }));
    window->scorePage->setFocus();
    QScrollBar* vertical = window->scrollArea->verticalScrollBar();
    QFile empty(folder + "/empty.gp5");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile cut(folder + "/cut.gp5");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(zoza::gp::encode(pieceDocument(8, 1)).left(100));
    cut.close();

    for (const QString& failing : {empty.fileName(), cut.fileName()}) {
        SCOPED_TRACE(failing.toStdString());
        if (failing == cut.fileName()) {
            open(scoreFile("long.gp5", 60));
            ASSERT_TRUE(waitFor([&] { return vertical->maximum() > 0; }));
            vertical->setValue(vertical->maximum() / 3);
        }
        const int place = vertical->value();
        ASSERT_EQ(window->focusWidget(), window->scorePage);
        Presenter presenter({});
        open(failing);
        ASSERT_EQ(presenter.seen.size(), 1);
        // The page keeps the window's keyboard focus.
        EXPECT_EQ(window->focusWidget(), window->scorePage);
        EXPECT_EQ(vertical->value(), place);
    }
}

// A freshly opened score shows its title at the top, also after the window
// settles its panes and viewport; so does the next score, opened from a
// scrolled view in the multitrack view.
TEST_F(Documents, AnOpenedScoreShowsItsTitleAtTheTop)
{
    window->resize(1000, 460);
    QScrollBar* vertical = window->scrollArea->verticalScrollBar();
    const auto settle = [] { // past the viewport's settling delay and the queued pane fit
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    for (const QString& name : {QStringLiteral("long.gp5"), QStringLiteral("other.gp5")}) {
        window->viewModes->setMultitrack(name == QStringLiteral("other.gp5"), true);
        open(scoreFile(name, 60));
        settle();
        window->resize(1000, name == QStringLiteral("long.gp5") ? 480 : 460); // the viewport changes size
        settle();
        ASSERT_GT(vertical->maximum(), 0) << name.toStdString();
        EXPECT_EQ(vertical->value(), 0) << name.toStdString();
        EXPECT_EQ(window->scorePage->cursorBar, 0);
        vertical->setValue(vertical->maximum());
    }
}

// The prompt before closing, one answer each; a failing save keeps the window
// open and the score unsaved.
TEST_F(Documents, ClosingAsksToSaveUnsavedChanges)
{
    struct Case {
        const char* what;
        QString answer;
        bool saveFails;
        bool closed;
        bool modifiedAfter;
    };
    const Case cases[] = {
        {"discard", "No", false, true, true},
        {"cancel", "Cancel", false, false, true},
        {"save", "Yes", false, true, false},
        {"save fails", "Yes", true, false, true},
    };
    for (const Case& c : cases) {
        window = makeWindow();
        window->show();
        const QString path = scoreFile(QString::fromLatin1(c.what).replace(' ', '_') + ".gp5");
        open(path);
        edit();
        if (c.saveFails)
            window->currentPath = folder + "/gone/score.gp5";
        const QString shownName = QFileInfo(window->currentPath).fileName();
        Presenter presenter({c.answer});
        window->close();
        waitForSave();
        QCoreApplication::processEvents();
        EXPECT_EQ(!window->isVisible(), c.closed) << c.what;
        EXPECT_EQ(window->session.isModified(), c.modifiedAfter) << c.what;
        ASSERT_FALSE(presenter.seen.isEmpty()) << c.what;
        EXPECT_EQ(presenter.seen[0], "prompt Do you want to save changes to " + shownName + "?") << c.what;
        if (c.saveFails) {
            EXPECT_TRUE(presenter.seen.value(1).startsWith("Save failed: ")) << c.what;
            EXPECT_EQ(window->statusBar()->currentMessage(), "GP5 save failed");
            EXPECT_FALSE(window->documents->hasParkedContinuation());
        }
        if (c.answer == "Yes" && !c.saveFails) {
            const zoza::Json saved = zoza::gp::readFile(path);
            EXPECT_EQ(
                saved.at(doc::document::song).at(doc::song::tracks).at(0).at(doc::track::measures).at(0),
                window->score->document.at(doc::document::song)
                    .at(doc::song::tracks)
                    .at(0)
                    .at(doc::track::measures)
                    .at(0));
        }
    }
}

TEST_F(Documents, SaveAsChoosesAGp5FileAndMarksTheScoreSaved)
{
    // A new score: "Save" goes through the dialog with the song title.
    edit();
    Presenter presenter({folder + "/First"});
    window->actions.value("File_Save")->trigger();
    waitForSave();
    const QString saved = folder + "/First.gp5"; // the dialog's default suffix
    EXPECT_EQ(presenter.seen, QStringList{"file dialog Save GP5 score"});
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_EQ(window->currentPath, saved);
    EXPECT_FALSE(window->session.isModified());
    EXPECT_EQ(window->windowTitle(), "First.gp5[*]");
    EXPECT_EQ(window->statusBar()->currentMessage(), "GP5 saved: " + QDir::toNativeSeparators(saved));
    EXPECT_EQ(recent().value(0), saved);
    const zoza::Json& document = window->score->document;
    EXPECT_TRUE(document.at(doc::document::sourceSha256).is_string());
    EXPECT_EQ(zoza::gp::readFile(saved)
                  .at(doc::document::song)
                  .at(doc::song::tracks)
                  .at(0)
                  .at(doc::track::measures)
                  .at(0),
              document.at(doc::document::song).at(doc::song::tracks).at(0).at(doc::track::measures).at(0));
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("Files/LastFolder").toString(), folder);

    // A score from a .gp5 file saves in place, with the backup when asked.
    window->preferences.automaticBackup = true;
    const QByteArray firstBytes = [&] {
        QFile file(saved);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    edit(11);
    window->actions.value("File_Save")->trigger();
    waitForSave();
    EXPECT_EQ(presenter.seen.size(), 1); // no dialog
    QFile backup(saved + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), firstBytes);

    // Save As with a name in capitals keeps it; a cancelled dialog saves nothing.
    presenter.answers = {folder + "/Second.GP5", ""};
    window->actions.value("File_SaveAs")->trigger();
    waitForSave();
    EXPECT_EQ(window->currentPath, folder + "/Second.GP5");
    window->actions.value("File_SaveAs")->trigger();
    EXPECT_FALSE(window->saving);
    EXPECT_EQ(window->currentPath, folder + "/Second.GP5");

    // A path that is not .gp5 never reaches a worker.
    presenter.seen.clear();
    window->documents->saveTo(folder + "/Third.gp4");
    EXPECT_EQ(presenter.seen, QStringList{"Save failed: Scores can only be saved as .gp5 files"});
    EXPECT_FALSE(window->saving);
    EXPECT_FALSE(QFile::exists(folder + "/Third.gp4"));
}

// A save that runs out of room on the disk: the box names the file and the
// reason, the file keeps its bytes, and the score stays unsaved.
TEST_F(Documents, ASaveWithoutRoomOnTheDiskKeepsTheScoreUnsaved)
{
    const QString path = scoreFile("full.gp5", 2);
    const auto bytesOf = [](const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    };
    const QByteArray before = bytesOf(path);
    open(path);
    edit();
    Presenter presenter({});
    {
        // Far below the size of the score, which is small enough to be
        // written only when the file is committed.
        const FileSizeLimit full(100);
        window->actions.value("File_Save")->trigger();
        ASSERT_TRUE(waitFor([&] { return !presenter.seen.isEmpty(); }));
    }
    ASSERT_EQ(presenter.seen.size(), 1);
    EXPECT_TRUE(
        presenter.seen[0].startsWith("Save failed: Could not write complete GP5 score: The disk is full"))
        << presenter.seen[0].toStdString();
    EXPECT_TRUE(presenter.seen[0].contains(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    EXPECT_EQ(window->statusBar()->currentMessage(), "GP5 save failed");
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->session.isModified());
    EXPECT_EQ(bytesOf(path), before);
}

// Open and New wait for the save chosen at the prompt; a failed save drops them.
TEST_F(Documents, CommandsWaitingForASave)
{
    const QString first = scoreFile("first.gp5", 4);
    const QString second = scoreFile("second.gp5", 6);
    open(first);
    edit();
    {
        Presenter presenter({"Yes"});
        window->load(second, true);
        EXPECT_TRUE(window->saving); // the load waits
        ASSERT_TRUE(
            waitFor([this] { return !window->saving && !window->loading && window->score->barCount == 6; }));
        EXPECT_EQ(window->currentPath, QFileInfo(second).absoluteFilePath());
        EXPECT_FALSE(window->session.isModified());
    }
    edit();
    window->currentPath = folder + "/gone/second.gp5";
    {
        Presenter presenter({"Yes"});
        window->dispatchCommand("File_New", "New");
        waitForSave();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->score->barCount, 6); // the new score was dropped
        EXPECT_TRUE(window->session.isModified());
    }
    {
        Presenter presenter({"No"});
        window->dispatchCommand("File_New", "New");
        EXPECT_TRUE(window->currentPath.isEmpty());
        EXPECT_EQ(window->history.count(), 0);
        EXPECT_FALSE(window->session.isModified());
        ASSERT_EQ(window->score->tracks.size(), 1u);
        EXPECT_EQ(window->score->document.at(doc::document::song)
                      .at(doc::song::tracks)
                      .at(0)
                      .at(doc::track::channel)
                      .at(doc::midiChannel::instrument),
                  30);
        EXPECT_EQ(window->windowTitle(), QString::fromStdString(window->score->title) + "[*]");
    }
}

// An edit that reaches the commit path while a save runs (a command that
// forgot to wait) is refused: the save marks saved only the state it wrote,
// so the unsaved mark and the file never disagree.
TEST_F(Documents, AnEditDuringASaveIsRefusedAndNeverPassesForSaved)
{
    const QString path = scoreFile("during.gp5");
    open(path);
    edit(7);
    window->documents->saveTo(path);
    ASSERT_TRUE(window->saving);
    EXPECT_THROW(edit(8), std::runtime_error);
    EXPECT_FALSE(window->history.undo());
    waitForSave();
    const auto fret = [](const zoza::Json& document) {
        return firstTrackBeats(document, 0).at(0).at(doc::beat::notes).at(0).at(doc::note::value).get<int>();
    };
    EXPECT_EQ(fret(window->score->document), 7);
    EXPECT_EQ(fret(zoza::gp::readFile(path)), 7);
    EXPECT_FALSE(window->session.isModified());
}

TEST_F(Documents, TheTitleShowsTheUnsavedMarkUntilUndoReachesTheSavedState)
{
    open(scoreFile("marks.gp5"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->actions.value("Edit_Undo")->isEnabled());
    edit();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->actions.value("Edit_Undo")->isEnabled());
    EXPECT_FALSE(window->actions.value("Edit_Redo")->isEnabled());
    window->actions.value("Edit_Undo")->trigger();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->actions.value("Edit_Redo")->isEnabled());
    window->actions.value("Edit_Redo")->trigger();
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(Documents, RecentScores)
{
    // Without the key yet: the last file of the preferences.
    window->preferences.lastFile = folder + "/last.gp5";
    EXPECT_EQ(window->documents->recentScores(), QStringList{folder + "/last.gp5"});

    // Two forms of one path leave one entry, in the newest form, at the front.
    window->currentPath = folder + "/./sub/../Song.gp5";
    window->documents->addRecentFile();
    window->currentPath = folder.toUpper() + "/SONG.gp5";
    window->documents->addRecentFile();
    QStringList list = window->documents->recentScores();
    EXPECT_EQ(list.value(0), QDir::cleanPath(folder.toUpper() + "/SONG.gp5"));
    EXPECT_EQ(list.count(QDir::cleanPath(folder + "/Song.gp5")), 0);
    EXPECT_EQ(window->preferences.lastFile, folder.toUpper() + "/SONG.gp5");

    // Never more than ten.
    for (int i = 0; i < 11; ++i) {
        window->currentPath = folder + QStringLiteral("/score%1.gp5").arg(i);
        window->documents->addRecentFile();
    }
    list = window->documents->recentScores();
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.front(), folder + "/score10.gp5");
    EXPECT_EQ(list.back(), folder + "/score1.gp5");

    // A recent entry whose file is gone says so and stays in the list.
    Presenter presenter({});
    window->documents->openRecentScore(folder + "/score5.gp5");
    EXPECT_EQ(presenter.seen, QStringList{"Open recent score: The score is no longer available:\n" +
                                          QDir::toNativeSeparators(folder + "/score5.gp5")});
    EXPECT_TRUE(window->documents->recentScores().contains(folder + "/score5.gp5"));

    // Import folders fall back to the last score folder, then home.
    QSettings(settingsPath(), QSettings::IniFormat).remove("Files/LastFolder");
    EXPECT_EQ(window->documents->importFolder(), QDir::homePath());
    window->documents->rememberLastFolder(folder + "/x.gp5");
    EXPECT_EQ(window->documents->importFolder(), folder);
    window->documents->rememberImportFolder(home.path() + "/in/y.mid");
    EXPECT_EQ(window->documents->importFolder(), home.path() + "/in");
}

TEST_F(Documents, ASaveFailureOffersTheLocationItNames)
{
    open(scoreFile("places.gp5", 6));
    window->scorePage->cursorBar = 4;
    struct Case {
        const char* what;
        const char* details;
        bool offered;
        int track, bar, beat, string;
    };
    const Case cases[] = {
        {"a track without a bar keeps the cursor bar", R"({"track": 1})", true, 1, 4, 0, -1},
        {"a beat beyond the voice goes to beat 1; a string beyond the track to the first note's",
         R"({"track": 0, "bar": 2, "voice": 0, "beat": 40, "string": 9})", true, 0, 2, 0, 3},
        {"no track and no bar: nothing offered", R"({"path": "/song/title"})", false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        Presenter presenter({"click:Go to location"});
        window->saving = true;
        window->documents->reportSaveFailure("Verification failed", zoza::Json::parse(c.details));
        EXPECT_EQ(presenter.seen, QStringList{"Save failed: Verification failed"}) << c.what;
        EXPECT_EQ(presenter.answers.empty(), c.offered) << c.what;
        if (!c.offered)
            continue;
        EXPECT_EQ(window->scorePage->currentTrack, c.track) << c.what;
        EXPECT_EQ(window->scorePage->cursorBar, c.bar) << c.what;
        EXPECT_EQ(window->scorePage->cursorBeat, c.beat) << c.what;
        if (c.string > 0) {
            EXPECT_EQ(window->scorePage->cursorString, c.string) << c.what;
        }
    }
}

namespace {

// Holds the load task where it would read, as a read of a file on a stalled
// mount would.
TaskHold loadHold;

void holdLoad()
{
    loadHold.wait();
}

} // namespace

// Closing the window while its load is held in the read returns at once,
// and nothing is left for the end of the program to wait for (the
// application waits for Qt's global pool). A new window opens a score as
// usual; when the held read at last returns, its score goes nowhere.
TEST_F(Documents, ClosingTheWindowDoesNotWaitForAReadThatDoesNotReturn)
{
    const QString held = scoreFile("held.gp5");
    const QString next = scoreFile("next.gp5", 6);
    setLoadHoldForTests(&holdLoad);
    window->load(held, true);
    ASSERT_TRUE(waitFor([] { return loadHold.enteredCount() == 1; }));
    setLoadHoldForTests(nullptr);

    QElapsedTimer clock;
    clock.start();
    window->close();
    window.reset();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(1000));
    EXPECT_EQ(loadHold.leftCount(), 0);

    window = makeWindow();
    window->show();
    open(next);
    EXPECT_TRUE(window->documents->loadError().isEmpty()) << window->documents->loadError().toStdString();
    EXPECT_EQ(window->score->barCount, 6);

    loadHold.release();
    ASSERT_TRUE(waitFor([] { return loadHold.leftCount() == 1; }));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();
    EXPECT_EQ(window->currentPath, QFileInfo(next).absoluteFilePath());
    EXPECT_EQ(window->score->barCount, 6);
}

// The two task bodies on their own: the error they leave with, and the
// automatic backup that comes before a save.
TEST(ScoreTasks, ALoadFailureCarriesTheReadersMessage)
{
    QTemporaryDir dir;
    QFile damaged(dir.path() + "/damaged.gp4");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("FICHIER ZORORO PRO v4.00 and nothing after it");
    damaged.close();
    std::string readerMessage;
    try {
        zoza::gp::readFile(damaged.fileName());
    } catch (const std::exception& error) {
        readerMessage = error.what();
    }
    ASSERT_FALSE(readerMessage.empty());
    try {
        loadScoreTask(damaged.fileName(), std::make_shared<zoza::OpenAccount>());
        FAIL() << "loaded";
    } catch (const ScoreTaskError& error) {
        EXPECT_EQ(error.what(), readerMessage);
        EXPECT_EQ(error.details, zoza::Json::object());
        // No format's header starts the file.
        EXPECT_EQ(error.kind, zoza::ReadFailureKind::NotAScore);
        // The copies that cross threads carry the same message, details and kind.
        std::unique_ptr<ScoreTaskError> clone(error.clone());
        EXPECT_STREQ(clone->what(), error.what());
        EXPECT_EQ(clone->kind, error.kind);
        try {
            clone->raise();
        } catch (const ScoreTaskError& raised) {
            EXPECT_EQ(raised.message, readerMessage);
            EXPECT_EQ(raised.kind, error.kind);
        }
    }
    const ScoreTaskError withDetails("Verification failed", zoza::Json::parse(R"({"track": 2})"));
    std::unique_ptr<ScoreTaskError> clone(withDetails.clone());
    EXPECT_EQ(clone->details, withDetails.details);
}

TEST(ScoreTasks, TheBackupComesFirstAndAFailureLeavesTheTargetAlone)
{
    ensureWindowTestApplication();
    QTemporaryDir dir;
    const zoza::Json document = pieceDocument(2, 1);
    const QString target = dir.path() + "/score.gp5";
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };

    // No file yet: no backup, the save goes on.
    const zoza::Json result = saveScoreTask(document, target, QString(), true);
    EXPECT_TRUE(result.at("sha256").is_string());
    EXPECT_FALSE(QFile::exists(target + ".bak"));

    // Whatever is at the target is copied byte for byte.
    {
        QFile other(target);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("not a score at all");
    }
    saveScoreTask(document, target, QString(), true);
    EXPECT_EQ(bytesOf(target + ".bak"), "not a score at all");

    // A document the writer refuses: the backup holds the previous file and
    // the target is unchanged.
    const QByteArray saved = bytesOf(target);
    zoza::Json changedOnDisk = document;
    changedOnDisk[doc::document::sourceSha256] = std::string(64, '0');
    EXPECT_THROW(saveScoreTask(changedOnDisk, target, target, true), ScoreTaskError);
    EXPECT_EQ(bytesOf(target), saved);
    EXPECT_EQ(bytesOf(target + ".bak"), saved);

    // The backup cannot be written: nothing is saved.
    const QString blocked = dir.path() + "/blocked.gp5";
    {
        QFile previous(blocked);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("previous");
    }
    ASSERT_TRUE(QDir().mkpath(blocked + ".bak")); // a folder where the backup would go
    try {
        saveScoreTask(document, blocked, QString(), true);
        FAIL() << "saved";
    } catch (const ScoreTaskError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.startsWith("Could not create automatic backup: ")) << error.what();
        EXPECT_TRUE(message.contains("\nFile: " + QDir::toNativeSeparators(blocked + ".bak") + "\n"))
            << error.what();
        EXPECT_EQ(error.details, zoza::Json::object());
    }
    EXPECT_EQ(bytesOf(blocked), "previous");

    // The existing file cannot be read.
    const QString unreadable = dir.path() + "/folder.gp5";
    ASSERT_TRUE(QDir().mkpath(unreadable));
    try {
        saveScoreTask(document, unreadable, QString(), true);
        FAIL() << "saved";
    } catch (const ScoreTaskError& error) {
        EXPECT_STREQ(error.what(), "Could not read existing score for backup.");
    }
}

// Runs only in a copy of this program that the test below starts: one
// window, which adds a score to the recent scores once the test says so.
TEST(RecentScoresOfTwoWindows, DISABLED_OneWindowAddsAScore)
{
    ensureWindowTestApplication();
    const QString path = qEnvironmentVariable("ZOZA_WINDOW_COPY_SETTINGS");
    ASSERT_FALSE(path.isEmpty());
    ModalRecorder boxes;
    MainWindow window(path);
    ASSERT_EQ(tellAndWait("open"), "add");
    window.currentPath = qEnvironmentVariable("ZOZA_WINDOW_COPY_SCORE");
    std::cout << "adding" << std::endl;
    window.documents->addRecentFile();
}

// Two windows (two running copies of the program) on one settings file add
// a score each to the recent scores at once, while a third copy is writing
// the settings: both wait for it, and each score is kept.
TEST(RecentScoresOfTwoWindows, EachWindowsScoreIsKept)
{
    WindowTest home;
    const QStringList scores = {home.home.filePath("first.gp5"), home.home.filePath("second.gp5")};
    std::vector<std::unique_ptr<RunningCopy>> windows;
    for (const QString& score : scores)
        windows.push_back(std::make_unique<RunningCopy>(
            "RecentScoresOfTwoWindows.DISABLED_OneWindowAddsAScore",
            std::vector<std::pair<QString, QString>>{{"ZOZA_WINDOW_COPY_SETTINGS", home.settingsPath()},
                                                     {"ZOZA_WINDOW_COPY_SCORE", score}}));
    for (const auto& window : windows)
        ASSERT_TRUE(window->waitForLine("open")) << window->report();
    // The other copy's write: it holds the lock every copy takes to write
    // the settings.
    const int writing = ::open(QFile::encodeName(home.settingsPath() + ".lock").constData(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);
    for (const auto& window : windows) {
        window->send("add");
        EXPECT_TRUE(window->waitForLine("adding")) << window->report();
    }
    // Long enough for both to come to the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::close(writing);
    for (const auto& window : windows)
        EXPECT_TRUE(window->finished()) << window->report();

    const QStringList recent =
        QSettings(home.settingsPath(), QSettings::IniFormat).value("Files/RecentScores").toStringList();
    for (const QString& score : scores)
        EXPECT_TRUE(recent.contains(score)) << recent.join(", ").toStdString();
}
