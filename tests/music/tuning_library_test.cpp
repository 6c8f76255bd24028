#include "stored_library.h"
#include "tuning_library.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using zoza::Json;
using zoza::TuningPreset;

namespace {

const std::vector<int> standard = {64, 59, 55, 50, 45, 40};
const std::vector<int> dropD = {64, 59, 55, 50, 45, 38};

// A settings file holding `text` under the library key.
QString settingsWith(const QTemporaryDir& dir, const QString& text)
{
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Tunings/Library"), text);
    settings.sync();
    return path;
}

} // namespace

TEST(TuningLibrary, KeepsOnlyWellFormedEntriesInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = QStringLiteral(
        R"([{"name":"First","values":[64,59]},)"
        R"("not an object",)"
        R"({"name":3,"values":[64]},)"
        R"({"name":"No values"},)"
        R"({"name":"Empty","values":[]},)"
        R"({"name":"Seventeen","values":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]},)"
        R"({"name":"Fraction","values":[64.5]},)"
        R"({"name":"Too high","values":[128]},)"
        R"({"name":"Negative","values":[-1]},)"
        R"({"name":"Sixteen","values":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,127],"extra":true}])");
    const Json library = zoza::loadTuningLibrary(settingsWith(dir, text));
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0]["name"], "First");
    EXPECT_EQ(library[1]["name"], "Sixteen");
    EXPECT_EQ(library[1]["extra"], true); // other keys are carried along
}

TEST(TuningLibrary, UnreadableLibrariesAreEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(zoza::loadTuningLibrary(QString()), Json::array());
    EXPECT_EQ(zoza::loadTuningLibrary(settingsWith(dir, QStringLiteral("[{broken"))), Json::array());
    EXPECT_EQ(zoza::loadTuningLibrary(settingsWith(dir, QStringLiteral("{\"name\":\"x\"}"))), Json::array());
    EXPECT_EQ(zoza::loadTuningLibrary(dir.filePath(QStringLiteral("absent.ini"))), Json::array());
}

TEST(TuningLibrary, ALibraryLongerThanFourMegabytesIsUnreadable)
{
    // Well-formed entries: as many as fit in 4 MiB, and as many as make 5 MB.
    // A library is held in several copies while a dialog shows it, and 16 MB
    // of small values took hundreds of megabytes.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString entry = QStringLiteral(R"({"name":"T","values":[40]})");
    const auto library = [&entry](qsizetype bytes) {
        QString text = QStringLiteral("[") + entry;
        while (text.size() + 2 * (entry.size() + 1) <= bytes)
            text += u',' + entry;
        return text + u']';
    };
    const QString fits = library(4 * 1024 * 1024);
    EXPECT_EQ(zoza::loadTuningLibrary(settingsWith(dir, fits)).size(), size_t(fits.count(u'{')));
    const QString path = settingsWith(dir, library(5000000));
    EXPECT_EQ(zoza::loadTuningLibrary(path), Json::array());
    EXPECT_TRUE(zoza::tuningLibraryUnreadable(path));
}

TEST(TuningLibrary, ALibraryNestingWithoutBoundIsUnreadableNotACrash)
{
    // A well-formed entry that carries a member nested 100,000 levels deep.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = QStringLiteral(R"([{"name":"Deep","values":[40],"x":)") + QString(100000, u'[') +
                         QString(100000, u']') + QStringLiteral("}]");
    const QString path = settingsWith(dir, text);
    EXPECT_EQ(zoza::loadTuningLibrary(path), Json::array());
    EXPECT_TRUE(zoza::tuningLibraryUnreadable(path));
}

TEST(TuningLibrary, TheLibraryIsReadOnceAndAgainWhenItChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = settingsWith(dir, QStringLiteral(R"([{"name":"One","values":[40]}])"));
    EXPECT_EQ(zoza::loadTuningLibrary(path).size(), 1u);
    // Asked again while the file is unchanged, the library is not read again.
    const QString key = QStringLiteral("Tunings/Library");
    EXPECT_EQ(zoza::storedLibrary(path, key), zoza::storedLibrary(path, key));
    settingsWith(dir, QStringLiteral(R"([{"name":"One","values":[40]},{"name":"Two","values":[41]}])"));
    EXPECT_EQ(zoza::loadTuningLibrary(path).size(), 2u);
    EXPECT_FALSE(zoza::tuningLibraryUnreadable(path));
    settingsWith(dir, QStringLiteral("[{broken"));
    EXPECT_TRUE(zoza::tuningLibraryUnreadable(path));
}

TEST(TuningLibrary, ARewriteThatKeepsTheSizeAndSetsTheTimeBackIsSeen)
{
    // Both texts have the same length; every rewrite sets the file's old
    // write time back, as a copy that keeps times does, or a second writer
    // within one tick of the clock.
    const QByteArray before = R"([{"name":"One","values":[40]}])";
    const QByteArray after = R"([{"name":"Two","values":[41]}])";
    ASSERT_EQ(before.size(), after.size());
    const auto iniText = [](const QByteArray& library) {
        return "[Tunings]\nLibrary=\"" + QByteArray(library).replace("\"", "\\\"") + "\"\n";
    };
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const std::pair<const char*, bool> cases[] = {{"replaced through a rename", true},
                                                  {"rewritten in place", false}};
    for (const auto& [name, replaced] : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeFile(path, iniText(before));
        const std::filesystem::path file(path.toStdString());
        const auto written = std::filesystem::last_write_time(file);
        const auto library = zoza::loadTuningLibrary(path);
        ASSERT_EQ(library.size(), 1u) << name;
        ASSERT_EQ(library[0]["name"], "One") << name;

        // File times advance in ticks of the system clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (replaced) {
            const QString other = dir.filePath(QStringLiteral("settings.new"));
            writeFile(other, iniText(after));
            std::filesystem::last_write_time(other.toStdString(), written);
            std::filesystem::rename(other.toStdString(), file);
        } else {
            writeFile(path, iniText(after));
            std::filesystem::last_write_time(file, written);
        }
        ASSERT_EQ(std::filesystem::last_write_time(file), written) << name;
        const auto reread = zoza::loadTuningLibrary(path);
        ASSERT_EQ(reread.size(), 1u) << name;
        EXPECT_EQ(reread[0]["name"], "Two") << name;
    }
}

TEST(TuningLibrary, ScoreLabelPrefersStockPresetThenLibrary)
{
    const std::vector<TuningPreset> presets = {
        {standard, QStringLiteral("E Standard"), QStringLiteral("Guitar - Standard"), 24},
        {dropD, QString(), QStringLiteral("Unlabelled Drop D"), 24},
        {dropD, QStringLiteral("Later Drop D"), QStringLiteral("Second Drop D"), 24},
    };
    const Json library = Json::parse(R"([
        {"name":"Mine","values":[64,59,55,50,45,40],"scoreLabel":"Not used"},
        {"name":"My Drop D","values":[64,59,55,50,45,38]},
        {"name":"Labelled","values":[62,57,53,48,43,38],"scoreLabel":""},
        {"name":"Short","values":[64,59,55]}
    ])");

    EXPECT_EQ(zoza::tuningScoreLabel(standard, presets, library), "E Standard");
    // The first stock match has no label: later stock presets are not looked
    // at, the library's name stands in for a missing score label.
    EXPECT_EQ(zoza::tuningScoreLabel(dropD, presets, library), "My Drop D");
    // An entry saved with an empty score label gives an empty text.
    EXPECT_EQ(zoza::tuningScoreLabel({62, 57, 53, 48, 43, 38}, presets, library), "");
    // Pitches must match in number as well.
    EXPECT_EQ(zoza::tuningScoreLabel({64, 59, 55, 50}, presets, library), "");
    EXPECT_EQ(zoza::tuningScoreLabel({64, 59, 55}, {}, library), "Short");
    EXPECT_EQ(zoza::tuningScoreLabel({60}, presets, Json()), "");
}
