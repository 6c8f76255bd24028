// The command line and capture mode of the program as it ships: the launcher
// at the top of the build folder loading the application library.

#include "gp/api/fixtures.h"
#include "library.h"
#include "new_score.h"
#include "shell_test_app.h"
#include "support/address_space_limit.h"
#include "support/file_bytes.h"
#include "support/folder_state.h"
#include "support/named_pipe.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QtGui/private/qzipwriter_p.h>

#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
};

class ZozaProgram : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // Runs a program with its data folders in the test's own folder, on the
    // given window system platform; "xcb" runs without any display to reach.
    Result run(const QString& program, const QStringList& arguments,
               const QString& platform = QStringLiteral("offscreen"),
               const std::function<void()>& inChild = nullptr,
               const QProcessEnvironment& extra = QProcessEnvironment()) const
    {
        QProcess process;
        if (inChild)
            process.setChildProcessModifier(inChild);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", platform);
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                                           "handle_sigill=0:handle_abort=0:allow_user_segv_handler=1");
        for (const QString& name : extra.keys())
            environment.insert(name, extra.value(name));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError()), process.exitStatus()};
    }

    Result zoza(const QStringList& arguments, const QString& platform = QStringLiteral("offscreen"),
                const std::function<void()>& inChild = nullptr,
                const QProcessEnvironment& extra = QProcessEnvironment()) const
    {
        return run(QStringLiteral(ZOZA_BUILD_DIR "/Zoza Zororo"), arguments, platform, inChild, extra);
    }

    QString settingsFile() const { return home.path() + "/data/Zoza Zororo/DazeRurodi.ini"; }

    void putSettings(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A score file written by the score-format library.
    QString writeScore(const char* name) const
    {
        const QByteArray bytes = zoza::gp::encode(zoza::newScoreDocument());
        const QString path = home.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir home;
};

TEST_F(ZozaProgram, CommandLineOptionsAndErrors)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* output; // expected in standard output or standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "--capture <path>"},
        {{"--help"}, 0, "--track <index>"},
        {{"--help"}, 0, "Zororo Pro 3/4/5/6/7/8 score"},
        {{"--version"}, 0, "Zoza Zororo 1.4.25"},
        {{"--bogus"}, 1, "Unknown option 'bogus'"},
        {{"--track"}, 1, "Missing value after '--track'"},
        {{"--capture"}, 1, "Missing value after '--capture'"},
    };
    for (const Case& c : cases) {
        const Result result = zoza(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE((result.out + result.err).contains(c.output))
            << c.arguments.join(' ').toStdString() << ": " << (result.out + result.err).toStdString();
    }
}

// Help and version are printed where no window system can be reached.
TEST_F(ZozaProgram, HelpAndVersionNeedNoDisplay)
{
    const std::pair<QStringList, const char*> cases[] = {
        {{"--help"}, "--capture <path>"},
        {{"-h"}, "Zororo Pro 3/4/5/6/7/8 score"},
        {{"--version"}, "Zoza Zororo 1.4.25"},
        {{"--dark", "-v"}, "Zoza Zororo 1.4.25"},
    };
    for (const auto& [arguments, output] : cases) {
        const Result result = zoza(arguments, "xcb");
        EXPECT_EQ(result.exitCode, 0) << arguments.join(' ').toStdString() << ": " << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(output)) << arguments.join(' ').toStdString() << ": " << result.out.toStdString();
    }
}

TEST_F(ZozaProgram, CaptureOfALoadedScoreSavesTheWindow)
{
    const QString score = writeScore("score.gp5");
    const Result result = zoza({"--capture", "shot.png", "--track", "0", score});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QImage shot(home.path() + "/shot.png");
    EXPECT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 400);
    EXPECT_TRUE(QFile::exists(home.path() + "/data/Zoza Zororo/DazeRurodi.ini"));
}

// The window opens at its own size where the screen has room for it, and
// within the screen where it has not.
TEST_F(ZozaProgram, TheCapturedWindowFitsTheScreen)
{
    const QString score = writeScore("score.gp5");
    const std::pair<QSize, QSize> cases[] = {{{1920, 1080}, {1280, 900}}, {{1366, 768}, {1280, 768}}};
    for (const auto& [screen, most] : cases) {
        SCOPED_TRACE(screen.height());
        QFile config(home.path() + "/screen.json");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(screen.width())
                         .arg(screen.height())
                         .toUtf8());
        config.close();
        const Result result = zoza({"--capture", "shot.png", score}, "offscreen:configfile=" + config.fileName());
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QImage shot(home.path() + "/shot.png");
        EXPECT_LE(shot.width(), most.width());
        EXPECT_LE(shot.height(), most.height());
        EXPECT_GE(shot.height(), most.height() * 9 / 10);
    }
}

TEST_F(ZozaProgram, CaptureFailuresAreReportedAndEndWithCodeTwo)
{
    const QString score = writeScore("score.gp5");
    const Result unwritable = zoza({"--capture", home.path() + "/no/such/folder/shot.png", score});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_TRUE(unwritable.err.contains("Could not save the screenshot to \"" + home.path() +
                                        "/no/such/folder/shot.png\""))
        << unwritable.err.toStdString();

    QFile damaged(home.path() + "/damaged.gp5");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("FICHIER ZORORO PRO v5.00 but nothing after it");
    damaged.close();
    const Result unreadable = zoza({"--capture", "shot.png", "damaged.gp5"});
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_TRUE(unreadable.err.contains("Could not open \"damaged.gp5\": ")) << unreadable.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.path() + "/shot.png"));

    // Files the window refuses by their name, before reading them.
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("riff.mid")}) {
        QFile refused(home.path() + "/" + name);
        ASSERT_TRUE(refused.open(QIODevice::WriteOnly));
        refused.write("not for the score reader");
        refused.close();
        const Result result = zoza({"--capture", "shot.png", name});
        EXPECT_EQ(result.exitCode, 2) << name.toStdString();
        EXPECT_TRUE(result.err.contains("Could not open \"" + name + "\": Open a Zororo Pro 3, 4, 5, 6, 7 or 8 score."))
            << result.err.toStdString();
        EXPECT_FALSE(QFile::exists(home.path() + "/shot.png"));
    }
}

// A pipe named like a score, on the command line: refused at once, never
// waited on, and the program ends as it should.
TEST_F(ZozaProgram, APipeNamedLikeAScoreEndsTheCaptureWithItsReason)
{
    const NamedPipe pipe(home.path() + "/pipe.gp5");
    ASSERT_TRUE(pipe.exists());
    const Result result = zoza({"--capture", "shot.png", "pipe.gp5"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains(
        "Could not open \"pipe.gp5\": the name belongs to a pipe, a device or a folder, not to a file."))
        << result.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.path() + "/shot.png"));
}

// A capture sent to a pipe or a device (often meant to throw it away) is
// refused with the reason, and the node stays the pipe or device it was.
TEST_F(ZozaProgram, ACaptureOntoAPipeOrADeviceIsRefusedAndLeavesTheNode)
{
    const QString score = writeScore("score.gp5");
    const NamedPipe pipe(home.path() + "/pipe.png");
    ASSERT_TRUE(pipe.exists());
    const QByteArray device = QFile::encodeName(home.path() + "/null.png");
    const bool devices = ::mknod(device.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    ASSERT_TRUE(QFile::link(home.path() + "/null.png", home.path() + "/link.png"));

    struct Case {
        const char* name;
        const char* node;
        const char* reason;
    };
    const Case cases[] = {
        {"pipe.png", "pipe.png", "It is a pipe, not a file"},
        {"null.png", "null.png", "It is a device, not a file"},
        {"link.png", "null.png", "It is a device, not a file"},
    };
    for (const Case& c : cases) {
        if (!devices && QByteArray(c.node) == "null.png")
            continue;
        SCOPED_TRACE(c.name);
        const QByteArray node = QFile::encodeName(home.path() + "/" + c.node);
        struct stat before {};
        ASSERT_EQ(::stat(node.constData(), &before), 0);
        const Result result = zoza({"--capture", c.name, score});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains(QStringLiteral("Could not save the screenshot to \"%1\": %2")
                                            .arg(QString::fromLatin1(c.name), QString::fromLatin1(c.reason))))
            << result.err.toStdString();
        struct stat after {};
        ASSERT_EQ(::stat(node.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    if (!devices)
        GTEST_SKIP() << "device nodes cannot be made here; the pipe was checked";
}

TEST_F(ZozaProgram, TheStartAfterACrashTurnsItIntoAReport)
{
    const QString folder = home.path() + "/data/Zoza Zororo/crash-reports";
    run(QStringLiteral(ZOZA_CRASH_CHILD), {"segv"});
    ASSERT_TRUE(QFile::exists(folder + "/crash-reason.txt"));

    const Result next = zoza({"--capture", "shot.png"});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_FALSE(QFile::exists(folder + "/crash-reason.txt"));
    const QStringList reports = QDir(folder).entryList({"crash-*.txt"});
    ASSERT_EQ(reports.size(), 1);
    QFile report(folder + "/" + reports.first());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains("Failure code: 0x000000000000000B"));
}

// A settings file with a line its reader cannot take: the capture ends as
// usual, with no box waiting in the window, and the file is written whole
// without the line, its other keys kept.
TEST_F(ZozaProgram, ACaptureWithASettingsLineThatCannotBeReadEnds)
{
    putSettings("[Editor]\nUndoCacheMiB=256\njunkline\n");
    const Result result = zoza({"--capture", "shot.png"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(QFile::exists(home.path() + "/shot.png"));
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Editor/UndoCacheMiB").toInt(), 256);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    EXPECT_TRUE(QFile::exists(settingsFile() + ".bak"));
}

// A pipe under the settings file's name and a link to an endless device
// under the crash reason's: neither is read; the settings file is set aside
// with its reason, the crash report says why its reason is missing, and the
// capture ends.
TEST_F(ZozaProgram, SettingsAndCrashReasonNamesThatAreNoFilesAreNotRead)
{
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    const QString crashFolder = home.path() + "/data/Zoza Zororo/crash-reports";
    QDir().mkpath(crashFolder);
    ASSERT_TRUE(QFile::link("/dev/zero", crashFolder + "/crash-reason.txt"));
    const NamedPipe pipe(settingsFile());
    ASSERT_TRUE(pipe.exists());
    const Result result = zoza({"--capture", "shot.png"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(QFile::exists(home.path() + "/shot.png"));
    EXPECT_TRUE(result.err.contains("The settings file is not a regular file (a pipe, a device or a folder)"))
        << result.err.toStdString();
    const QStringList reports = QDir(crashFolder).entryList({"crash-*.txt"});
    ASSERT_EQ(reports.size(), 1);
    QFile report(crashFolder + "/" + reports.first());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_LT(report.size(), 4096);
    EXPECT_TRUE(report.readAll().contains("The reason file could not be read: Not a regular file"));
    EXPECT_FALSE(QFileInfo(crashFolder + "/crash-reason.txt").isSymLink());
}

// A user keeps their data folder as it is by making it read-only, or the
// folder it would be made in; the program, even run by the administrator
// (these tests run as one), makes nothing in either, crash reports included,
// and says once why no crash is kept.
TEST_F(ZozaProgram, AReadOnlyDataFolderGetsNothingMadeInItCrashReportsIncluded)
{
    struct Case {
        const char* name;
        const char* readOnly; // below the data folder
    };
    const Case cases[] = {
        {"the program's own folder", "/Zoza Zororo"},
        {"the folder it would be made in", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        const QString folder = data.path() + c.readOnly;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        const FolderState before = folderState(folder);
        QProcessEnvironment environment;
        environment.insert("XDG_DATA_HOME", data.path());
        const Result result =
            zoza({"--capture", "shot.png"}, QStringLiteral("offscreen"), nullptr, environment);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(folderState(folder) == before) << folderState(folder).entries.join(' ').toStdString();
        EXPECT_EQ(result.err.count(
                      QStringLiteral("Crash reports are not kept: Folder %1 is not writable\n").arg(folder)),
                  1)
            << result.err.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
}

// Under a file-size limit below the settings file's size every settings
// write fails as on a full disk: the program lives through it and reports
// the reason (the capture, too large as well, fails with it).
TEST_F(ZozaProgram, AWritePastTheFileSizeLimitFailsWithItsReasonAndTheProgramLives)
{
    QByteArray library = "[Tunings]\nLibrary=\"[";
    for (int i = 0; i < 400; ++i)
        library +=
            "{\\\"name\\\":\\\"Tuning " + QByteArray::number(i) + "\\\",\\\"values\\\":[64,59,55,50,45,40]},";
    library.chop(1);
    library += "]\"\n";
    putSettings(library);
    const QByteArray before = fileBytes(settingsFile());
    ASSERT_GT(before.size(), 16 * 1024);
    const Result result = zoza({"--capture", "shot.png"}, QStringLiteral("offscreen"), [] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 8 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(result.exitCode, 2) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("The disk is full")) << result.err.toStdString();
    EXPECT_EQ(fileBytes(settingsFile()), before);
}

// A GPIF archive of `tracks` tracks of `bars` bars of four quarter notes,
// each track naming the same four beats in its voice of every bar, on each
// of its `staves` staves; every bar a section of `sectionBytes` letters, when
// given.
QByteArray gpifArchive(int bars, int tracks, int staves = 1, int sectionBytes = 0)
{
    QByteArray xml =
        "<GPIF><GPVersion>7.0</GPVersion><Score><Title>Long</Title></Score><MasterTrack><Tracks>";
    QByteArray trackList;
    QByteArray masterBars;
    QByteArray barList;
    QByteArray voiceList;
    for (int t = 0; t < tracks; ++t) {
        xml += (t > 0 ? " " : "") + QByteArray::number(t);
        trackList +=
            "<Track id=\"" + QByteArray::number(t) + "\"><Name>T" + QByteArray::number(t) +
            "</Name><MidiConnection><Port>0</Port><PrimaryChannel>0</PrimaryChannel>"
            "<SecondaryChannel>1</SecondaryChannel></MidiConnection><Properties><Property name=\"Tuning\">"
            "<Pitches>40 45 50 55 59 64</Pitches></Property></Properties>" +
            QByteArray(staves == 2 ? "<Staves><Staff/><Staff/></Staves>" : "") + "</Track>";
    }
    const int columns = tracks * staves;
    for (int i = 0; i < bars; ++i) {
        masterBars += "<MasterBar><Time>4/4</Time>";
        if (sectionBytes > 0)
            masterBars +=
                "<Section><Letter>A</Letter><Text>" + QByteArray(sectionBytes, 'a') + "</Text></Section>";
        masterBars += "<Bars>";
        for (int t = 0; t < columns; ++t) {
            const QByteArray id = QByteArray::number(i * columns + t);
            masterBars += (t > 0 ? " " : "") + id;
            barList += "<Bar id=\"" + id + "\"><Voices>" + id + " -1 -1 -1</Voices></Bar>";
            voiceList += "<Voice id=\"" + id + "\"><Beats>0 1 2 3</Beats></Voice>";
        }
        masterBars += "</Bars></MasterBar>";
    }
    QByteArray beats;
    QByteArray notes;
    for (int b = 0; b < 4; ++b) {
        const QByteArray id = QByteArray::number(b);
        beats += "<Beat id=\"" + id + "\"><Rhythm ref=\"0\"/><Notes>" + id + "</Notes></Beat>";
        notes += "<Note id=\"" + id + "\"><Properties><Property name=\"String\"><String>" + id +
                 "</String></Property><Property name=\"Fret\"><Fret>" + QByteArray::number(b + 2) +
                 "</Fret></Property></Properties></Note>";
    }
    xml += "</Tracks></MasterTrack><Tracks>" + trackList + "</Tracks><MasterBars>" + masterBars +
           "</MasterBars><Bars>" + barList + "</Bars><Voices>" + voiceList + "</Voices><Beats>" + beats +
           "</Beats><Notes>" + notes +
           "</Notes><Rhythms><Rhythm id=\"0\"><NoteValue>Quarter</NoteValue></Rhythm></Rhythms></GPIF>";
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QZipWriter writer(&buffer);
    writer.setCompressionPolicy(QZipWriter::AlwaysCompress);
    writer.addFile(QStringLiteral("Content/score.gpif"), xml);
    writer.close();
    return buffer.data();
}

// Quitting while a score loads: the program asks to quit as the load opens
// its file (the window's Exit), and the load goes on decoding as the window
// closes, or comes back from its read only once the program ends; or the
// quit comes once the score is decoded, and the program ends while the load
// compiles it; or it comes as the load merges the two staves of a long piano
// track. Each way the program ends as usual, with nothing used after the end
// destroyed it (the sanitizer build reports any such use), no crash for the
// next start to report, and without waiting for the load to finish its work
// or to free what it built: a load that compiles stops in its compile, one
// that merges in its merge, and the end waits a second at most.
TEST_F(ZozaProgram, QuittingWhileAScoreLoadsEndsCleanly)
{
    // Long enough to decode that the end of the program comes before the
    // load's (a sanitizer build decodes many times slower).
    const int bars = addressSpaceLimitWorks() ? 500 : 60;
    const std::pair<QString, QByteArray> scores[] = {
        {home.path() + "/long.gp5", zoza::gp::encode(zoza::test::makeDocument(bars, 9))},
        {home.path() + "/long.gp", gpifArchive(bars, 9)},
        {home.path() + "/piano.gp", gpifArchive(bars * 8, 1, 2)},
    };
    const QString crashReason = home.path() + "/data/Zoza Zororo/crash-reports/crash-reason.txt";
    for (const auto& [score, bytes] : scores) {
        {
            QFile file(score);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const bool piano = score.endsWith("piano.gp");
        for (const char* until : {"ending", "decoding", "compiling", "merging"}) {
            SCOPED_TRACE(QFileInfo(score).fileName().toStdString() + " " + until);
            if (piano != (QByteArray(until) == "merging"))
                continue;
            // The sanitizer build checks the late read of the GP5 file, after
            // which the load would surely run into what the exit handlers
            // destroyed, and the compile of the GPIF; starting the program
            // there takes seconds.
            const bool gp5 = score.endsWith(".gp5");
            if (!addressSpaceLimitWorks() && QByteArray(until) != (gp5 ? "ending" : "compiling"))
                continue;
            QProcessEnvironment extra;
            extra.insert("LD_PRELOAD", ZOZA_HELD_READ);
            extra.insert("ZOZA_HELD_SCORE", score);
            extra.insert("ZOZA_HELD_UNTIL", until);
            // The hold comes before the sanitizer's runtime in the list of libraries.
            extra.insert("ASAN_OPTIONS",
                         "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                         "handle_abort=0:allow_user_segv_handler=1:verify_asan_link_order=0");
            const Result result = zoza({score}, QStringLiteral("offscreen"), nullptr, extra);
            EXPECT_EQ(result.exitStatus, QProcess::NormalExit);
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_FALSE(result.err.contains("Sanitizer")) << result.err.toStdString();
            EXPECT_FALSE(result.err.contains("The held load")) << result.err.toStdString();
            EXPECT_FALSE(QFile::exists(crashReason));
        }
    }
}

} // namespace

namespace {

// Under limits of address space the program starts, opens a score or stops
// its open saying why, and ends: started to capture its window with no
// score under 240 MB, or with a small file of long texts on many tracks,
// which takes gigabytes to open, under a gigabyte. The software
// synthesizer's library crashed in some starts loading its sound bank
// short of memory, and the file ran out of memory in an event handler,
// whose failure was shown as a start-up error in a box that the capture
// waited on for good.
TEST_F(ZozaProgram, UnderLimitsOfAddressSpaceTheProgramEndsCleanly)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space limit to set";
    const QString texts = home.path() + "/texts.gp";
    {
        QFile file(texts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gpifArchive(8, 64, 1, 1 << 20));
    }
    struct Case {
        const char* name;
        rlim_t limit;
        QStringList scores;
        int exitCode; // 2: the capture gave up on the score refused
    };
    const Case cases[] = {
        {"no score under 240 MB", rlim_t(240) << 20, {}, 0},
        {"no score under 240 MB again", rlim_t(240) << 20, {}, 0},
        {"no score under 240 MB once more", rlim_t(240) << 20, {}, 0},
        {"long texts on 64 tracks under 1 GB", rlim_t(1) << 30, {texts}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rlim_t limit = c.limit;
        const Result result = zoza(QStringList{"--capture", home.path() + "/shot.png"} + c.scores,
                                   QStringLiteral("offscreen"), [limit] {
                                       const rlimit bound{limit, limit};
                                       ::setrlimit(RLIMIT_AS, &bound);
                                   });
        EXPECT_EQ(result.exitStatus, QProcess::NormalExit) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(result.err.contains(" MB of memory, more than the ")) << result.err.toStdString();
        }
    }
}

} // namespace
