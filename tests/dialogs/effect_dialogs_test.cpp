// The effect dialogs: each opened on a stored value or on none, driven as a
// user would, and the value it hands back.

#include "bend_curve_editor.h"
#include "bend_dialog.h"
#include "brush_dialog.h"
#include "grace_note_dialog.h"
#include "harmonic_dialog.h"
#include "text_effect_dialog.h"
#include "trill_dialog.h"
#include "triplet_feel_dialog.h"

#include "shell/shell_test_app.h"

#include "zoza_json.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using zoza::Json;

// Widgets need a running application object, so it is set up once for the suite, before the first
// test builds a dialog.
class EffectDialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication("effect_dialogs_test"); }
};

// Uses EXPECT_NE because a fatal ASSERT cannot be used in a function that returns a value. A
// missing child is reported by name and the caller still receives null.
template <typename T = QWidget>
T* child(QWidget& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Mouse clicks reach only shown widgets.
void shown(QWidget* widget)
{
    // Works from any child: the whole top-level window is shown, and only if it is not visible
    // yet. Waiting for exposure keeps the simulated input from arriving before the window is
    // ready.
    QWidget* top = widget->window();
    if (!top->isVisible()) {
        top->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(top));
    }
}

// Goes through the real button, so the dialog's own accept path runs and fills in its result
// before a test reads it.
void pressOk(QWidget& dialog)
{
    shown(&dialog);
    QPushButton* ok = child<QDialogButtonBox>(dialog, "EffectButtons")->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

// A radio button or check box takes clicks on its indicator and text only,
// so those are clicked near their left edge.
void clickButton(QAbstractButton* button)
{
    shown(button);
    const bool indicator = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      indicator ? QPoint(8, button->height() / 2) : button->rect().center());
}

void click(QWidget& dialog, const char* name)
{
    clickButton(child<QAbstractButton>(dialog, name));
}

const Json downStroke = {{"$type", "BeatStroke"},
                         {"direction", {{"$enum", "BeatStrokeDirection"}, {"value", 2}}},
                         {"value", 96}};
// Dotted and without a tuplet, unlike what makeDuration() builds, so a test can tell a duration
// that was kept from one that was made anew.
const Json storedTrill = {{"$type", "TrillEffect"},
                          {"fret", 7},
                          {"duration", {{"$type", "Duration"}, {"value", 32}, {"isDotted", true}}}};
// Velocity 100 and duration 8 are not what the controls write back (95 and 32 after an edit), and
// "extra" is a member the dialog does not know. Any needless rewrite therefore shows up as a
// difference.
const Json storedGrace = {{"$type", "GraceEffect"}, {"fret", 3},      {"velocity", 100},
                          {"duration", 8},          {"isDead", false}, {"isOnBeat", true},
                          {"transition", {{"$enum", "GraceEffectTransition"}, {"value", 1}}}, {"extra", 1}};
const Json storedHarmonic = {{"$type", "TappedHarmonic"}, {"type", 3}, {"fret", 17}, {"extra", true}};
// An amount of 75 goes with a peak of 3, since 25 in the amount equals 1 in a point's value. The
// vibrato on the middle point and the "extra" member reveal whether the shape or the whole object
// was rebuilt.
const Json storedBend = {{"$type", "BendEffect"},
                         {"type", {{"$enum", "BendType"}, {"value", 2}}},
                         {"value", 75},
                         {"points",
                          {{{"$type", "BendPoint"}, {"position", 0}, {"value", 0}, {"vibrato", false}},
                           {{"$type", "BendPoint"}, {"position", 6}, {"value", 3}, {"vibrato", true}},
                           {{"$type", "BendPoint"}, {"position", 12}, {"value", 0}, {"vibrato", false}}}},
                         {"extra", "kept"}};
// The enumeration name is deliberately unlike a usual one, so replacing it with a fixed name would
// be noticed.
const Json storedHeader = {{"$type", "MeasureHeader"},
                           {"number", 3},
                           {"tripletFeel", {{"$enum", "OwnFeelName"}, {"value", 1}}}};

struct DialogCase
{
    const char* name;
    // A factory rather than a dialog, because each way of closing has to start from an untouched
    // instance.
    std::function<std::unique_ptr<EffectDialogBase>()> make;
    bool hasClear;
};

std::vector<DialogCase> dialogCases()
{
    return {
        {"trill", [] { return std::make_unique<TrillDialog>(storedTrill, nullptr, 24, 5); }, false},
        {"text", [] { return std::make_unique<TextEffectDialog>(Json("Intro"), nullptr); }, false},
        {"triplet feel", [] { return std::make_unique<TripletFeelDialog>(storedHeader, nullptr); }, false},
        {"harmonic", [] { return std::make_unique<HarmonicDialog>(storedHarmonic, nullptr, 63, 12, 64, 0); }, true},
        {"grace note", [] { return std::make_unique<GraceNoteDialog>(storedGrace, nullptr, 99, 0); }, true},
        {"bend", [] { return std::make_unique<BendEffectDialog>(storedBend, false, nullptr); }, true},
    };
}

// Holds every effect dialog to one contract: result equals initial unless the user changed
// something, and null after Clear. Untouched OK must return even odd stored values exactly, not
// values normalised by the controls.
TEST_F(EffectDialogs, UntouchedOkGivesTheOpenedValueCancelKeepsItClearGivesNull)
{
    for (const DialogCase& entry : dialogCases()) {
        SCOPED_TRACE(entry.name);
        {
            auto dialog = entry.make();
            dialog->show();
            pressOk(*dialog);
            // The qualified call is needed: the dialogs have a data member named result, which
            // hides QDialog::result().
            EXPECT_EQ(dialog->QDialog::result(), QDialog::Accepted);
            EXPECT_EQ(dialog->result, dialog->initial);
        }
        {
            auto dialog = entry.make();
            dialog->show();
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
            EXPECT_EQ(dialog->QDialog::result(), QDialog::Rejected);
            // Cancel leaves the same JSON as an untouched OK, so only the dialog code tells the
            // two apart.
            EXPECT_EQ(dialog->result, dialog->initial);
        }
        if (entry.hasClear) {
            auto dialog = entry.make();
            dialog->show();
            // The grace note dialog names its button differently from the other dialogs that have
            // one.
            auto* clear = dialog->findChild<QPushButton*>(
                dynamic_cast<GraceNoteDialog*>(dialog.get()) ? "GraceClear" : "EffectClear");
            ASSERT_NE(clear, nullptr);
            QTest::mouseClick(clear, Qt::LeftButton);
            EXPECT_EQ(dialog->QDialog::result(), QDialog::Accepted);
            // Clear closes as Accepted with null, which a caller can tell from Cancel by the
            // dialog code.
            EXPECT_TRUE(dialog->result.is_null());
        }
    }
}

TEST_F(EffectDialogs, ValueComboKeepsAValueItDoesNotOffer)
{
    // 7 is not among the offered 1 and 2, so a third row is appended for it and selected, with 7
    // as its data. Without that row, the combo could not hand the stored value back.
    std::unique_ptr<QComboBox> imported(makeValueCombo("Box", {"one", "two"}, {1, 2}, 7));
    ASSERT_EQ(imported->count(), 3);
    EXPECT_EQ(imported->itemText(2), "Imported value (7)");
    EXPECT_EQ(imported->currentIndex(), 2);
    EXPECT_EQ(imported->currentData().toInt(), 7);
    std::unique_ptr<QComboBox> offered(makeValueCombo("Box", {"one", "two"}, {1, 2}, 2));
    EXPECT_EQ(offered->count(), 2);
    EXPECT_EQ(offered->currentIndex(), 1);
}

TEST_F(EffectDialogs, MemberReadersAndWriters)
{
    // Only a number stored as an integer counts: 5.0 is a floating-point value and gives the
    // fallback 3, as do the string "5" and a null object.
    EXPECT_EQ(intMemberOr(Json{{"fret", 5.0}}, "fret", 3), 3);
    EXPECT_EQ(intMemberOr(Json{{"fret", 5}}, "fret", 3), 5);
    EXPECT_EQ(intMemberOr(Json{{"fret", "5"}}, "fret", 3), 3);
    EXPECT_EQ(intMemberOr(Json(), "fret", 3), 3);

    Json kept = {{"transition", {{"$enum", "Other"}, {"value", 1}, {"note", "x"}}}};
    // An existing enumeration object only has its value replaced; its own name "Other" and its
    // note survive. The name passed in is used just when the member has to be built, as for the
    // plain number 1 below.
    setEnumMember(kept, "transition", "GraceEffectTransition", 2);
    EXPECT_EQ(kept["transition"], (Json{{"$enum", "Other"}, {"value", 2}, {"note", "x"}}));
    Json plain = {{"transition", 1}};
    setEnumMember(plain, "transition", "GraceEffectTransition", 2);
    EXPECT_EQ(plain["transition"], (Json{{"$enum", "GraceEffectTransition"}, {"value", 2}}));
    EXPECT_EQ(makeDuration(16), (Json{{"$type", "Duration"},
                                      {"value", 16},
                                      {"isDotted", false},
                                      {"tuplet", {{"$type", "Tuplet"}, {"enters", 1}, {"times", 1}}}}));
}

TEST_F(EffectDialogs, BrushSpeedStepsAndDirection)
{
    // Step 0 stands for 96, step 1 for 64 and step 2 for 32. 48 lies midway between 64 and 32 and
    // resolves to step 1.
    EXPECT_EQ(BrushDialog::speedStep(96), 0);
    EXPECT_EQ(BrushDialog::speedStep(48), 1);
    EXPECT_EQ(BrushDialog::speedStep(20), 3);
    // Zero is not matched to the closest speed but opens at the default step 2.
    EXPECT_EQ(BrushDialog::speedStep(0), 2);

    // With a stored speed of 0 the slider starts at step 2, so OK writes 32. The direction comes
    // from the constructor argument 2, as the stored stroke has none.
    BrushDialog fresh(Json{{"$type", "BeatStroke"}, {"value", 0}}, 2, nullptr, false);
    EXPECT_EQ(fresh.windowTitle(), "Downstroke (Low to High)");
    EXPECT_EQ(fresh.speedSlider->value(), 2);
    pressOk(fresh);
    EXPECT_EQ(fresh.result["value"], 32);
    EXPECT_EQ(fresh.result["direction"]["value"], 2);

    // The dialog's direction wins over the stored one; the speed is read back.
    BrushDialog up(downStroke, 1, nullptr, true);
    EXPECT_EQ(up.windowTitle(), "Upstroke (High to Low)");
    EXPECT_EQ(up.speedSlider->value(), 0);
    // The box takes its state from the last argument, but the result below has no member for it. A
    // caller has to read the box itself.
    EXPECT_TRUE(up.rasgueadoBox->isChecked());
    shown(&up);
    // One key press moves the slider from step 0 to step 1, so the speed goes from 96 to 64.
    QTest::keyClick(up.speedSlider, Qt::Key_Right);
    pressOk(up);
    EXPECT_EQ(up.result, (Json{{"$type", "BeatStroke"},
                               {"direction", {{"$enum", "BeatStrokeDirection"}, {"value", 1}}},
                               {"value", 64}}));
}

TEST_F(EffectDialogs, TrillStartsAboveTheNoteAndRemembersItsPeriod)
{
    // The period is static and shared by all trill dialogs, so it is set here to keep the test
    // independent of what ran before.
    TrillDialog::lastTrillPeriod = 16;
    // The suggested fret is one above the note, but not above the highest fret: 24 stays 24 with a
    // limit of 24, while 5 gives 6 below.
    EXPECT_EQ(TrillDialog(Json(), nullptr, 24, 24).fretSpin->value(), 24);
    {
        TrillDialog dialog(Json(), nullptr, 24, 5);
        EXPECT_EQ(dialog.fretSpin->value(), 6);
        EXPECT_EQ(dialog.periodCombo->currentData().toInt(), 16);
        // The period row: icon buttons 1/16 .. 1/128.
        auto radios = dialog.findChildren<QRadioButton*>();
        // The buttons come back in the order 1/16, 1/32, 1/64, 1/128, so index 2 is 1/64. Clicking
        // it has to change the period that the dialog writes.
        ASSERT_EQ(radios.size(), 4);
        EXPECT_EQ(radios[2]->toolTip(), "1/64");
        EXPECT_TRUE(radios[2]->text().isEmpty());
        clickButton(radios[2]);
        pressOk(dialog);
        EXPECT_EQ(dialog.result, (Json{{"$type", "TrillEffect"}, {"fret", 6}, {"duration", makeDuration(64)}}));
    }
    // An accepted dialog leaves its period behind, and the next new trill starts from it.
    EXPECT_EQ(TrillDialog::lastTrillPeriod, 64);
    {
        TrillDialog dialog(Json(), nullptr, 24, 5);
        EXPECT_EQ(dialog.periodCombo->currentData().toInt(), 64);
        clickButton(dialog.findChildren<QRadioButton*>()[0]);
        // The 1/16 click is dropped on reject, so the remembered period changes on acceptance and
        // not on each click.
        dialog.reject();
    }
    EXPECT_EQ(TrillDialog::lastTrillPeriod, 64);

    // A stored duration keeps its own members; a period not offered gets a
    // fifth button and is written back.
    TrillDialog stored(storedTrill, nullptr, 24, 5);
    // Changing the fret forces a real edit; with an untouched OK the stored value would come back
    // whole and prove nothing about the duration.
    stored.fretSpin->setValue(9);
    pressOk(stored);
    EXPECT_EQ(stored.result["fret"], 9);
    EXPECT_EQ(stored.result["duration"], (Json{{"$type", "Duration"}, {"value", 32}, {"isDotted", true}}));

    Json eighth = storedTrill;
    eighth["duration"]["value"] = 8;
    TrillDialog imported(eighth, nullptr, 24, 5);
    auto radios = imported.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 5);
    EXPECT_EQ(radios[4]->toolTip(), "Imported value (8)");
    EXPECT_TRUE(radios[4]->isChecked());
    imported.fretSpin->setValue(8);
    pressOk(imported);
    // The fret edit must not push the period to an offered one: 8 stays 8.
    EXPECT_EQ(imported.result["duration"]["value"], 8);
    eighth["duration"]["value"] = 12;
    TrillDialog odd(eighth, nullptr, 24, 5);
    // The offered periods show an icon and no text, but 12 needs its label as the button's text.
    EXPECT_EQ(odd.findChildren<QRadioButton*>()[4]->text(), "Imported value (12)");
}

TEST_F(EffectDialogs, TextKeepsBlanksAndEmptyRemoves)
{
    TextEffectDialog blank(Json(), nullptr);
    EXPECT_TRUE(blank.textEdit->text().isEmpty());
    shown(&blank);
    // Only an empty text removes the effect. Two blanks are kept as they are, so the input must
    // not be trimmed.
    QTest::keyClicks(blank.textEdit, "  ");
    pressOk(blank);
    EXPECT_EQ(blank.result, Json("  "));

    TextEffectDialog emptied(Json("Verse"), nullptr);
    emptied.textEdit->clear();
    pressOk(emptied);
    EXPECT_TRUE(emptied.result.is_null());

    // A stored value that is not a string opens as an empty field.
    EXPECT_TRUE(TextEffectDialog(Json(5), nullptr).textEdit->text().isEmpty());
}

TEST_F(EffectDialogs, TripletFeelKeepsTheHeaderAndItsEnumerationName)
{
    TripletFeelDialog extentOnly(storedHeader, nullptr);
    // The extent starts at id 1 and is a choice about where to apply the feel, not part of the
    // header. Picking another extent leaves the result equal to the stored header, so the caller
    // reads the choice from applyToGroup.
    EXPECT_EQ(extentOnly.applyToGroup->checkedId(), 1);
    click(extentOnly, "TripletExtent2");
    pressOk(extentOnly);
    EXPECT_EQ(extentOnly.result, storedHeader);
    EXPECT_EQ(extentOnly.applyToGroup->checkedId(), 2);

    TripletFeelDialog changed(storedHeader, nullptr);
    EXPECT_TRUE(child<QRadioButton>(changed, "TripletFeel1")->isChecked());
    click(changed, "TripletFeel2");
    pressOk(changed);
    // Only the inner value may differ: the bar number and the header's own enumeration name must
    // come through unchanged.
    Json expected = storedHeader;
    expected["tripletFeel"]["value"] = 2;
    EXPECT_EQ(changed.result, expected);
}

TEST_F(EffectDialogs, HarmonicTypesAndPitches)
{
    HarmonicDialog fresh(Json(), nullptr, 63, 12, 64, 0);
    // isVisibleTo() tells whether the box would show if the dialog did, so it works before the
    // dialog is shown.
    EXPECT_FALSE(fresh.enableBox->isVisibleTo(&fresh));
    EXPECT_EQ(fresh.typeCombo->currentData().toInt(), 4);
    EXPECT_EQ(fresh.pitchCombo->currentData().toInt(), 13);
    EXPECT_EQ(fresh.octaveCombo->currentText(), "8va");
    EXPECT_EQ(fresh.tapFretSpin->value(), 12);
    pressOk(fresh);
    // The pitch, octave and tapped fret controls all hold values, yet a pinch harmonic writes none
    // of them; members are written only for the type they belong to.
    EXPECT_EQ(fresh.result, (Json{{"$type", "PinchHarmonic"}, {"type", 4}}));

    // Pitch 61 opens as C sharp: 61 modulo 12 is 1, built from the natural 0 and an accidental of
    // +1.
    HarmonicDialog sharp(Json(), nullptr, 99, 12, 61, 0);
    EXPECT_EQ(sharp.pitchCombo->currentText(), "C\u266F");
    click(sharp, "HarmonicRadio2");
    pressOk(sharp);
    EXPECT_EQ(sharp.result, (Json{{"$type", "ArtificialHarmonic"},
                                  {"type", 2},
                                  {"pitch",
                                   {{"$type", "PitchClass"},
                                    {"just", 0},
                                    {"accidental", 1},
                                    {"value", 1},
                                    {"intonation", "sharp"}}},
                                  {"octave", {{"$enum", "Octave"}, {"value", 1}}}}));

    HarmonicDialog flat(Json(), nullptr, 99, 12, 61, 0);
    click(flat, "HarmonicRadio2");
    // Picks D flat by its text because it shares the pitch value 1 with C sharp. The spelling is
    // stored apart from the pitch: natural 2 with accidental -1 also gives 1.
    flat.pitchCombo->setCurrentIndex(flat.pitchCombo->findText("D\u266D"));
    // effect() builds the value from the current controls, so it can be checked without closing
    // the dialog.
    EXPECT_EQ(flat.effect()["pitch"], (Json{{"$type", "PitchClass"},
                                            {"just", 2},
                                            {"accidental", -1},
                                            {"value", 1},
                                            {"intonation", "flat"}}));

    // Tapped to artificial: the right-hand fret goes, pitch and octave come.
    HarmonicDialog tapped(storedHarmonic, nullptr, 63, 12, 64, 0);
    EXPECT_EQ(tapped.tapFretSpin->value(), 17);
    auto* rightHand = child<QComboBox>(tapped, "HarmonicRightHand");
    // The right-hand combo and the fret spin box follow each other; row 19 means fret 19.
    rightHand->setCurrentIndex(19);
    EXPECT_EQ(tapped.tapFretSpin->value(), 19);
    EXPECT_EQ(tapped.effect()["fret"], 19);
    click(tapped, "HarmonicRadio2");
    // The right-hand fret has a meaning only for a tapped harmonic, so its control is switched off
    // for the artificial type.
    EXPECT_FALSE(rightHand->isEnabled());
    pressOk(tapped);
    EXPECT_FALSE(tapped.result.contains("fret"));
    EXPECT_TRUE(tapped.result.contains("pitch"));
    // Changing the type removes just the members tied to the old type; one that the dialog does
    // not know stays.
    EXPECT_EQ(tapped.result["extra"], true);

    // A stored artificial harmonic without an octave opens as "Loco", whereas a new harmonic
    // starts at "8va". The missing member is read as a value and not as a request for the default.
    HarmonicDialog noOctave(Json{{"$type", "ArtificialHarmonic"}, {"type", 2}}, nullptr, 63, 12, 64, 0);
    EXPECT_EQ(noOctave.octaveCombo->currentText(), "Loco");
}

TEST_F(EffectDialogs, GraceNoteDefaultsAndStoredValues)
{
    // With nothing stored, the fret comes from the last argument, 5, and OK writes a complete
    // effect with all its members.
    GraceNoteDialog fresh(Json(), nullptr, 99, 5);
    EXPECT_TRUE(child<QRadioButton>(fresh, "GraceBeforeBeat")->isChecked());
    pressOk(fresh);
    EXPECT_EQ(fresh.result, (Json{{"$type", "GraceEffect"},
                                  {"fret", 5},
                                  {"velocity", 95},
                                  {"duration", 32},
                                  {"isDead", false},
                                  {"isOnBeat", false},
                                  {"transition", {{"$enum", "GraceEffectTransition"}, {"value", 0}}}}));

    // Velocities map to the indexes 0 to 7. The first boundary falls between 20 and 23, and values
    // outside the range land on the ends: -4 on 0 and 200 on 7.
    EXPECT_EQ(GraceNoteDialog::dynamicOfVelocity(20), 0);
    EXPECT_EQ(GraceNoteDialog::dynamicOfVelocity(23), 1);
    EXPECT_EQ(GraceNoteDialog::dynamicOfVelocity(-4), 0);
    EXPECT_EQ(GraceNoteDialog::dynamicOfVelocity(200), 7);

    GraceNoteDialog stored(storedGrace, nullptr, 99, 0);
    // The stored velocity 100 checks dynamic 5 and the stored duration 8 checks the button with id
    // 32, although neither number is one the controls write.
    EXPECT_EQ(stored.dynamicGroup->checkedId(), 5);
    EXPECT_EQ(stored.durationGroup->checkedId(), 32);
    EXPECT_TRUE(stored.onBeatRadio->isChecked());
    // Any edit makes the dialog write what its controls show: velocity 100 becomes 95 and duration
    // 8 becomes 32. Without an edit both would stay as stored.
    click(stored, "GraceDead");
    pressOk(stored);
    EXPECT_EQ(stored.result["velocity"], 95);
    EXPECT_EQ(stored.result["duration"], 32);
    EXPECT_EQ(stored.result["isDead"], true);
    EXPECT_EQ(stored.result["extra"], 1);

    // A negative stored fret is raised to 0, and the default 3 is not used because a fret is
    // present.
    EXPECT_EQ(GraceNoteDialog(Json{{"fret", -1}}, nullptr, 99, 3).fretSpin->value(), 0);
}

TEST_F(EffectDialogs, GraceNoteWritesBackATransitionItDoesNotOffer)
{
    Json odd = storedGrace;
    odd["transition"] = {{"$enum", "GraceEffectTransition"}, {"value", 7}};
    GraceNoteDialog dialog(odd, nullptr, 99, 0);
    // -1 means that no button is checked. The stored transition must then be carried into the
    // result, since the group has nothing to write.
    EXPECT_EQ(dialog.transitionGroup->checkedId(), -1);
    dialog.fretSpin->setValue(4);
    pressOk(dialog);
    EXPECT_EQ(dialog.result["fret"], 4);
    EXPECT_EQ(dialog.result["transition"], odd["transition"]);

    // Once the user picks an offered transition, it replaces the unknown 7.
    GraceNoteDialog picked(odd, nullptr, 99, 0);
    click(picked, "GraceTransition2");
    pressOk(picked);
    EXPECT_EQ(picked.result["transition"]["value"], 2);
}

TEST_F(EffectDialogs, GraceNotePreviewToggleCallsAtOnce)
{
    GraceNoteDialog dialog(Json(), nullptr, 99, 0);
    std::vector<Json> heard;
    dialog.gracePreview = [&heard](const Json& value) { heard.push_back(value); };
    // With the preview off, changes call nothing. Switching it on then calls once with the current
    // value, and each real change after that calls again.
    click(dialog, "GraceTransition3");
    EXPECT_TRUE(heard.empty());
    click(dialog, "GracePreview");
    ASSERT_EQ(heard.size(), 1u);
    click(dialog, "GraceTransition3"); // already checked: no change
    click(dialog, "GraceTransition1");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back()["transition"]["value"], 1);
    click(dialog, "GracePreview");
    ASSERT_EQ(heard.size(), 3u);
    // Switching the preview off sends a null value, so the listener has to accept null.
    EXPECT_TRUE(heard.back().is_null());
}

// Builds the points as a preset writes them, with the type name and vibrato off. Comparing with it
// therefore also checks that a preset cleared any earlier vibrato.
Json points(std::initializer_list<std::pair<int, int>> list)
{
    Json result = Json::array();
    for (const auto& [position, value] : list)
        result.push_back({{"$type", "BendPoint"}, {"position", position}, {"value", value}, {"vibrato", false}});
    return result;
}

TEST_F(EffectDialogs, NewBendAndTremoloBarStartFromTheirPresets)
{
    BendEffectDialog bend(Json(), false, nullptr);
    EXPECT_TRUE(child<QToolButton>(bend, "BendPresetButton1")->isChecked());
    // Rows count from 0 in quarter steps: row 3 is (3 + 1) * 25 = 100, a full step, and puts the
    // curve's plateau at 4.
    EXPECT_EQ(bend.amountList->currentRow(), 3);
    EXPECT_EQ(bend.amountList->item(3)->text(), "full");
    pressOk(bend);
    EXPECT_EQ(bend.result, (Json{{"$type", "BendEffect"},
                                 {"type", {{"$enum", "BendType"}, {"value", 1}}},
                                 {"value", 100},
                                 {"points", points({{0, 0}, {6, 4}, {12, 4}})}}));

    // The second argument turns the same dialog into the tremolo bar. Its scale differs: row 1
    // already reaches a depth of 4, for which the bend needs row 3.
    BendEffectDialog bar(Json(), true, nullptr);
    EXPECT_EQ(bar.windowTitle(), "Tremolo Bar");
    EXPECT_EQ(bar.presetCombo->currentText(), "Dip");
    EXPECT_EQ(bar.amountList->currentRow(), 1);
    for (int row = 0; row < 12; ++row)
        EXPECT_TRUE(bar.amountList->item(row)->text().startsWith(QChar(0x2212))) << row;
    EXPECT_EQ(bar.effect()["points"], points({{0, 0}, {6, -4}, {12, 0}}));
    // The sign of the amounts depends on the preset, so the row labels have to be renewed on each
    // switch: 9 drops the minus and 7 brings it back. The sign is U+2212, not an ASCII hyphen.
    click(bar, "BendPresetButton9");
    EXPECT_FALSE(bar.amountList->item(0)->text().startsWith(QChar(0x2212)));
    click(bar, "BendPresetButton7");
    EXPECT_TRUE(bar.amountList->item(0)->text().startsWith(QChar(0x2212)));
}

TEST_F(EffectDialogs, BendEditsKeepWhatTheyDoNotTouch)
{
    // A click on the curve rewrites points and type but keeps the amount.
    BendEffectDialog clicked(storedBend, false, nullptr);
    clicked.resize(650, 350);
    clicked.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&clicked));
    // The dialog installs this callback on its curve view. It is checked first because calling an
    // empty std::function throws.
    ASSERT_TRUE(clicked.curveView->pointClicked);
    // Stands for a left click at position 3, value 2. The new point sorts in between 0 and 6, so
    // the three points become four and the one with vibrato moves from index 1 to 2.
    clicked.curveView->pointClicked(3, 2, false);
    pressOk(clicked);
    EXPECT_EQ(clicked.result["value"], 75);
    EXPECT_EQ(clicked.result["extra"], "kept");
    ASSERT_EQ(clicked.result["points"].size(), 4u);
    EXPECT_EQ(clicked.result["points"][1]["position"], 3);
    EXPECT_EQ(clicked.result["points"][2]["vibrato"], true);

    // The sixth amount row: one and a half steps, written and reshaped.
    BendEffectDialog amount(storedBend, false, nullptr);
    // Row 5 is (5 + 1) * 0.25 = 1.5 steps, stored as 150 with a peak of 6. Choosing an amount
    // rebuilds the points, so the stored vibrato is gone.
    amount.amountList->setCurrentRow(5);
    EXPECT_DOUBLE_EQ(amount.amountSpin->value(), 1.5);
    pressOk(amount);
    EXPECT_EQ(amount.result["value"], 150);
    EXPECT_EQ(amount.result["points"], points({{0, 0}, {6, 6}, {12, 0}}));

    // Right-click toggles vibrato; a left click on a point's own value removes it.
    BendEffectDialog edits(storedBend, false, nullptr);
    // The point is found by position alone for a right click: value 0 is passed while the point
    // sits at 3, and its vibrato still flips from true to false.
    edits.curveView->pointClicked(6, 0, true);
    EXPECT_EQ(edits.tablePoints()[1]["vibrato"], false);
    edits.curveView->pointClicked(6, 3, false);
    EXPECT_EQ(edits.tablePoints().size(), 2u);

    // The preset already current re-applies its shape.
    BendEffectDialog again(storedBend, false, nullptr);
    // The button is already checked, so its checked state does not change and the dialog must
    // react to the click itself. The rebuilt shape keeps the stored amount 75 as peak 3 but loses
    // the vibrato.
    click(again, "BendPresetButton2");
    EXPECT_EQ(again.tablePoints(), points({{0, 0}, {6, 3}, {12, 0}}));
}

TEST_F(EffectDialogs, BendImportedAndCustomTypes)
{
    Json custom = storedBend;
    // Type 0 matches none of the preset buttons, so none may appear checked, and the stored points
    // stay as they are until an amount is chosen.
    custom["type"]["value"] = 0;
    BendEffectDialog customDialog(custom, false, nullptr);
    for (QToolButton* button : customDialog.findChildren<BendPresetButton*>())
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    EXPECT_EQ(customDialog.tablePoints().size(), 3u);
    customDialog.amountList->setCurrentRow(7);
    // Without a preset shape, the amount becomes a straight line from 0 to its value: row 7 gives
    // 7 + 1 = 8 at position 12.
    EXPECT_EQ(customDialog.tablePoints(), points({{0, 0}, {12, 8}}));

    Json seven = storedBend;
    // The bend dialog does not offer type 7, so it gains an extra combo row and a button carrying
    // that preset; otherwise the type could not be shown or kept.
    seven["type"]["value"] = 7;
    BendEffectDialog imported(seven, false, nullptr);
    EXPECT_EQ(imported.presetCombo->currentText(), "Imported value (7)");
    auto* button = child<BendPresetButton>(imported, "BendPresetButton7");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->preset, 7);

    // Points on one position keep their table order.
    Json twin = storedBend;
    // The points are stored out of order, with two at position 6. Sorting must be stable: 0 comes
    // first, then the values 1 and 2 in their stored order.
    twin["points"] = Json::array({{{"position", 6}, {"value", 1}}, {{"position", 0}, {"value", 0}},
                                  {{"position", 6}, {"value", 2}}});
    BendEffectDialog twins(twin, false, nullptr);
    const Json sorted = twins.tablePoints();
    EXPECT_EQ(sorted[1]["value"], 1);
    EXPECT_EQ(sorted[2]["value"], 2);
}

// One mouse press in widget pixels and the point it should produce. The position and value are
// compared only when a report is expected.
struct Press
{
    bool tremoloBar;
    QPoint at;
    bool reported;
    int position;
    int value;
};

TEST_F(EffectDialogs, CurveEditorTurnsPressesIntoPoints)
{
    // The plot starts at (42, 12) and measures 380 by 150 pixels, with positions 0 to 12 across.
    // For a bend, 190 / 380 * 12 = 6 and the middle height is 6 of 12; x = 41 is one pixel outside
    // and reports nothing. For the tremolo bar the middle height is 0: 12 pixels above it gives 4,
    // 6 above gives 2, and 4 below gives -2, so these values move in twos.
    const Press presses[] = {
        {false, {42 + 190, 12 + 75}, true, 6, 6},  {false, {41, 100}, false, 0, 0},
        {false, {42, 12}, true, 0, 12},            {false, {42 + 380, 162}, true, 12, 0},
        {true, {137, 12 + 75}, true, 3, 0},        {true, {137, 12 + 75 - 12}, true, 3, 4},
        {true, {137, 12 + 75 - 6}, true, 3, 2},    {true, {137, 12 + 75 + 4}, true, 3, -2},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(testing::Message() << press.at.x() << "," << press.at.y() << " bar " << press.tremoloBar);
        BendCurvePreview editor;
        editor.tremoloBar = press.tremoloBar;
        // The pixel positions in the table belong to this widget size; change the two together.
        editor.resize(438, 208);
        bool reported = false;
        int position = -1;
        int value = -1;
        // The third parameter, the right-button flag, is ignored since all presses here use the
        // left button.
        editor.pointClicked = [&](int p, int v, bool) {
            reported = true;
            position = p;
            value = v;
        };
        QTest::mouseClick(&editor, Qt::LeftButton, {}, press.at);
        EXPECT_EQ(reported, press.reported);
        if (press.reported) {
            EXPECT_EQ(position, press.position);
            EXPECT_EQ(value, press.value);
        }
    }
}

} // namespace
