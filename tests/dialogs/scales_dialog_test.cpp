// The scales window: its choice, the pitches it plays through the owner's
// callbacks, and the keyboard that shows and plays the scale.

#include "music_libraries.h"
#include "scales_dialog.h"

#include "shell/shell_test_app.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using zoza::dialogs::Scales;

// Looks a scale up by its name, so the tests don't depend on the order of the library. Gives -1
// when the name is absent, which the callers assert against before using the index.
int scaleIndex(const char* name)
{
    const auto& library = zoza::scaleLibrary();
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String(name))
            return int(i);
    return -1;
}

// The dialog is never shown in these tests, so isVisible would be false for every button.
// isVisibleTo asks instead whether the button would appear if the dialog did.
int visibleDegreeButtons(const Scales& dialog)
{
    int visible = 0;
    for (const QToolButton* button : dialog.degreeButtons)
        visible += button->isVisibleTo(&dialog) ? 1 : 0;
    return visible;
}

// Records what the dialog asks its owner to do.
struct Owner {
    // The callbacks capture this, so an Owner has to stay at its address for as long as the dialog
    // may call them.
    explicit Owner(Scales& dialog)
    {
        dialog.playCallback = [this](const QList<int>& pitches) { played.push_back(pitches); };
        dialog.stopCallback = [this] { ++stops; };
        dialog.scaleChangedCallback = [this] { ++changes; };
    }
    std::vector<QList<int>> played;
    int stops = 0;
    int changes = 0;
};

class ScalesDialog : public ::testing::Test
{
protected:
    void SetUp() override { ensureTestApplication("scales_dialog_test"); }
};

} // namespace

TEST_F(ScalesDialog, ShowsAndPlaysTheChosenScale)
{
    Scales dialog(zoza::Json(), nullptr);
    const int major = scaleIndex("Major Scale");
    const int pentatonic = scaleIndex("Pentatonic Minor Scale");
    ASSERT_GE(major, 0);
    ASSERT_GE(pentatonic, 0);
    dialog.selectScale(0, major);
    // The scale runs from the root up to the octave and back, with the top note played once: 8
    // pitches up and 7 down make 15.
    EXPECT_EQ(dialog.selectedPitches(), (QList<int>{60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60}));
    EXPECT_EQ(visibleDegreeButtons(dialog), 7);

    // Root G: degree 11 is pitch 78, an F#.
    dialog.selectScale(7, major);
    // The object name counts degrees from one, so the seventh degree of G is 60 + 7 + 11 = 78.
    QToolButton* seventh = dialog.findChild<QToolButton*>(QStringLiteral("ScaleDegree_7"));
    EXPECT_EQ(seventh->property("MidiNote").toInt(), 78);
    EXPECT_EQ(seventh->text(), QStringLiteral("F#"));
    EXPECT_EQ(seventh->toolTip(), QStringLiteral("Listen: F#"));
    EXPECT_EQ(dialog.keyboard->root, 7);

    // Attached only now, so the earlier selections leave nothing in the record and the click below
    // is the first thing played.
    Owner owner(dialog);
    seventh->click();
    ASSERT_EQ(owner.played.size(), 1u);
    EXPECT_EQ(owner.played[0], QList<int>{78});

    // With "Listen" on, a new choice is heard at once.
    dialog.listenButton->setChecked(true);
    // Switching "Listen" on plays the current scale by itself, all 15 pitches, before any new
    // choice is made.
    ASSERT_EQ(owner.played.size(), 2u);
    EXPECT_EQ(owner.played[1].size(), 15);
    dialog.selectScale(0, pentatonic);
    EXPECT_EQ(visibleDegreeButtons(dialog), 5);
    ASSERT_EQ(owner.played.size(), 3u);
    // Five degrees and the octave give 6 pitches up and 5 down. The button count above is 5, as
    // the octave has no button of its own.
    EXPECT_EQ(owner.played[2], (QList<int>{60, 63, 65, 67, 70, 72, 70, 67, 65, 63, 60}));
    EXPECT_GE(owner.changes, 1);

    // "Clear" takes the scale away and stops the sound.
    dialog.findChild<QPushButton*>(QStringLiteral("ScaleClear"))->click();
    EXPECT_EQ(dialog.scaleIndex, -1);
    EXPECT_EQ(dialog.rootList->currentRow(), -1);
    EXPECT_EQ(visibleDegreeButtons(dialog), 0);
    EXPECT_TRUE(dialog.keyboard->degrees.empty());
    EXPECT_FALSE(dialog.listenButton->isChecked());
    EXPECT_FALSE(dialog.listenButton->isEnabled());
    // Clearing also unchecks "Listen", yet the owner hears a single stop for the whole action.
    EXPECT_EQ(owner.stops, 1);
    // Closing the window asks for a stop again, even though no scale is selected any more.
    dialog.reject();
    EXPECT_EQ(owner.stops, 2);
}

TEST_F(ScalesDialog, ChoicesOutsideTheListAreClampedAndCategoriesSelectNothing)
{
    Scales dialog(zoza::Json(), nullptr);
    const int last = int(zoza::scaleLibrary().size()) - 1;
    // Both arguments are beyond their lists: root 15 becomes row 11, the last of the twelve, and
    // the scale becomes the last in the library.
    dialog.selectScale(15, last + 10);
    EXPECT_EQ(dialog.rootList->currentRow(), 11);
    EXPECT_EQ(dialog.scaleIndex, last);

    QTreeWidgetItem* category = dialog.scaleTree->topLevelItem(0);
    EXPECT_EQ(category->text(0), QStringLiteral("Major & Minor"));
    EXPECT_FALSE(category->flags() & Qt::ItemIsSelectable);
    // A category can't be selected, but it can still become the current item, as keyboard
    // navigation might make it. The dialog must then hold on to the scale it had.
    dialog.scaleTree->setCurrentItem(category);
    EXPECT_EQ(dialog.scaleIndex, last);
    // Every listed scale sits under its own category.
    int listed = 0;
    for (int c = 0; c < dialog.scaleTree->topLevelItemCount(); ++c)
        for (int i = 0; i < dialog.scaleTree->topLevelItem(c)->childCount(); ++i) {
            // Each child item carries its index into the scale library as user data, which ties
            // the tree back to the library whatever the display order.
            const int index = dialog.scaleTree->topLevelItem(c)->child(i)->data(0, Qt::UserRole).toInt();
            EXPECT_EQ(zoza::scaleLibrary()[std::size_t(index)].category, dialog.scaleTree->topLevelItem(c)->text(0));
            ++listed;
        }
    // Keeps the loops above from passing on an empty or nearly empty tree.
    EXPECT_GT(listed, 50);
}

TEST_F(ScalesDialog, KeyboardClicksPlayTheKeyUnderThePointer)
{
    zoza::dialogs::ScaleKeyboard keyboard;
    keyboard.resize(327, 49);
    std::vector<int> clicked;
    keyboard.keyClickedCallback = [&](int pitch) { clicked.push_back(pitch); };
    // Two octaves have 14 white keys, each about 23.4 pixels wide here. The clicks at x = 25
    // therefore fall just right of the edge between C and D.
    const double white = 327.0 / 14;
    // The upper part of the boundary between C and D is C#; below it, D.
    QTest::mouseClick(&keyboard, Qt::LeftButton, {}, QPoint(int(white) + 2, 5));
    QTest::mouseClick(&keyboard, Qt::LeftButton, {}, QPoint(int(white) + 2, 45));
    // Only the left button plays a key, so this click must add nothing to the list.
    QTest::mouseClick(&keyboard, Qt::RightButton, {}, QPoint(int(white), 45));
    // The last white key is B above the second C.
    QTest::mouseClick(&keyboard, Qt::LeftButton, {}, QPoint(325, 45));
    // x = 325 lies in white key 13 counted from zero, the B at 72 + 11 = 83.
    EXPECT_EQ(clicked, (std::vector<int>{61, 62, 83}));
}
