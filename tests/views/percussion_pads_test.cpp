// The drum pads: the default kit and stored assignments, clicks that enter a
// note or, in edit mode, change the pad, and the lit look.

#include "percussion_pads.h"
#include "view_fixtures.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLayout>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

// GoogleTest makes a new fixture for each test, so each starts with an empty folder and no
// settings file. The folder is deleted with the fixture.
class PercussionPadsTest : public ::testing::Test {
  protected:
    void SetUp() override { ensureViewsApplication(); }
    QString settingsPath() const { return folder.path() + QStringLiteral("/pads.ini"); }
    QTemporaryDir folder;
};

TEST_F(PercussionPadsTest, FreshSettingsGiveTheDefaultKit)
{
    PercussionPads row(settingsPath(), nullptr);
    EXPECT_EQ(row.objectName(), QStringLiteral("PercussionPads"));
    const int notes[16] = {41, 43, 45, 47, 48, 50, 51, 53, 36, 38, 42, 46, 49, 57, 52, 55};
    const int strings[16] = {4, 4, 4, 4, 4, 4, 2, 2, 6, 5, 3, 3, 1, 1, 1, 1};
    // Pads are numbered along the upper row first, 0 to 7, then along the lower row, 8 to 15. The
    // index is also part of the settings key, so a new order would move users' stored assignments
    // to other pads.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(row.pads[size_t(i)]->note, notes[i]) << i;
        EXPECT_EQ(row.pads[size_t(i)]->preferredString, strings[i]) << i;
        EXPECT_EQ(row.pads[size_t(i)]->objectName(), QStringLiteral("PercussionPad_%1").arg(i));
    }
    EXPECT_EQ(row.pads[8]->text(), QStringLiteral("Bass Drum 1"));
    EXPECT_EQ(row.pads[8]->toolTip(), QStringLiteral("Bass Drum 1 (MIDI 36)\nPreferred string: 6"));
    // Upper row toms and rides, lower row kick and cymbals.
    row.layout()->activate();
    // Pads 0 and 8 start the two rows, so they share a column. Positions are valid only once the
    // layout has been activated, as the row is never shown.
    EXPECT_LT(row.pads[0]->y(), row.pads[8]->y());
    EXPECT_EQ(row.pads[0]->x(), row.pads[8]->x());
    EXPECT_EQ(row.pads[0]->size(), QSize(76, 52));
    EXPECT_EQ(row.size(), row.sizeHint());
}

TEST_F(PercussionPadsTest, StoredAssignmentsAreReadClamped)
{
    {
        // The scope ends the QSettings object, which writes its changes to the file before the row
        // reads it.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Percussion/Pad3/Note"), 30);
        settings.setValue(QStringLiteral("Percussion/Pad3/String"), 0);
        settings.setValue(QStringLiteral("Percussion/Pad4/Note"), 300);
        settings.setValue(QStringLiteral("Percussion/Pad4/String"), 40);
        settings.setValue(QStringLiteral("Percussion/Pad5/Note"), QStringLiteral("snare"));
    }
    PercussionPads row(settingsPath(), nullptr);
    EXPECT_EQ(row.pads[3]->note, 30);
    EXPECT_EQ(row.pads[3]->preferredString, 1);
    EXPECT_EQ(row.pads[3]->text(), QStringLiteral("MIDI note 30"));
    // Notes are held to at most 127 and strings to 1 to 16: 300 becomes 127, string 0 becomes 1
    // and string 40 becomes 16. A text that is no number reads as 0.
    EXPECT_EQ(row.pads[4]->note, 127);
    EXPECT_EQ(row.pads[4]->preferredString, 16);
    EXPECT_EQ(row.pads[5]->note, 0);
    EXPECT_EQ(row.pads[2]->note, 45); // untouched pads keep the kit
    // 35 and 81 are the ends of the General MIDI percussion range. Notes outside it are named by
    // number.
    EXPECT_EQ(percussionNoteName(35), QStringLiteral("Acoustic Bass Drum"));
    EXPECT_EQ(percussionNoteName(81), QStringLiteral("Open Triangle"));
    EXPECT_EQ(percussionNoteName(82), QStringLiteral("MIDI note 82"));
}

TEST_F(PercussionPadsTest, ClickEntersTheNoteEditModeChangesThePad)
{
    PercussionPads row(settingsPath(), nullptr);
    std::vector<std::pair<int, int>> entered;
    row.padClicked = [&](int note, int string) { entered.push_back({note, string}); };
    row.pads[9]->click();
    EXPECT_EQ(entered, (std::vector<std::pair<int, int>>{{38, 5}}));

    auto* edit = row.findChild<QToolButton*>(QStringLiteral("PercussionEditMode"));
    ASSERT_NE(edit, nullptr);
    edit->click();
    EXPECT_TRUE(row.editMode);
    EXPECT_TRUE(row.pads[9]->editMode);

    QString offered;
    // The click on the pad runs the dialog's own event loop and returns when the dialog closes.
    // The answer must therefore be queued before the click, and the timer fires once the dialog is
    // up.
    QTimer::singleShot(0, [&] {
        auto* dialog = row.findChild<QDialog*>(QStringLiteral("PercussionPadEditor"));
        // A failed ASSERT returns from this lambda only, not from the test.
        ASSERT_NE(dialog, nullptr);
        auto* sound = dialog->findChild<QComboBox*>(QStringLiteral("PercussionPadSound"));
        auto* string = dialog->findChild<QSpinBox*>(QStringLiteral("PercussionPadString"));
        // The list has an entry for each note from 0, including those without a drum name, so row
        // 30 is note 30.
        offered = sound->itemText(30);
        sound->setCurrentIndex(sound->findData(30));
        string->setValue(2);
        dialog->accept();
    });
    row.pads[9]->click();
    // In edit mode the click opens the editor and enters no note, so the count stays at the one
    // from before.
    EXPECT_EQ(entered.size(), 1u);
    EXPECT_EQ(offered, QStringLiteral("30 - MIDI note 30"));
    EXPECT_EQ(row.pads[9]->note, 30);
    EXPECT_EQ(row.pads[9]->preferredString, 2);
    EXPECT_EQ(row.pads[9]->toolTip(), QStringLiteral("MIDI note 30 (MIDI 30)\nPreferred string: 2"));
    {
        // Read through a new QSettings object, to show that accepting the dialog stored the pad
        // and didn't just change it on screen.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("Percussion/Pad9/Note")).toInt(), 30);
        EXPECT_EQ(settings.value(QStringLiteral("Percussion/Pad9/String")).toInt(), 2);
    }

    // Cancel changes nothing.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = row.findChild<QDialog*>(QStringLiteral("PercussionPadEditor")))
            dialog->reject();
    });
    // Pad 0 still has its default note 41, so a dialog that is rejected must leave it there.
    row.pads[0]->click();
    EXPECT_EQ(row.pads[0]->note, 41);

    // The second click on the button leaves edit mode. The pad then enters its new note and
    // string, 30 and 2.
    edit->click();
    row.pads[9]->click();
    EXPECT_EQ(entered.back(), (std::pair<int, int>{30, 2}));
}

TEST_F(PercussionPadsTest, LitPadsTakeTheSelectionColoursOrRedInTheDark)
{
    PercussionPad pad;
    pad.setFixedSize(76, 52);
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::Button, QColor(230, 230, 230));
    light.setColor(QPalette::Highlight, QColor(0, 90, 200));
    pad.setPalette(light);
    // Each call paints the pad anew, so a change of state or palette shows in the next sample. The
    // point is the middle of the 76 px width, in the upper part of the pad.
    auto faceCentre = [&] { return pad.grab().toImage().pixelColor(38, 14); };
    const QColor plain = faceCentre();
    EXPECT_LT(std::abs(plain.red() - plain.blue()), 20);
    pad.lit = true;
    const QColor lit = faceCentre();
    // The highlight colour (0, 90, 200) has far more blue than red, which the plain grey face
    // can't reach.
    EXPECT_GT(lit.blue(), lit.red() + 80);

    QPalette dark = light;
    // Only the window colour changes and the pad stays lit, so a dark window alone must turn the
    // lit face from the highlight colour to red.
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    pad.setPalette(dark);
    const QColor red = faceCentre();
    EXPECT_GT(red.red(), red.blue() + 80);
}

} // namespace
