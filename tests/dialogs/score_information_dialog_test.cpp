// The score information dialog: what it shows of a song and the complete song
// it hands back on OK.

#include "score_information_dialog.h"

#include "document_access.h"
#include "new_score.h"
#include "page_setup_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdlib>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

class ScoreInformationDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt allows one application object per process, so an existing one is reused. The final 0
        // for setenv keeps a platform already chosen in the environment.
        if (!QApplication::instance()) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // QApplication holds on to argc and argv by reference for its whole life, so they must
            // be static rather than locals of this function.
            static int argc = 1;
            static char name[] = "dialog_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    // A song of three tracks; the second has no number.
    static Json threeTrackSong()
    {
        Json song = zoza::newScoreDocument()[doc::document::song];
        const Json track = song[doc::song::tracks][0];
        song[doc::song::tracks] = Json::array();
        for (int i = 0; i < 3; ++i) {
            Json t = track;
            t[doc::track::number] = i + 1;
            t[doc::track::name] = "Guitar " + std::to_string(i + 1);
            song[doc::song::tracks].push_back(t);
        }
        // Without a number the track has to be listed by its position, which is why the lyrics
        // choices still show it as 2.
        song[doc::song::tracks][1].erase(doc::track::number);
        return song;
    }

    // Clicks the real button instead of calling accept, so the wiring between the button box and
    // the dialog is tested too.
    static void pressOk(ScoreInformationDialog& dialog)
    {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    // The dialog's own result code (its `result` member is the song).
    static int dialogResult(const QDialog& dialog) { return dialog.result(); }

    // The fixture is built anew for each test, so every test gets its own empty folder and no
    // settings pass from one to another.
    QTemporaryDir dir;
    QString settingsFile() const { return dir.filePath(QStringLiteral("DazeRurodi.ini")); }
    Json defaultSong = zoza::newScoreDocument()[doc::document::song];
};

TEST_F(ScoreInformationDialogTest, LyricsTrackChoices)
{
    Json song = threeTrackSong();
    // No track has number 7. The dialog must offer the stored value as an extra entry, or pressing
    // OK would silently change the song.
    song[doc::song::lyrics][doc::lyrics::trackChoice] = 7;
    ScoreInformationDialog dialog(song, defaultSong, settingsFile());
    QStringList items;
    // Joins the label with the stored value, so a single comparison covers both the texts and the
    // numbers that are written back.
    for (int i = 0; i < dialog.lyricsTrackBox->count(); ++i)
        items << dialog.lyricsTrackBox->itemText(i) + "=" + dialog.lyricsTrackBox->itemData(i).toString();
    EXPECT_EQ(items, QStringList({"None=0", "1 — Guitar 1=1", "2 — Guitar 2=2", "3 — Guitar 3=3",
                                  "Track 7 (unavailable)=7"}));
    // "None" and the three tracks take indexes 0 to 3, so the extra entry is at 4.
    EXPECT_EQ(dialog.lyricsTrackBox->currentIndex(), 4);
    pressOk(dialog);
    ASSERT_EQ(dialogResult(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.result[doc::song::lyrics][doc::lyrics::trackChoice], 7);
}

TEST_F(ScoreInformationDialogTest, OkWritesEveryFieldAndKeepsUntouchedLyricLineEnds)
{
    Json song = threeTrackSong();
    song.erase(doc::song::tab); // a field missing from the song is added
    song[doc::song::notice] = Json::array({"first", "second"});
    song[doc::song::lyrics][doc::lyrics::lines][0][doc::lyricLine::lyrics] = "la la\r\nlo lo";
    song[doc::song::lyrics][doc::lyrics::lines][1][doc::lyricLine::lyrics] = "one\r\ntwo";
    song[doc::song::lyrics][doc::lyrics::lines][2][doc::lyricLine::startingMeasure] = 9;
    ScoreInformationDialog dialog(song, defaultSong, settingsFile());
    EXPECT_EQ(dialog.infoEdits.value(QStringLiteral("title"))->text(), "Untitled");
    EXPECT_EQ(dialog.noticeEdit->toPlainText(), "first\nsecond");
    EXPECT_EQ(dialog.lyricsStartBoxes[2]->value(), 9);

    dialog.lyricsLineEdits[1]->setPlainText(QStringLiteral("one\ntwo\nthree"));
    dialog.lyricsStartBoxes[4]->setValue(12);
    dialog.noticeEdit->clear();
    dialog.infoEdits.value(QStringLiteral("artist"))->setText(QStringLiteral("The Band"));
    pressOk(dialog);
    ASSERT_EQ(dialogResult(dialog), QDialog::Accepted);

    // Starts from the input song and applies just the intended changes, so the full comparison
    // also catches a field that was dropped or altered by accident.
    Json expected = song;
    expected[doc::song::tab] = "";
    expected[doc::song::artist] = "The Band";
    // An emptied notice is an empty array, not an array holding one empty string.
    expected[doc::song::notice] = Json::array();
    expected[doc::song::lyrics][doc::lyrics::lines][1][doc::lyricLine::lyrics] = "one\ntwo\nthree";
    expected[doc::song::lyrics][doc::lyrics::lines][4][doc::lyricLine::startingMeasure] = 12;
    // The page setup comes back from the editor, which writes the copyright
    // template in its two-line form.
    expected[doc::song::pageSetup] = dialog.pageSetupEditor->pageSetup();
    EXPECT_EQ(dialog.result, expected);
    EXPECT_EQ(dialog.result[doc::song::lyrics][doc::lyrics::lines][0][doc::lyricLine::lyrics], "la la\r\nlo lo");
}

TEST_F(ScoreInformationDialogTest, MarginsWithoutRoomKeepTheDialogOpenOnThePageSetup)
{
    const Json song = threeTrackSong();
    ScoreInformationDialog dialog(song, defaultSong, settingsFile());
    dialog.infoEdits.value(QStringLiteral("title"))->setText(QStringLiteral("Changed"));
    // A top margin this large leaves no room on the page. Typing it has no visible effect on the
    // tabs; the check runs on OK.
    dialog.findChild<QSpinBox*>(QStringLiteral("Margin_top"))->setValue(290);
    EXPECT_EQ(dialog.tabs->currentIndex(), 0);
    pressOk(dialog);
    EXPECT_NE(dialogResult(dialog), QDialog::Accepted);
    // The refused OK switches from the first tab to the one holding the offending margins.
    EXPECT_EQ(dialog.tabs->currentWidget(), dialog.pageSetupTab);
    // The refusal comes before anything is written: the new title is in its edit but not yet in
    // the result.
    EXPECT_EQ(dialog.result, song);

    // The same dialog is used again, which shows that the title typed before the refusal is still
    // there to be saved.
    dialog.findChild<QSpinBox*>(QStringLiteral("Margin_top"))->setValue(20);
    pressOk(dialog);
    ASSERT_EQ(dialogResult(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.result[doc::song::title], "Changed");
    EXPECT_EQ(dialog.result[doc::song::pageSetup][doc::pageSetup::pageMargin][doc::padding::top], 20);
}

// Fields and a track's name of a megabyte are shown no further than a page
// would show them; a field the user leaves alone comes back whole, one they
// change as typed.
TEST_F(ScoreInformationDialogTest, OkKeepsAFieldLongerThanItsEditWhole)
{
    Json song = threeTrackSong();
    // 1 << 20 is 1,048,576 characters, far beyond the 1,000 that the checks below allow on screen.
    const std::string artist(1 << 20, 'r');
    song[doc::song::artist] = artist;
    song[doc::song::album] = std::string(1 << 20, 'b');
    song[doc::song::tracks][0][doc::track::name] = std::string(1 << 20, 'n');
    ScoreInformationDialog dialog(song, defaultSong, settingsFile());
    // Item 0 is "None", so item 1 is the first track, the one with the long name.
    EXPECT_LT(dialog.lyricsTrackBox->itemText(1).size(), 1000);
    EXPECT_LT(dialog.infoEdits.value(QStringLiteral("artist"))->text().size(), 1000);
    // An edited field takes exactly the typed text; nothing of the long original may be appended
    // to it.
    dialog.infoEdits.value(QStringLiteral("album"))->setText(QStringLiteral("Live"));
    pressOk(dialog);
    ASSERT_EQ(dialogResult(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.result[doc::song::artist].get<std::string>(), artist);
    EXPECT_EQ(dialog.result[doc::song::album], "Live");
}

} // namespace
