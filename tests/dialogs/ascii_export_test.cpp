// The ASCII export dialog: the live preview, "Default", the suffix rule and
// writing the previewed text through a save file.

#include "ascii_export.h"

#include "ascii_tablature.h"
#include "file_dialog_answer.h"
#include "new_score.h"
#include "shell/shell_test_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using zoza::dialogs::AsciiExport;

// Two tracks; the second holds a bar of two quarter notes under a marker.
zoza::Json twoTrackSong()
{
    // The new score brings one track, which the tests reach as track 0, and the copy pushed below
    // becomes track 1.
    zoza::Json song = zoza::newScoreDocument()["song"];
    song["title"] = "Tab";
    // The copy is a separate value, so the edits below leave the first track as the new score made
    // it, and the two tracks export different text.
    zoza::Json second = song["tracks"][0];
    second["name"] = "Second";
    zoza::Json beat = {{"notes", zoza::Json::array({{{"string", 2}, {"value", 5}, {"type", {{"value", 1}}}}})},
                       {"duration", {{"value", 4}, {"isDotted", false}}}};
    // The same beat goes in twice, so the bar holds two quarters of fret 5 on string 2.
    second["measures"][0]["voices"][0]["beats"] = zoza::Json::array({beat, beat});
    song["tracks"].push_back(second);
    song["measureHeaders"][0]["marker"] = {{"title", "Verse"}};
    return song;
}

TEST(AsciiExportDialog, PreviewFollowsTheOptions)
{
    ensureTestApplication("Zoza Zororo");
    const zoza::Json song = twoTrackSong();
    AsciiExport dialog(song, 1, nullptr, QString());
    auto* track = dialog.findChild<QComboBox*>("AsciiTrack");
    auto* columns = dialog.findChild<QSpinBox*>("AsciiColumns");
    auto* rhythm = dialog.findChild<QCheckBox*>("AsciiRhythm");
    // A missing or renamed widget ends the test here, before the pointers are used.
    ASSERT_TRUE(track && columns && rhythm);
    EXPECT_EQ(track->count(), 2);
    EXPECT_EQ(columns->value(), 80);
    // The expected text comes from the exporter itself, so this test checks that the dialog passes
    // on track, width and rhythm, not how the tablature looks.
    EXPECT_EQ(dialog.AsciiPreview->toPlainText(), asciiTablature(song, 1, 80, false));
    rhythm->setChecked(true);
    columns->setValue(40);
    EXPECT_EQ(dialog.AsciiPreview->toPlainText(), asciiTablature(song, 1, 40, true));
    // Only the track changes here; the 40 columns and the rhythm row must carry over.
    track->setCurrentIndex(0);
    EXPECT_EQ(dialog.AsciiPreview->toPlainText(), asciiTablature(song, 0, 40, true));
    // The button has no object name to look up, so it is found by its text.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "Default")
            button->click();
    EXPECT_EQ(columns->value(), 80);
    EXPECT_FALSE(rhythm->isChecked());
    // "Default" resets the width and the rhythm row but keeps the chosen track, here still 0.
    EXPECT_EQ(dialog.AsciiPreview->toPlainText(), asciiTablature(song, 0, 80, false));
}

TEST(AsciiExportDialog, SuffixRule)
{
    // The suffix is matched without regard to case, so "SONG.TXT" stays as it is, while ".text"
    // does not count and gets ".txt" added.
    const std::pair<const char*, const char*> cases[] = {
        {"/t/song", "/t/song.txt"}, {"/t/SONG.TXT", "/t/SONG.TXT"}, {"/t/a.text", "/t/a.text.txt"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(zoza::dialogs::withTextSuffix(QString::fromLatin1(in)), QString::fromLatin1(out));
}

TEST(AsciiExportDialog, ExportWritesThePreviewOrStaysOpenWithTheError)
{
    ensureTestApplication("Zoza Zororo");
    QTemporaryDir dir;
    AsciiExport dialog(twoTrackSong(), 1, nullptr, dir.filePath("start.txt"));
    dialog.findChild<QCheckBox*>("AsciiRhythm")->setChecked(true); // trailing spaces in the text
    QPushButton* exportButton = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    ASSERT_EQ(exportButton->text(), "Export");

    // The answer must be in place before the click that opens the file dialog. Its folder does not
    // exist, so the write fails.
    answerNextFileDialog(dir.filePath("missing/folder/tab"));
    exportButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected); // still open
    bool shown = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        shown = shown || label->text().startsWith("Could not write the tablature: ");
    EXPECT_TRUE(shown);

    // The same dialog tries again after the failure. The answer has no suffix, so the text must
    // land in "tab.txt".
    answerNextFileDialog(dir.filePath("tab"));
    exportButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Opened without the text flag, so the bytes are compared exactly as they were written.
    QFile written(dir.filePath("tab.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(bytes, dialog.AsciiPreview->toPlainText().toUtf8());
    EXPECT_TRUE(bytes.endsWith("|\n\n"));
    // The fours are the quarter durations of the rhythm row, not frets, which are 5; the spaces
    // after them must survive the writing.
    EXPECT_TRUE(bytes.contains("[Verse]\n  4  4   \n"));
}

} // namespace
