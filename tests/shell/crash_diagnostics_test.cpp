/*
 * Checks what a crash leaves on disk and what the next start makes of it. A child program is run
 * to die in a chosen way; its reason file and backtrace are then read back as text or turned into
 * a dated report by the same calls a normal start makes. Both processes meet in one temporary data
 * folder, which works because they share the data home variable and the application name. Other
 * tests write the reason file by hand to reach cases a real crash does not give, such as a missing
 * backtrace or a full disk. The last test needs no files and follows the in-memory operation state
 * through nested scopes.
 */
#include "crash_diagnostics.h"
#include "internal/crash_state.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replaces the whole file. The folder must exist already, since QFile creates none; the text
// reaches the disk when the file object closes on return. A failed open ends this helper only, and
// the calling test runs on with the failure recorded.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A private data folder, used both by the crashing child and by this process
// as "the next start".
class CrashDiagnostics : public ::testing::Test {
  protected:
    // Qt allows one application object per process, so an existing one is reused. It keeps
    // references to argc and argv, which is why they are static.
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "crash_test";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    // The name and version match what the child sets for itself. With another name this process
    // would look for the crash in a different folder.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        QCoreApplication::setApplicationName("Zoza Zororo");
        QCoreApplication::setApplicationVersion("1.4.25");
        folder = home.path() + "/Zoza Zororo/crash-reports";
    }

    // Runs the crashing program; true when it died from a signal.
    bool crashChild(const char* how) const
    {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", home.path());
        // Under the sanitizers, leave the fatal signals to the program's own handlers.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                                           "handle_sigill=0:handle_abort=0:allow_user_segv_handler=1");
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(ZOZA_CRASH_CHILD), {QString::fromLatin1(how)});
        // A timeout after 60 seconds and an ordinary exit both give false. The child returns 3 for
        // a word it does not know, so a misspelt case fails here, and so would a handler that
        // swallowed the signal and exited normally.
        return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit;
    }

    QTemporaryDir home;
    QString folder;
};

TEST_F(CrashDiagnostics, FatalSignalsLeaveAReasonFileAndABacktrace)
{
    struct Case {
        const char* how;
        const char* reason;
    };
    // The failure code is the signal number in 16 hex digits, so SIGSEGV, 11, reads ...000B. The
    // child marks its abort with track 0 and bar 39, counted from zero, which the file shows as
    // track 1 and bar 40. The texts are compared whole, so a case without operation lines also
    // proves that none are written.
    const Case cases[] = {
        {"segv", "Fatal signal\nApplication version: 1.4.25\nFailure code: 0x000000000000000B\n"
                 "Fault address: 0x0000000000001234\n"},
        {"bus", "Fatal signal\nApplication version: 1.4.25\nFailure code: 0x0000000000000007\n"},
        {"fpe", "Fatal signal\nApplication version: 1.4.25\nFailure code: 0x0000000000000008\n"},
        {"ill", "Fatal signal\nApplication version: 1.4.25\nFailure code: 0x0000000000000004\n"},
        {"abort",
         "Fatal signal\nApplication version: 1.4.25\nFailure code: 0x0000000000000006\n"
         "Active operation: Right Arrow at end of score\nNested operation: None\nLast stage: Navigation\n"
         "Bars: 40\nTracks: 2\nTrack: 1\nBar: 40\nUndo history (bytes): 0\n"},
    };
    for (const Case& c : cases) {
        // Without this, files from the case before could satisfy this one. The child has to create
        // the folder again itself.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(crashChild(c.how)) << c.how;
        EXPECT_EQ(readText(folder + "/crash-reason.txt"), QString::fromLatin1(c.reason)) << c.how;
        const QString backtrace = readText(folder + "/last-crash.dmp");
        EXPECT_TRUE(backtrace.startsWith("Backtrace of the crashing thread:\n")) << c.how;
        // The heading takes one line break, so at least two more lines must follow it.
        EXPECT_GT(backtrace.count('\n'), 2) << c.how;
    }
}

TEST_F(CrashDiagnostics, AnUncaughtExceptionNamesTheMarkedOperation)
{
    // The child nests two scopes before it throws. The figures must be those of the outer one (12,
    // 3, 1, 4, 5000, with track and bar shown as 2 and 5), not the 99s of the nested one. The
    // nested name is still there, so the reason must be written before the scopes are left.
    ASSERT_TRUE(crashChild("terminate"));
    EXPECT_EQ(
        readText(folder + "/crash-reason.txt"),
        "Uncaught C++ exception (std::terminate)\nApplication version: 1.4.25\n"
        "Active operation: Insert bar\nNested operation: Undo insert bar\nLast stage: Registering undo\n"
        "Bars: 12\nTracks: 3\nTrack: 2\nBar: 5\nUndo history (bytes): 5000\n");
}

TEST_F(CrashDiagnostics, TheNextStartTurnsTheCrashIntoADatedReportOnce)
{
    ASSERT_TRUE(crashChild("segv"));
    // Kept now, because reporting the crash removes both files.
    const QString reason = readText(folder + "/crash-reason.txt");
    const QString backtrace = readText(folder + "/last-crash.dmp");
    writeText(folder + "/operation-in-progress.txt", "stale");
    writeText(folder + "/last-operation.txt", "stale");

    // Preparing the folder clears the stale operation notes but must leave the reason and the
    // backtrace, which the report is built from next.
    prepareCrashFolder();
    EXPECT_FALSE(QFile::exists(folder + "/operation-in-progress.txt"));
    EXPECT_FALSE(QFile::exists(folder + "/last-operation.txt"));
    const PreviousCrashReport report = reportPreviousCrash();

    EXPECT_TRUE(QFileInfo(report.reportPath)
                    .fileName()
                    .contains(QRegularExpression("^crash-\\d{8}-\\d{6}-\\d{3}\\.txt$")))
        << report.reportPath.toStdString();
    EXPECT_EQ(QFileInfo(report.reportPath).absolutePath(), folder);
    // Dropping the four characters of ".txt" gives the stem that the report and its backtrace
    // share.
    EXPECT_EQ(report.minidumpPath, report.reportPath.chopped(4) + ".dmp");
    EXPECT_EQ(report.reportText, "Zoza Zororo terminated unexpectedly on the previous run.\n\n" + reason +
                                     "\n" + "Backtrace: " + report.minidumpPath +
                                     "\nReport: " + report.reportPath + "\n");
    EXPECT_EQ(readText(report.reportPath), report.reportText);
    EXPECT_EQ(readText(report.minidumpPath), backtrace);
    EXPECT_FALSE(QFile::exists(folder + "/crash-reason.txt"));
    EXPECT_FALSE(QFile::exists(folder + "/last-crash.dmp"));

    // The first call used up the reason file, so a further start has nothing to tell.
    const PreviousCrashReport again = reportPreviousCrash();
    EXPECT_TRUE(again.reportText.isEmpty());
    EXPECT_TRUE(again.reportPath.isEmpty());
}

TEST_F(CrashDiagnostics, AReportWithoutBacktraceSaysSo)
{
    // Creates the folder that the hand-written reason file goes into; no child has run here.
    prepareCrashFolder();
    writeText(folder + "/crash-reason.txt", "Fatal signal\nApplication version: 1.4.25\n");
    const PreviousCrashReport report = reportPreviousCrash();
    EXPECT_TRUE(report.minidumpPath.isEmpty());
    EXPECT_FALSE(report.reportText.contains("Backtrace: "));
    EXPECT_TRUE(
        report.reportText.endsWith("Application version: 1.4.25\n\nReport: " + report.reportPath + "\n"));

    // A stray backtrace without a reason file is left alone.
    writeText(folder + "/last-crash.dmp", "old");
    EXPECT_TRUE(reportPreviousCrash().reportText.isEmpty());
    EXPECT_TRUE(QFile::exists(folder + "/last-crash.dmp"));
}

// A report that cannot be written for want of room (a real file-size limit,
// short and long reports, failing at the first byte, mid-way and at the last
// bytes) is still handed over, saying why it is not saved, and leaves no
// cut-short file behind.
TEST_F(CrashDiagnostics, AReportWithoutRoomOnTheDiskLeavesNoCutShortFile)
{
    prepareCrashFolder();
    for (const int reasonBytes : {200, 100000}) {
        const QByteArray reason = "Fatal signal\n" + QByteArray(reasonBytes, 'r') + "\n";
        writeText(folder + "/crash-reason.txt", reason);
        const PreviousCrashReport written = reportPreviousCrash();
        const qint64 size = QFileInfo(written.reportPath).size();
        // The full size sets the limits below, so it has to come from a report that was really
        // saved.
        ASSERT_GT(size, reasonBytes);
        // Gone again, so that the reports below, whose names differ only by
        // their time, are named (and sized) alike.
        QFile::remove(written.reportPath);
        // With size - 1 every byte but the last fits, which catches a failure noticed only when
        // the last data is flushed.
        for (const qint64 limit : {qint64(0), size / 2, size - 1}) {
            SCOPED_TRACE(std::to_string(reasonBytes) + " bytes of reason, limit " + std::to_string(limit));
            writeText(folder + "/crash-reason.txt", reason);
            // Taken before the attempt and with hidden files included, so that a leftover
            // temporary file would show as a difference. The reason file is struck out because it
            // is used up even when the report cannot be saved.
            QStringList expected = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            expected.removeOne("crash-reason.txt");
            PreviousCrashReport report;
            {
                // The limit must be gone before the next round writes its reason file.
                const FileSizeLimit full(limit);
                report = reportPreviousCrash();
            }
            EXPECT_TRUE(report.reportText.contains(QString::fromLatin1(reason)));
            // It names no file, and says why.
            EXPECT_TRUE(report.reportPath.isEmpty()) << report.reportPath.toStdString();
            EXPECT_FALSE(report.reportText.contains("Report: "));
            EXPECT_TRUE(report.reportText.endsWith("\nThe report could not be saved: The disk is full\n"));
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString(),
                      expected.join(", ").toStdString());
        }
    }
}

TEST_F(CrashDiagnostics, ReportsMadeInQuickSuccessionEachKeepTheirFile)
{
    prepareCrashFolder();
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        // Twenty reports in a tight loop can fall within the same millisecond, the finest part of
        // the file name, so the time alone cannot keep the names apart.
        writeText(folder + "/crash-reason.txt", "Fatal signal " + QByteArray::number(i) + "\n");
        paths << reportPreviousCrash().reportPath;
    }
    QStringList distinct = paths;
    distinct.removeDuplicates();
    EXPECT_EQ(distinct.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        QFile file(paths[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << paths[i].toStdString();
        // The line break after the number matters: without it "Fatal signal 1" would also be found
        // in the report of "Fatal signal 10".
        EXPECT_TRUE(file.readAll().contains("Fatal signal " + QByteArray::number(i) + "\n")) << i;
    }
}

// The state is shared by the whole process, so the first check relies on no operation being left
// marked by earlier code.
TEST(CrashOperationScopes, NestedScopesAndStagesFollowTheOuterOperation)
{
    CrashDiagnosticsState& state = crashDiagnosticsState();
    setCrashStage(CrashStageRetiming);
    EXPECT_EQ(state.lastStage.load(), CrashStageIdle); // nothing marked: no change
    {
        CrashOperationScope outer(CrashOperationInsertBar, 8, 2, 1, 3, 77);
        EXPECT_TRUE(state.operationActive.load());
        EXPECT_EQ(state.lastStage.load(), CrashStageEntered);
        {
            // A nested scope adds its name and nothing else: its bar count of 1 must not replace
            // the outer 8.
            CrashOperationScope nested(CrashOperationRedoInsertBar, 1, 1, 0, 0, 1);
            setCrashStage(CrashStageModifyingScore);
            EXPECT_EQ(state.activeOperation.load(), CrashOperationInsertBar);
            EXPECT_EQ(state.nestedOperation.load(), CrashOperationRedoInsertBar);
            EXPECT_EQ(state.barCount.load(), 8);
        }
        EXPECT_EQ(state.nestedOperation.load(), CrashOperationNone);
        // Leaving the nested scope clears its name but keeps the last stage it reached; the stage
        // returns to idle when the outer scope ends.
        EXPECT_EQ(state.lastStage.load(), CrashStageModifyingScore);
        EXPECT_TRUE(state.operationActive.load());
    }
    EXPECT_FALSE(state.operationActive.load());
    EXPECT_EQ(state.activeOperation.load(), CrashOperationNone);
    EXPECT_EQ(state.lastStage.load(), CrashStageIdle);
}

} // namespace
