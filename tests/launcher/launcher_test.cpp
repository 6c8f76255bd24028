/*
 * Runs the launcher as a child process from a throwaway installation and judges it by its exit
 * code, output and error text. Installation builds the folder with whichever libraries a test asks
 * for, and its run method starts the copied program and collects a ProcessResult. The fake app
 * library prints what it received, so the tests compare those lines with hex text worked out from
 * what they passed in. The last test needs no process and calls the loader functions directly.
 */
#include "loader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// A private installation: the launcher copied into a folder (whose name has
// non-ASCII characters) with an assets folder beside it.
class Installation {
public:
    // A null appLibrary leaves the assets folder empty, which is how a missing library is set up.
    // The app library is renamed to the one name the tests install it under, while the extra
    // library keeps its own file name, because a dependency is looked up by name.
    explicit Installation(const char* appLibrary, const char* extraLibrary = nullptr)
    {
        root = dir.path() + QStringLiteral("/Zoza Зорoро 音");
        QDir().mkpath(root + "/assets");
        program = root + "/Zoza Zororo";
        QFile::copy(QStringLiteral(ZOZA_LAUNCHER), program);
        if (appLibrary)
            QFile::copy(QString::fromUtf8(appLibrary), root + "/assets/libzoza-app.so");
        if (extraLibrary)
            QFile::copy(QString::fromUtf8(extraLibrary),
                        root + "/assets/" + QFileInfo(QString::fromUtf8(extraLibrary)).fileName());
    }

    // Blocks for up to 60 seconds. With an empty workingDir the child inherits the directory of
    // the test process.
    ProcessResult run(const QStringList& arguments, const QString& workingDir = {}) const
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!workingDir.isEmpty())
            process.setWorkingDirectory(workingDir);
        process.start();
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Deletes the whole installation when this object goes out of scope, so the object has to
    // outlive the runs made from it.
    QTemporaryDir dir;
    QString root;
    QString program;
};

// Hex of the UTF-8 bytes, so "é" becomes "c3a9" and an empty text stays empty. Comparing hex keeps
// the check independent of how the output itself is decoded.
QString hex(const QString& text) { return QString::fromLatin1(text.toUtf8().toHex()); }

// Hex of the code points, each followed by a comma: "/a" becomes "2f,61,". Going through UCS-4
// gives one number for a character that takes two units in a QString.
QString wideHex(const QString& text)
{
    QString out;
    for (const char32_t cp : text.toUcs4())
        out += QString::number(static_cast<unsigned>(cp), 16) + ",";
    return out;
}

// The message is checked in two pieces because the reason between the parentheses differs with the
// failure.
const char* kFailure = "Could not load Zoza Zororo from the assets folder (";
const char* kFailureEnd = "). Please keep the executable and assets folder together.";

} // namespace

TEST(Launcher, PassesArgumentsAsUtf8AndTheAssetsFolderAsWideText)
{
    Installation install(ZOZA_FAKE_APP);
    const QStringList arguments = {QStringLiteral("Песня.gp5"), QString(), QStringLiteral("曲.gp"),
                                   QStringLiteral("--exit"), QStringLiteral("7")};
    const ProcessResult run = install.run(arguments);
    EXPECT_EQ(run.exitCode, 7) << run.err.toStdString();
    // Six is the program name plus the five arguments, the empty one included.
    EXPECT_TRUE(run.out.contains("argc=6\n"));
    EXPECT_TRUE(run.out.contains("argv[0]=" + hex(install.program) + "\n")) << run.out.toStdString();
    // The empty second argument must appear as the line "argv[2]=" with nothing after it. The
    // closing newline in the pattern makes a longer value fail.
    for (int i = 0; i < arguments.size(); ++i)
        EXPECT_TRUE(run.out.contains(QStringLiteral("argv[%1]=%2\n").arg(i + 1).arg(hex(arguments[i]))))
            << i << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("argvEndNull=1"));
    EXPECT_TRUE(run.out.contains("assets=" + wideHex(install.root + "/assets") + "\n"))
        << run.out.toStdString();
}

TEST(Launcher, NoArgumentsGivesArgcOneAndExitCodePassesThrough)
{
    Installation install(ZOZA_FAKE_APP);
    const ProcessResult run = install.run({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("argc=1\n"));
    EXPECT_TRUE(run.out.contains("argvEndNull=1"));
}

TEST(Launcher, LoadFailuresGiveTheMessageAndExitOne)
{
    struct Case {
        const char* name;
        // Null means that the file is not installed at all.
        const char* library;
        const char* extra;
    };
    const Case cases[] = {
        {"missing library", nullptr, nullptr},
        {"missing export", ZOZA_FAKE_APP_NOEXPORT, nullptr},
        {"missing dependency", ZOZA_FAKE_APP_NEEDS_DEP, nullptr},
    };
    for (const auto& c : cases) {
        Installation install(c.library, c.extra);
        const ProcessResult run = install.run({});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.err.contains(kFailure)) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(kFailureEnd)) << c.name;
        // Empty output shows that no code of the fake app got as far as printing.
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
    // With its dependency beside it in the assets folder the same library loads.
    Installation complete(ZOZA_FAKE_APP_NEEDS_DEP, ZOZA_FAKE_DEP);
    // 42 differs from the launcher's failure code 1, so it can only be the app's own result.
    EXPECT_EQ(complete.run({}).exitCode, 42);
}

TEST(Launcher, NeverLoadsALibraryFromTheCurrentDirectory)
{
    // The installation has no library of its own, while the working directory gets a copy both
    // directly inside it and in an assets folder. A lookup relative to the working directory would
    // therefore succeed and show up as output.
    Installation install(nullptr);
    QTemporaryDir cwd;
    QFile::copy(QStringLiteral(ZOZA_FAKE_APP), cwd.path() + "/libzoza-app.so");
    QDir().mkpath(cwd.path() + "/assets");
    QFile::copy(QStringLiteral(ZOZA_FAKE_APP), cwd.path() + "/assets/libzoza-app.so");
    const ProcessResult run = install.run({}, cwd.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(kFailure));
}

TEST(LoaderLayer, Utf8ToWideAndParentFolder)
{
    using zoza::platform::utf8ToWide;
    // One character for each UTF-8 length, from one byte to four.
    EXPECT_EQ(utf8ToWide("a\xC3\xA9\xE6\x9B\xB2\xF0\x9F\x8E\xB8"), std::wstring(L"a\u00E9\u66F2\U0001F3B8"));
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // escape. The bad byte becomes one replacement character and decoding goes on with the "a".
    EXPECT_EQ(utf8ToWide("\xFF" "a"), std::wstring(L"\uFFFDa"));
    // A three-byte sequence cut off after two bytes gives one replacement character, not one for
    // each byte.
    EXPECT_EQ(utf8ToWide("\xE6\x9B"), std::wstring(L"\uFFFD"));
    EXPECT_EQ(utf8ToWide("\xC0\xAF"), std::wstring(L"\uFFFD")); // overlong
    EXPECT_EQ(zoza::platform::parentFolder("/a/b/Zoza Zororo"), "/a/b");
    EXPECT_EQ(zoza::platform::parentFolder("C:\\x\\y.exe"), "C:\\x");
    ASSERT_TRUE(zoza::platform::ownExecutablePath().has_value());
}
