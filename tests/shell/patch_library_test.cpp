/*
 * Checks how a patch file of 128 program names is parsed, and how a library gathers such files
 * from an assets folder and from a user folder beside the settings file. The parser tests pass
 * bytes straight to readPatchFile(). The library tests write real files below a temporary folder
 * and then construct a PatchLibrary, which scans the folders at construction, so files it should
 * find must be on disk first. Imports then change the user folder, and a second library built from
 * the same paths shows what was kept.
 */
#include "patch_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace {

// Numbers run from 0, so names(2, "A") gives "A0\nA1\n". Generated name n therefore sits on line n
// + 1.
QByteArray names(int count, const QByteArray& prefix = "Program name ", const QByteArray& end = "\n")
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += prefix + QByteArray::number(i) + end;
    return out;
}

// An empty result means that nothing was thrown, so comparing with a message also fails when bad
// input is accepted.
std::string errorOf(const QByteArray& bytes)
{
    try {
        readPatchFile(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// The file is closed, and its buffer flushed, when QFile goes out of scope, so the bytes can be
// read as soon as this returns.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const std::string wrongCount = "A GP5 patch file must contain exactly 128 lines, one name per MIDI program.";

TEST(PatchFile, LineCountAndLineEnds)
{
    EXPECT_EQ(readPatchFile(names(128)).size(), 128);
    EXPECT_EQ(readPatchFile(names(128).chopped(1)).last(), "Program name 127"); // no final line end
    EXPECT_EQ(errorOf(names(128) + "\n"), wrongCount);                          // 129 pieces
    EXPECT_EQ(errorOf(names(129)), wrongCount);
    EXPECT_EQ(errorOf(QByteArray()), wrongCount);

    // 127 names and then an empty 128th line: the empty line counts, and its name is made from its
    // line number counted from 1.
    const QStringList shortList = readPatchFile(names(127) + "\n");
    EXPECT_EQ(shortList.last(), "Program 128");

    // 40 + 40 + 48 makes 128 only if "\r\n" is one line end and a lone "\r" is one too. Taking
    // "\r\n" as two would give 168 lines.
    QByteArray mixed = names(40, "A", "\r\n") + names(40, "B", "\r") + names(48, "C", "\n");
    const QStringList programs = readPatchFile(mixed);
    EXPECT_EQ(programs[0], "A0");
    EXPECT_EQ(programs[40], "B0");
    EXPECT_EQ(programs[127], "C47");

    // These bytes hold no line end, so the size must be checked before the lines are counted, or
    // the line count error would come instead.
    EXPECT_EQ(errorOf(QByteArray(maxPatchFileBytes + 1, 'x')), "Patch file is too large.");
}

TEST(PatchFile, NamesAreTrimmedBlankLinesNumberedAndEncodingsDetected)
{
    QByteArray bytes = "\xEF\xBB\xBF  Piano  \n" + names(127);
    bytes.replace("Program name 8\n", "   \n"); // line 10
    QStringList programs = readPatchFile(bytes);
    EXPECT_EQ(programs[0], "Piano");
    EXPECT_EQ(programs[9], "Program 10");

    // A lone E9 before a line end is a broken UTF-8 sequence, so the bytes are read as Latin-1,
    // where E9 is é. The valid pair C3 A9 below must give the same letter, not two Latin-1 ones.
    QByteArray latin1 = "Caf\xE9\n" + names(127); // not valid UTF-8
    EXPECT_EQ(readPatchFile(latin1)[0], QString::fromUtf8("Café"));
    QByteArray utf8 = "Caf\xC3\xA9\n" + names(127);
    EXPECT_EQ(readPatchFile(utf8)[0], QString::fromUtf8("Café"));
}

// A new fixture object is made for each test, so the folder starts with the built-in patch alone.
// The settings folder is not made here; tests that need user files create it.
class PatchLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        assets = root.path() + "/assets/";
        settingsFile = root.path() + "/settings/DazeRurodi.ini";
        QDir().mkpath(assets + "gpp");
        ASSERT_TRUE(writeFile(assets + "gpp/General MIDI.gpp", names(128, "GM ")));
    }

    QTemporaryDir root;
    QString assets;
    QString settingsFile;
};

TEST_F(PatchLibraryTest, BuiltInPatchComesFirstAndUserFilesAreAdded)
{
    const QString user = root.path() + "/settings/gpp";
    QDir().mkpath(user);
    ASSERT_TRUE(writeFile(user + "/bass.gpp", names(128, "Bass ")));
    // A wrong line count makes the scan skip the file without failing construction, and notes.txt
    // is passed over for its extension although its content is valid. That leaves three patches.
    ASSERT_TRUE(writeFile(user + "/Broken.gpp", names(3)));
    ASSERT_TRUE(writeFile(user + "/notes.txt", names(128)));
    ASSERT_TRUE(writeFile(assets + "gpp/Alpha.gpp", names(128, "Alpha ")));

    const PatchLibrary library(assets, settingsFile);
    EXPECT_EQ(library.userFolder(), user);
    ASSERT_EQ(library.patches().size(), 3);
    // The built-in patch leads although "Alpha" sorts before it.
    EXPECT_EQ(library.patches()[0].name, "General MIDI");
    EXPECT_EQ(library.patches()[1].name, "Alpha");
    EXPECT_EQ(library.patches()[2].name, "bass");
    EXPECT_EQ(library.find("bass")[5], "Bass 5");
    // An unknown name falls back to the built-in names.
    EXPECT_EQ(library.find("Unknown")[5], "GM 5");
    EXPECT_EQ(library.find("general midi")[5], "GM 5");
}

TEST_F(PatchLibraryTest, AUserGeneralMidiFileReplacesTheBuiltInNames)
{
    QDir().mkpath(root.path() + "/settings/gpp");
    ASSERT_TRUE(writeFile(root.path() + "/settings/gpp/General MIDI.gpp", names(128, "Mine ")));
    const PatchLibrary library(assets, settingsFile);
    ASSERT_EQ(library.patches().size(), 1);
    EXPECT_EQ(library.find("General MIDI")[0], "Mine 0");
}

TEST_F(PatchLibraryTest, MissingBuiltInPatchFailsConstruction)
{
    QFile::remove(assets + "gpp/General MIDI.gpp");
    try {
        PatchLibrary library(assets, settingsFile);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "General MIDI patch file is missing.");
    }
}

TEST_F(PatchLibraryTest, ImportReusesIdenticalPatchesAndNumbersDifferentOnes)
{
    PatchLibrary library(assets, settingsFile);
    const QString source = root.path() + "/Bass.gpp";
    ASSERT_TRUE(writeFile(source, names(128, "Bass ")));

    EXPECT_EQ(library.importPatchFile(source), "Bass");
    // Importing the same content again returns the existing name and writes no second file.
    EXPECT_EQ(library.importPatchFile(source), "Bass");
    EXPECT_EQ(QDir(library.userFolder()).entryList(QDir::Files), QStringList{"Bass.gpp"});

    // The file name is the same but the content differs, so the patch gets a number and the first
    // one stays.
    ASSERT_TRUE(writeFile(source, names(128, "Other bass ")));
    EXPECT_EQ(library.importPatchFile(source), "Bass (2)");
    EXPECT_TRUE(QFile::exists(library.userFolder() + "/Bass (2).gpp"));
    EXPECT_EQ(library.find("Bass (2)")[1], "Other bass 1");

    // Nothing stands before the extension, so the name becomes "Custom". With the built-in patch,
    // "Bass" and "Bass (2)" this makes the four patches counted below.
    const QString unnamed = root.path() + "/.gpp";
    ASSERT_TRUE(writeFile(unnamed, names(128)));
    EXPECT_EQ(library.importPatchFile(unnamed), "Custom");

    // A new library finds the imported files again.
    EXPECT_EQ(PatchLibrary(assets, settingsFile).patches().size(), 4);
}

TEST_F(PatchLibraryTest, ImportFailuresLeaveTheLibraryAsItWas)
{
    PatchLibrary library(assets, settingsFile);
    // Returns the message, or an empty text if the import succeeds. The library is captured by
    // reference, so the count at the end covers these attempts.
    auto failure = [&](const QString& path) {
        try {
            library.importPatchFile(path);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(failure(root.path() + "/absent.gpp"), "Could not read the patch file.");
    ASSERT_TRUE(writeFile(root.path() + "/short.gpp", names(12)));
    EXPECT_EQ(failure(root.path() + "/short.gpp"), wrongCount);

    // The user folder cannot be made where a file stands.
    ASSERT_TRUE(writeFile(root.path() + "/settings", "not a folder"));
    // Construction succeeds without a user folder; only the import tries to make it.
    PatchLibrary blocked(assets, settingsFile);
    ASSERT_TRUE(writeFile(root.path() + "/Lead.gpp", names(128)));
    try {
        blocked.importPatchFile(root.path() + "/Lead.gpp");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The right side is a std::string, so texts are compared, not pointers.
        EXPECT_EQ(e.what(), "Could not create the patch folder: Folder " + root.path().toStdString() +
                                "/settings could not be made");
    }
    EXPECT_EQ(blocked.patches().size(), 1);
    EXPECT_EQ(library.patches().size(), 1);
}

TEST_F(PatchLibraryTest, ImportChecksSizeAndFileTypeBeforeReading)
{
    PatchLibrary library(assets, settingsFile);
    auto failure = [&](const QString& path) {
        try {
            library.importPatchFile(path);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // A valid file is taken.
    ASSERT_TRUE(writeFile(root.path() + "/Keys.gpp", names(128, "Keys ")));
    // This import also creates the user folder, which the rename and the second pipe below need.
    EXPECT_EQ(library.importPatchFile(root.path() + "/Keys.gpp"), "Keys");

    // A sparse file of 8 GiB would exhaust memory if it were read whole.
    QFile huge(root.path() + "/Huge.gpp");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Growing the file writes no data. The shift is done in 64 bits because 8 << 30 does not fit
    // an int.
    ASSERT_TRUE(huge.resize(qint64(8) << 30));
    huge.close();
    EXPECT_EQ(failure(huge.fileName()), "Patch file is too large.");

    // A pipe without a writer would block the program for ever; a device
    // never ends.
    const QString pipe = root.path() + "/Pipe.gpp";
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(failure(pipe), "Could not read the patch file.");
    EXPECT_EQ(failure("/dev/zero"), "Could not read the patch file.");
    EXPECT_EQ(failure(root.path()), "Could not read the patch file.");

    // None of them was added, and a pipe or huge file in the user folder is
    // skipped when the folder is scanned.
    EXPECT_EQ(library.patches().size(), 2);
    ASSERT_TRUE(QFile::rename(huge.fileName(), library.userFolder() + "/Huge.gpp"));
    ASSERT_EQ(mkfifo(QFile::encodeName(library.userFolder() + "/Pipe.gpp").constData(), 0600), 0);
    const PatchLibrary rescanned(assets, settingsFile);
    ASSERT_EQ(rescanned.patches().size(), 2);
    EXPECT_EQ(rescanned.patches()[1].name, "Keys");
}

} // namespace
