/*
 * Checks where the settings file and the assets folder are found, how identifiers from older
 * settings are renamed, and what happens to a settings file that cannot be read. The location
 * tests set the application name first, because the toolkit builds its data path from it. The
 * migration tests follow one path: fill the settings with old keys or layouts, call
 * migrateSettings, then read both the old and the new names back. The last two tests work on real
 * files in temporary folders, where a refused file has to reappear under a longer name.
 */
#include "ini_settings.h"
#include "settings_paths.h"
#include "shell_test_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <utility>

#include <sys/stat.h>

namespace {

// A string as the toolkit's data stream stores it inside a saved layout.
QByteArray streamed(const QString& name)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream writes the length in bytes as four big-endian bytes, then the text as UTF-16.
    // "TBToolbar_Play" has 14 characters, so it becomes a length of 28 followed by 28 bytes.
    out << name;
    return bytes;
}

class Migration : public ::testing::Test {
  protected:
    zoza::IniSettings settings;
};

TEST(SettingsLocations, SettingsFileLivesInTheApplicationDataFolder)
{
    ensureTestApplication("zoza-shell-settings-test-location");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A folder left by an earlier run would satisfy the last check by itself. With it gone, the
    // check shows that asking for the path also creates the folder.
    QDir(folder).removeRecursively();
    EXPECT_EQ(settingsFilePath(), folder + "/DazeRurodi.ini");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(SettingsLocations, AssetsFolderEndsWithASlash)
{
    ensureTestApplication("zoza-shell-settings-test");
    EXPECT_EQ(assetsPath(), QCoreApplication::applicationDirPath() + "/assets/");
    setAssetsFolder("/opt/Zoza/assets");
    EXPECT_EQ(assetsPath(), "/opt/Zoza/assets/");
    setAssetsFolder("/opt/Zoza/assets/");
    EXPECT_EQ(assetsPath(), "/opt/Zoza/assets/");
    // An empty folder brings back the default beside the program, which also leaves the shared
    // setting as this test found it.
    setAssetsFolder(QString());
    EXPECT_EQ(assetsPath(), QCoreApplication::applicationDirPath() + "/assets/");
}

TEST(SettingsLocations, RenameTableIsSortedAndUnambiguous)
{
    QSet<QString> oldIds;
    QSet<QString> newIds;
    int toolbars = 0;
    for (size_t i = 0; i < settingsRenameTable.size(); ++i) {
        const SettingsRename& pair = settingsRenameTable[i];
        if (i > 0) {
            // The order is by bytes and strict, so two equal neighbours fail as well as two
            // swapped ones.
            EXPECT_LT(std::strcmp(settingsRenameTable[i - 1].oldId, pair.oldId), 0) << pair.oldId;
        }
        oldIds.insert(pair.oldId);
        newIds.insert(pair.newId);
        if (QByteArray(pair.oldId).startsWith("TBToolbar_")) {
            ++toolbars;
            EXPECT_TRUE(QByteArray(pair.newId).startsWith("Toolbar_")) << pair.newId;
        }
    }
    // Duplicates collapse in a set. Strict order already makes the old names distinct, so 231 is
    // the table's length, and an equal count of new names means that no two old names merge into
    // one.
    EXPECT_EQ(oldIds.size(), 231);
    EXPECT_EQ(newIds.size(), 231);
    // intersect changes the set it is called on, hence the copy. An empty result means a new name
    // is never an old one too, so no rename can lead into a second.
    EXPECT_TRUE(QSet<QString>(oldIds).intersect(newIds).isEmpty());
    EXPECT_EQ(toolbars, 14);
}

TEST_F(Migration, OldShortcutKeysMoveUnlessTheNewKeyExists)
{
    settings.setValue("Shortcuts/Fichier_Ouvrir", "Ctrl+O");
    // Here the old and the new key are both present: the new key keeps Ctrl+Z, and the old one is
    // removed together with its Alt+Backspace.
    settings.setValue("Shortcuts/Edition_Annuler", "Alt+Backspace");
    settings.setValue("Shortcuts/Edit_Undo", "Ctrl+Z");
    settings.setValue("Shortcuts/Something_Else", "F9");
    migrateSettings(settings);

    EXPECT_EQ(settings.value("Shortcuts/File_Open").toString(), "Ctrl+O");
    EXPECT_FALSE(settings.contains("Shortcuts/Fichier_Ouvrir"));
    EXPECT_EQ(settings.value("Shortcuts/Edit_Undo").toString(), "Ctrl+Z");
    EXPECT_FALSE(settings.contains("Shortcuts/Edition_Annuler"));
    EXPECT_EQ(settings.value("Shortcuts/Something_Else").toString(), "F9");
    EXPECT_TRUE(settings.value("Interface/EnglishIdentifiers").toBool());
}

TEST_F(Migration, SavedToolbarLayoutsNameTheNewToolbars)
{
    // The explicit length is needed because the bytes start with zeros, where a plain C string
    // would end.
    const QByteArray head("\x00\x00\x00\xff", 4);
    // TBToolbar_PlayList begins with the whole of TBToolbar_Play but must stay as it is. The
    // length in front tells them apart, 36 bytes against 28. A renamed entry needs a new length
    // too: Toolbar_Play takes 24.
    const QByteArray upper = head + streamed("TBToolbar_Play") + streamed("TBToolbar_PlayList") +
                             streamed("TBToolbar_Note") + QByteArray("\x01\x02", 2);
    const QByteArray unified = head + streamed("Toolbar_View");
    settings.setValue("Toolbars/UpperLayout", upper);
    settings.setValue("Toolbars/UnifiedLayout", unified);
    migrateSettings(settings);

    const QByteArray expected = head + streamed("Toolbar_Play") + streamed("TBToolbar_PlayList") +
                                streamed("Toolbar_Note") + QByteArray("\x01\x02", 2);
    EXPECT_EQ(settings.value("Toolbars/UpperLayout").toByteArray(), expected);
    EXPECT_EQ(settings.value("Toolbars/UnifiedLayout").toByteArray(), unified);
    EXPECT_FALSE(settings.contains("Toolbars/Other"));
}

TEST_F(Migration, AMigratedFileIsNotTouchedAgain)
{
    // The flag that a migration leaves behind is set beforehand, so the old key must survive and
    // no new one may appear.
    settings.setValue("Interface/EnglishIdentifiers", true);
    settings.setValue("Shortcuts/Fichier_Ouvrir", "Ctrl+O");
    migrateSettings(settings);
    EXPECT_EQ(settings.value("Shortcuts/Fichier_Ouvrir").toString(), "Ctrl+O");
    EXPECT_FALSE(settings.contains("Shortcuts/File_Open"));
}

} // namespace

TEST(SettingsFile, AFileTooLargeToReadIsSetAsideWithAMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("DazeRurodi.ini"));
    EXPECT_EQ(setAsideOversizedSettings(path), QString()); // absent

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(16 * 1024 * 1024)); // the largest read
    file.close();
    EXPECT_EQ(setAsideOversizedSettings(path), QString());
    EXPECT_TRUE(QFileInfo::exists(path));

    // One byte past the limit, 16777217 in all, is enough to have the file refused.
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write("x"), 1);
    file.close();
    const QString message = setAsideOversizedSettings(path);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("The settings file is larger than 16 MB and was not read.")))
        << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    // The full size under the new name shows that the file was moved whole, not cut or emptied.
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".too-large")).size(), 16 * 1024 * 1024 + 1);
}

// A pipe, a device or a folder under the settings file's name is set aside
// unread (a pipe would hold the start, a device feed it without end) and the
// program starts with default settings.
TEST(SettingsFile, ANameThatIsNoRegularFileIsSetAsideUnread)
{
    // Each maker returns whether it succeeded, so a system that refuses one fails at the assertion
    // and not in a later check.
    const std::pair<const char*, std::function<bool(const QString&)>> kinds[] = {
        {"pipe",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"folder", [](const QString& path) { return QDir().mkdir(path); }},
        {"link to a device", [](const QString& path) { return QFile::link("/dev/zero", path); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("DazeRurodi.ini"));
        ASSERT_TRUE(make(path));
        const QString message = setAsideOversizedSettings(path);
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("The settings file is not a regular file (a pipe, a device or a folder)")))
            << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        // exists() follows a link to its target, so the link itself is accepted as well.
        EXPECT_TRUE(QFileInfo(path + QStringLiteral(".not-a-file")).exists() ||
                    QFileInfo(path + QStringLiteral(".not-a-file")).isSymLink());
    }
}
