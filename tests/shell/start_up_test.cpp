// zozaMain's start-up sequence driven in this process, with a window of the
// test's own behind the window seam.

#include "internal/start_up.h"
#include "shell_test_app.h"
#include "zoza_application.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the start-up sequence did to the window.
struct Record {
    bool created = false;
    MainWindowStart start;
    QStringList loads;
    // One entry per call, in order, so a test notices a repeated or an unwanted choice as well as
    // a wrong number.
    std::vector<int> tracks;
    std::vector<bool> appearances;
    int preferencesOpened = 0;
    QStringList boxes; // "title|text" of every message box shown
};

// Stands in for the real window and notes the calls it gets in a Record owned by the test. The
// record is held by reference, so it must outlive the window, and the test can read it once the
// run is over.
class FakeWindow : public QMainWindow, public ShellWindow {
  public:
    FakeWindow(Record& record, int quitAfterMs) : record(record)
    {
        auto* preferences = new QAction(this);
        // The counter rises only through this action, so the preferences option has to reach it by
        // triggering the action. The object name is what identifies it.
        preferences->setObjectName("Settings_Open");
        addAction(preferences);
        connect(preferences, &QAction::triggered, this, [this]() { ++this->record.preferencesOpened; });
        // A negative time sets no timer. Such a run must end in another way: by a finished
        // capture, an answered box, an error or a quit sent by the test.
        if (quitAfterMs >= 0)
            QTimer::singleShot(quitAfterMs, this, []() { QCoreApplication::quit(); });
    }

    QWidget* widget() override { return this; }
    void applyAppearance(bool dark) override { record.appearances.push_back(dark); }
    void load(const QString& path, bool rememberFolder) override
    {
        EXPECT_TRUE(rememberFolder);
        record.loads << path;
        // A failed load is visible through loadError() alone, since hasScore() and isLoading()
        // answer the same as after a good one.
        if (failLoads)
            error = "Damaged file";
    }
    void selectTrack(int track) override { record.tracks.push_back(track); }
    bool hasScore() const override { return true; }
    // Loads finish within load() itself, so the start-up sequence never finds this window busy.
    bool isLoading() const override { return false; }
    QString loadError() const override { return error; }

    Record& record;
    bool failLoads = false;
    QString error;
};

// Answers message boxes as they come up: `answer` gets each box and returns
// true when the run should end after it.
void answerBoxes(QObject* context, Record& record, std::function<bool(QMessageBox*)> answer)
{
    // The timer belongs to the context and stops with it. Pass the application when a box may come
    // up without a window. Polling works while a box is open because a modal box runs an event
    // loop of its own.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, &record, answer]() {
        // The cast gives null when no modal widget is up or when it is another kind of dialog, and
        // the next tick tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The box is noted before it is answered. The answer has to close it, or the next tick, 20
        // ms later, would note the same box again.
        record.boxes << box->windowTitle() + "|" + box->text();
        if (answer(box)) {
            timer->stop();
            // The quit waits for a later turn of the event loop, so this handler and the click it
            // made are finished first.
            QTimer::singleShot(0, qApp, []() { QCoreApplication::quit(); });
        }
    });
    timer->start(20);
}

// Gives each test an empty home folder of its own and runs the real start-up sequence in it, with
// a window factory supplied by the test. Files that a test needs from an earlier session are
// written before run() is called.
class StartUp : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // In test mode the toolkit ignores the two variables set above and uses fixed test
        // folders, so the mode must be off for the temporary home to count.
        QStandardPaths::setTestModeEnabled(false);
        // This is just the expected path. Nothing creates the folder here, so helpers that write
        // into it make it first.
        dataFolder = home.path() + "/Zoza Zororo";
    }

    // Runs the start-up sequence with these arguments after the program name.
    int run(const QStringList& arguments, const MainWindowFactory& factory)
    {
        // The strings own the characters that argv points to. All of them are added before a
        // pointer is taken, because a growing vector moves its strings and would leave earlier
        // pointers dangling.
        std::vector<std::string> strings{"zoza"};
        for (const QString& argument : arguments)
            strings.push_back(argument.toStdString());
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        // The closing null is not part of the count: run({"--dark"}) passes a count of 2 with
        // three entries in argv.
        argv.push_back(nullptr);
        return runApplication(int(strings.size()), argv.data(), QStringLiteral(ZOZA_BUILD_DIR "/assets"),
                              factory);
    }

    // A factory of fake windows that end the run after quitAfterMs.
    MainWindowFactory fakes(Record& record, int quitAfterMs, bool failLoads = false)
    {
        // The factory holds the record by reference and may be called after fakes() has returned,
        // so the record has to belong to the test.
        return [&record, quitAfterMs, failLoads](const MainWindowStart& start) {
            record.created = true;
            record.start = start;
            auto window = std::make_unique<FakeWindow>(record, quitAfterMs);
            window->failLoads = failLoads;
            return window;
        };
    }

    // Leaves what a crashed session would have left, so that the next run takes the previous one
    // for crashed.
    void leaveCrashReason() const
    {
        QDir().mkpath(dataFolder + "/crash-reports");
        QFile reason(dataFolder + "/crash-reports/crash-reason.txt");
        ASSERT_TRUE(reason.open(QIODevice::WriteOnly));
        reason.write("Fatal signal\nApplication version: 1.4.25\nFailure code: 0x000000000000000B\n");
    }

    QTemporaryDir home;
    QString dataFolder;
};

TEST_F(StartUp, OpensTheFirstScoreOfTheCommandLineOnly)
{
    Record record;
    // The 200 ms give the sequence time to open a score before the window ends the run. The second
    // name must leave no trace in the loads.
    EXPECT_EQ(run({"first.gp5", "second.gp5"}, fakes(record, 200)), 0);
    EXPECT_EQ(record.loads, QStringList{"first.gp5"});
    EXPECT_TRUE(record.tracks.empty());
    EXPECT_TRUE(record.appearances.empty());
    EXPECT_EQ(record.preferencesOpened, 0);
    EXPECT_EQ(record.start.settingsPath, dataFolder + "/DazeRurodi.ini");
    EXPECT_FALSE(record.start.previousSessionCrashed);
}

TEST_F(StartUp, FilesTheSystemAsksToOpenBeforeStartOpenTheLastOne)
{
    Record record;
    auto factory = [&](const MainWindowStart& start) -> std::unique_ptr<ShellWindow> {
        // The events are sent while the factory still runs, before the sequence has received its
        // window. Paths arriving this early have to be kept, and the later one replaces the
        // earlier.
        auto window = fakes(record, -1)(start);
        for (const QString& path : {QString("early.gp5"), QString("later.gp5")}) {
            QFileOpenEvent event(path);
            QCoreApplication::sendEvent(qApp, &event);
        }
        QFileOpenEvent empty{QString()};
        EXPECT_FALSE(QCoreApplication::sendEvent(qApp, &empty)); // passed on, not queued
        // After 50 ms the event loop is running and the window is in place, so this path is opened
        // at once and follows the kept one in the list.
        QTimer::singleShot(50, window->widget(), []() {
            QFileOpenEvent event(QUrl::fromLocalFile("/scores/running.gp5"));
            QCoreApplication::sendEvent(qApp, &event);
            QCoreApplication::quit();
        });
        return window;
    };
    EXPECT_EQ(run({}, factory), 0);
    EXPECT_EQ(record.loads, (QStringList{"later.gp5", "/scores/running.gp5"}));
}

TEST_F(StartUp, DarkAndPreferencesOptions)
{
    Record record;
    // Neither option names a score, so the run ends through the window's timer, and the appearance
    // must have been applied exactly once by then.
    EXPECT_EQ(run({"--dark", "--preferences"}, fakes(record, 400)), 0);
    EXPECT_EQ(record.appearances, std::vector<bool>{true});
    EXPECT_EQ(record.preferencesOpened, 1);
    EXPECT_TRUE(record.loads.isEmpty());
}

TEST_F(StartUp, CaptureSelectsTheTrackAndSavesTheWindow)
{
    struct Case {
        const char* track;
        int selected;
    };
    // Text that is no number gives track 0, and so does 99999999999, which is beyond the
    // 2147483647 that fits an int. -1 is a valid number and passes through unchanged. Without the
    // option, track 0 is still selected.
    for (const Case& c :
         {Case{"2", 2}, Case{"abc", 0}, Case{"99999999999", 0}, Case{"-1", -1}, Case{nullptr, 0}}) {
        const QString shot = home.path() + "/shot.png";
        // All cases use the same file name, so an image from the case before would hide a capture
        // that saved nothing.
        QFile::remove(shot);
        Record record;
        QStringList arguments{"--capture", shot};
        if (c.track)
            arguments << "--track" << c.track;
        EXPECT_EQ(run(arguments, fakes(record, -1)), 0) << c.track;
        EXPECT_EQ(record.tracks, std::vector<int>{c.selected}) << c.track;
        EXPECT_FALSE(QImage(shot).isNull()) << c.track;
    }
}

// A window still laying itself out when its score is ready: for its first
// 30 steps of 20 ms a part of it moves a pixel at each step, or
// (`reported`) the window only says that layout work waits. It notes
// whether a track was chosen before the last step.
class SettlingWindow : public FakeWindow {
  public:
    SettlingWindow(Record& record, bool reported, bool& chosenEarly)
        : FakeWindow(record, -1), reported(reported), chosenEarly(chosenEarly)
    {
        // The moving part sits inside a central widget, so the window itself keeps its place and
        // size and the movement is found only among its children.
        setCentralWidget(new QWidget(this));
        auto* part = new QWidget(centralWidget());
        part->setGeometry(0, 0, 20, 20);
        auto* step = new QTimer(this);
        connect(step, &QTimer::timeout, this, [this, step, part]() {
            // The last step comes after about 600 ms, 30 times 20 ms. From then on nothing moves
            // and layoutPending() is false.
            if (++steps == lastStep)
                step->stop();
            // In the reported case the part stays still, so that watching for movement finds
            // nothing and layoutPending() is the one sign of unfinished work.
            if (!this->reported)
                part->move(part->x() + 1, part->y());
        });
        step->start(20);
    }

    bool layoutPending() const override { return reported && steps < lastStep; }
    void selectTrack(int track) override
    {
        FakeWindow::selectTrack(track);
        // Once true, the flag stays true, so a later choice at the right time cannot hide an early
        // one.
        chosenEarly = chosenEarly || steps < lastStep;
    }

  private:
    static constexpr int lastStep = 30;
    const bool reported;
    // Refers to a variable of the test, which reads it after the run.
    bool& chosenEarly;
    int steps = 0;
};

// The capture chooses the track once the window has laid itself out, as the
// window says and as it is seen: a track chosen earlier scrolls the views in
// panes still to be sized, and they stay where that left them.
TEST_F(StartUp, CaptureSelectsTheTrackOnceTheWindowIsLaidOut)
{
    // The two signs are tried apart, so a capture that heeds just one of them fails one of the
    // rounds.
    for (const bool reported : {false, true}) {
        SCOPED_TRACE(reported ? "layout work reported" : "a part moving");
        Record record;
        bool chosenEarly = false;
        auto factory = [&](const MainWindowStart&) -> std::unique_ptr<ShellWindow> {
            return std::make_unique<SettlingWindow>(record, reported, chosenEarly);
        };
        EXPECT_EQ(run({"--capture", home.path() + "/shot.png", "--track", "1"}, factory), 0);
        EXPECT_EQ(record.tracks, std::vector<int>{1});
        EXPECT_FALSE(chosenEarly);
    }
}

TEST_F(StartUp, CaptureFailuresEndWithCodeTwo)
{
    Record unwritable;
    // The folder for the image does not exist, so the capture fails at saving, after the window
    // was made.
    EXPECT_EQ(run({"--capture", home.path() + "/missing/folder/shot.png"}, fakes(unwritable, -1)), 2);

    Record damaged;
    const QString shot = home.path() + "/shot.png";
    // A damaged score ends the run before a track is chosen and before an image is written, so no
    // picture of an empty window is left behind.
    EXPECT_EQ(run({"--capture", shot, "damaged.gp5"}, fakes(damaged, -1, true)), 2);
    EXPECT_EQ(damaged.loads, QStringList{"damaged.gp5"});
    EXPECT_TRUE(damaged.tracks.empty());
    EXPECT_FALSE(QFile::exists(shot));

    // No room for the image: an older file of that name keeps its bytes.
    const QString kept = home.path() + "/kept.png";
    {
        QFile earlier(kept);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier screenshot");
    }
    Record full;
    {
        // The limit is confined to this block, so it is in force for the run but not for the
        // reading back below.
        const FileSizeLimit noRoom(100);
        EXPECT_EQ(run({"--capture", kept}, fakes(full, -1)), 2);
    }
    QFile after(kept);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "an earlier screenshot");
}

TEST_F(StartUp, AWindowThatCannotBeMadeIsAStartupError)
{
    leaveCrashReason();
    Record record;
    auto factory = [&](const MainWindowStart&) -> std::unique_ptr<ShellWindow> {
        // The boxes are tied to the application because no window will exist. The timer is set up
        // before the throw and answers the error box that follows from it.
        answerBoxes(qApp, record, [](QMessageBox* box) {
            box->button(QMessageBox::Ok)->click();
            return false; // the box's end ends the run
        });
        throw std::runtime_error("General MIDI patch file is missing.");
    };
    EXPECT_EQ(run({}, factory), 1);
    // A crash reason was waiting too, but the start-up error is the one box shown: the report of
    // the earlier crash does not come up when there is no window.
    EXPECT_EQ(record.boxes, QStringList{"Startup error|General MIDI patch file is missing."});
}

TEST_F(StartUp, APreviousCrashIsReportedAndTheLastScoreOnlyReopenedWhenTheUserAgrees)
{
    const QString lastScore = home.path() + "/last.gp5";
    // An empty file is enough, since the fake window does not read it. It has to exist to be a
    // score that can be reopened.
    QFile(lastScore).open(QIODevice::WriteOnly);
    {
        // The inner block matters: QSettings writes its values out at the latest when it is
        // destroyed, and the run must find them in the file.
        QDir().mkpath(dataFolder);
        QSettings settings(dataFolder + "/DazeRurodi.ini", QSettings::IniFormat);
        settings.setValue("Startup/ReopenLastFile", true);
        settings.setValue("Startup/LastFile", lastScore);
    }
    for (const bool agree : {false, true}) {
        // A run uses up the reason file, as the last check of the loop shows, so each round needs
        // a new one.
        leaveCrashReason();
        Record record;
        QString informative;
        auto factory = [&](const MainWindowStart& start) -> std::unique_ptr<ShellWindow> {
            auto window = fakes(record, -1)(start);
            answerBoxes(window->widget(), record, [&](QMessageBox* box) {
                // Two boxes follow each other. Closing the crash report returns false to keep the
                // run going, and the question about the score returns true to end it.
                if (box->windowTitle() == "Previous Zoza Zororo crash") {
                    informative = box->informativeText();
                    box->button(QMessageBox::Close)->click();
                    return false;
                }
                box->button(agree ? QMessageBox::Yes : QMessageBox::No)->click();
                return true;
            });
            return window;
        };
        EXPECT_EQ(run({}, factory), 0);
        EXPECT_TRUE(record.start.previousSessionCrashed);
        ASSERT_EQ(record.boxes.size(), 2);
        EXPECT_EQ(record.boxes[0], "Previous Zoza Zororo crash|The previous session ended unexpectedly. A "
                                   "diagnostic report has been saved.");
        EXPECT_TRUE(record.boxes[1].startsWith("Reopen last score|")) << record.boxes[1].toStdString();
        // Just the start of the text is compared, because the rest of the report's name is not
        // fixed.
        EXPECT_TRUE(informative.startsWith("Report: " + dataFolder + "/crash-reports/crash-"));
        EXPECT_EQ(record.loads, agree ? QStringList{lastScore} : QStringList{});
        EXPECT_FALSE(QFile::exists(dataFolder + "/crash-reports/crash-reason.txt"));
    }
}

TEST_F(StartUp, CaptureAfterACrashShowsNoBoxAndReopensNothing)
{
    leaveCrashReason();
    Record record;
    auto factory = [&](const MainWindowStart& start) -> std::unique_ptr<ShellWindow> {
        auto window = fakes(record, -1)(start);
        // No box is expected. Should one come up, it is closed and noted, so the test fails on the
        // list of boxes instead of waiting for good.
        answerBoxes(window->widget(), record, [](QMessageBox* box) {
            box->close();
            return true;
        });
        return window;
    };
    EXPECT_EQ(run({"--capture", home.path() + "/shot.png"}, factory), 0);
    EXPECT_TRUE(record.start.previousSessionCrashed);
    EXPECT_TRUE(record.boxes.isEmpty());
    EXPECT_TRUE(record.loads.isEmpty());
    // The crash is still reported on disk. The pattern matches crash-reason.txt as well, so a
    // count of one also means that the reason does not remain beside a report.
    EXPECT_EQ(QDir(dataFolder + "/crash-reports").entryList({"crash-*.txt"}).size(), 1);
}

TEST_F(StartUp, AnExceptionLeavingTheEventLoopIsAStartupError)
{
    Record record;
    auto factory = [&](const MainWindowStart& start) -> std::unique_ptr<ShellWindow> {
        auto window = fakes(record, -1)(start);
        // Tied to the application and not to the window, so the error box is answered even if the
        // window is gone by the time it appears.
        answerBoxes(qApp, record, [](QMessageBox* box) {
            box->button(QMessageBox::Ok)->click();
            return false;
        });
        // The timer fires once the event loop turns, so the exception comes out of a running
        // program and not out of the factory.
        QTimer::singleShot(0, window->widget(),
                           []() { throw std::runtime_error("Out of memory while loading"); });
        return window;
    };
    EXPECT_EQ(run({}, factory), 1);
    EXPECT_EQ(record.boxes, QStringList{"Startup error|Out of memory while loading"});
}

} // namespace

namespace {

// Running out of memory in an event handler ends the run with code 1 and
// says so, in a box but for a capture, which ends without one: the failure
// left the toolkit through its event loop, which passes no exception on,
// and was shown as a start-up error of the allocator's words, in a box that
// a capture waited on for good.
TEST_F(StartUp, RunningOutOfMemoryInAnEventHandlerEndsTheRunAndSaysSo)
{
    const QString told =
        "Out of memory|Zoza Zororo ran out of memory and had to end: what it was doing could "
        "not be finished.";
    // Each case pairs the arguments with the boxes expected: one for an ordinary run, none for a
    // capture. The exit code is 1 for both.
    const std::pair<QStringList, QStringList> cases[] = {
        {{}, {told}},
        {{"--capture", home.path() + "/shot.png"}, {}},
    };
    for (const auto& [arguments, boxes] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        Record record;
        auto factory = [&](const MainWindowStart& start) -> std::unique_ptr<ShellWindow> {
            auto window = fakes(record, -1)(start);
            // Installed for the capture too, so that an unwanted box is noted and closed instead
            // of blocking the run.
            answerBoxes(qApp, record, [](QMessageBox* box) {
                box->button(QMessageBox::Ok)->click();
                return false;
            });
            QTimer::singleShot(0, window->widget(), []() { throw std::bad_alloc(); });
            return window;
        };
        EXPECT_EQ(run(arguments, factory), 1);
        EXPECT_EQ(record.boxes, boxes);
    }
}

} // namespace
