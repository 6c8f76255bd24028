// The notice's two forms, the stored score information defaults and the
// preferences page that edits them.

#include "score_information_defaults.h"
#include "shell_test_app.h"

#include "document_access.h"
#include "new_score.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Follows score information from the notice's text, through an INI file, into a new song's JSON
// and the fields of the editor page. Each test gets a fresh fixture and so its own temporary
// folder, where settingsFile() names the one file that the loader, the editor and the tests' own
// QSettings share. Tests put keys there directly to stand for stored defaults, and read them back
// to see what a save wrote. A QSettings used to prepare the file sits in its own block, because
// its destructor writes out pending changes before the loader or editor reads them.
class ScoreInformationDefaults : public ::testing::Test
{
protected:
    // Widgets cannot be built without an application object, so it has to exist before a test body
    // creates an editor.
    void SetUp() override { ensureTestApplication("Zoza Zororo"); }

    static Json freshSong() { return zoza::newScoreDocument()[doc::document::song]; }
    QString settingsFile() const { return dir.filePath(QStringLiteral("DazeRurodi.ini")); }
    // Gives the key names directly under the group, without its prefix, sorted so that comparisons
    // don't depend on storage order. A file not yet written gives an empty list.
    QStringList storedKeys() const
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("ScoreInformationDefaults"));
        QStringList keys = settings.childKeys();
        keys.sort();
        return keys;
    }

    QTemporaryDir dir;
};

TEST_F(ScoreInformationDefaults, NoticeTextAndLines)
{
    struct Case
    {
        const char* text;
        Json lines;
    };
    // Every newline separates two lines, so "ends\n" has a second, empty line, while empty text
    // means no lines at all, not one empty line.
    const Case cases[] = {
        {"one\n\nthree", Json::array({"one", "", "three"})},
        {"ends\n", Json::array({"ends", ""})},
        {"", Json::array()},
    };
    for (const Case& c : cases) {
        // Starting from another notice shows that the old lines are replaced, even by an empty
        // array.
        Json info = {{doc::song::notice, Json::array({"old"})}};
        setNoticeText(info, QString::fromUtf8(c.text));
        EXPECT_EQ(info[doc::song::notice], c.lines) << c.text;
        EXPECT_EQ(noticeText(info), QString::fromUtf8(c.text));
    }
    // A single string and null are read as text; an unchanged text keeps the stored form.
    Json single = {{doc::song::notice, "as one"}};
    EXPECT_EQ(noticeText(single), "as one");
    setNoticeText(single, QStringLiteral("as one"));
    EXPECT_EQ(single[doc::song::notice], "as one");
    EXPECT_EQ(noticeText(Json{{doc::song::notice, nullptr}}), "");
}

TEST_F(ScoreInformationDefaults, NewSongsTakeTheStoredDefaults)
{
    // Nothing stored: the song stays as the default object has it.
    EXPECT_EQ(loadScoreInformationDefaults(settingsFile(), freshSong()), freshSong());
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ScoreInformationDefaults/artist"), QStringLiteral("The Band"));
        settings.setValue(QStringLiteral("ScoreInformationDefaults/notice"), QStringLiteral("first\n\nthird"));
        // The title has no default of its own.
        settings.setValue(QStringLiteral("ScoreInformationDefaults/title"), QStringLiteral("Never"));
    }
    const Json song = loadScoreInformationDefaults(settingsFile(), freshSong());
    EXPECT_EQ(song[doc::song::artist], "The Band");
    // No album was stored, so the fresh song's empty value remains.
    EXPECT_EQ(song[doc::song::album], "");
    EXPECT_EQ(song[doc::song::title], freshSong()[doc::song::title]);
    // The notice is stored as one string and split at its newlines on loading; the blank line in
    // the middle survives as an empty entry.
    EXPECT_EQ(song[doc::song::notice], Json::array({"first", "", "third"}));
}

TEST_F(ScoreInformationDefaults, TheEditorSavesOnlyWhatChangedAndResetsToTheFreshSong)
{
    {
        // Opening and saving without edits writes nothing.
        DefaultScoreInformationEditor editor(freshSong(), settingsFile());
        EXPECT_TRUE(editor.saveDefaults(settingsFile()));
        EXPECT_TRUE(storedKeys().isEmpty());
        // Editing only the notice still writes every field and the notice.
        editor.noticeEdit->setPlainText(QStringLiteral("Live\nrecording"));
        EXPECT_TRUE(editor.saveDefaults(settingsFile()));
        // Listed alphabetically to match storedKeys(); title is absent because it has no default.
        EXPECT_EQ(storedKeys(), QStringList({"album", "artist", "copyright", "instructions", "music", "notice", "tab",
                                             "words"}));
    }
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ScoreInformationDefaults/tab"), QStringLiteral("Me"));
    }
    // The fields are filled on construction, so this editor must be created after "Me" is stored.
    DefaultScoreInformationEditor editor(freshSong(), settingsFile());
    EXPECT_EQ(editor.fieldEdits.value(QStringLiteral("tab"))->text(), "Me");
    EXPECT_EQ(editor.noticeEdit->toPlainText(), "Live\nrecording");
    editor.resetFields(false);
    // The stored value is still "Me" here: the reset goes back to the song given to the
    // constructor, not to the settings file.
    EXPECT_EQ(editor.fieldEdits.value(QStringLiteral("tab"))->text(), "");
    EXPECT_TRUE(editor.saveDefaults(settingsFile()));
    QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("ScoreInformationDefaults/tab")).toString(), "");
    EXPECT_EQ(settings.value(QStringLiteral("ScoreInformationDefaults/notice")).toString(), "");
    // An empty stored notice gives the new song an empty array.
    EXPECT_EQ(loadScoreInformationDefaults(settingsFile(), freshSong())[doc::song::notice], Json::array());
}

TEST_F(ScoreInformationDefaults, AnUnwritableSettingsFileIsReported)
{
    // A regular file stands where the settings path needs a folder, so creating the file fails
    // even for an administrator, whom permission bits would not stop.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DefaultScoreInformationEditor editor(freshSong(), settingsFile());
    // Without an edit the save would have nothing to write and would report success.
    editor.fieldEdits.value(QStringLiteral("artist"))->setText(QStringLiteral("Someone"));
    EXPECT_FALSE(editor.saveDefaults(dir.filePath(QStringLiteral("file/DazeRurodi.ini"))));
}

} // namespace
