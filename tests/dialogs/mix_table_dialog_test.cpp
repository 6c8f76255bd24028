// The "Mix Table" dialog: opened on a beat's change (or none) and the mix
// values in force, driven as a user would, and the change it hands back.

#include "mix_table_dialog.h"

#include "default_objects.h"

#include "shell/shell_test_app.h"

#include "zoza_json.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace mix_table_dialog_test {

namespace {

using zoza::Json;
using zoza::dialogs::MixTable;

// The application object is set up once for the suite, since a widget cannot be created without
// one.
class MixTableDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication("mix_table_dialog_test"); }
};

// Looks a widget up by its object name. A missing one is reported under that name with EXPECT,
// because gtest's ASSERT macros cannot be used in a function that returns a value.
template <typename T = QWidget>
T* child(QWidget& dialog, const QString& name)
{
    T* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Simulated clicks need a window that is really on screen, so this waits until it is exposed. A
// dialog that is already visible is left alone, which lets each click helper call it first.
void shown(QWidget& dialog)
{
    if (!dialog.isVisible()) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
}

// Check boxes take clicks on their indicator and text, near the left edge.
void clickBox(MixTable& dialog, const QString& name)
{
    shown(dialog);
    auto* box = child<QCheckBox>(dialog, name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

void clickClear(MixTable& dialog)
{
    shown(dialog);
    QTest::mouseClick(child<QPushButton>(dialog, "ClearMixEvent"), Qt::LeftButton);
}

void pressButton(MixTable& dialog, QDialogButtonBox::StandardButton which)
{
    shown(dialog);
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

// Starts from the default item, so that members not set here have the same values as in items the
// dialog makes.
Json item(int value, int duration, bool allTracks)
{
    Json result = zoza::templateFor("MixTableItem");
    result["value"] = value;
    result["duration"] = duration;
    result["allTracks"] = allTracks;
    return result;
}

// A change made from the default object with some members replaced.
Json changeWith(const Json& members)
{
    // Replaces whole top-level members and does not merge into them: a "volume" given here has to
    // be a complete item.
    Json result = zoza::templateFor("MixTableChange");
    for (const auto& [key, value] : members.items())
        result[key] = value;
    return result;
}

// These values differ from the row defaults where they can tell the two apart: instrument 30
// against 24, volume 10 against 13, tempo 96 against 120. An expected item thus shows which source
// it came from.
const Json fullState = {{"instrument", 30}, {"volume", 10}, {"balance", 8}, {"chorus", 0}, {"reverb", 0},
                        {"phaser", 0},      {"tremolo", 0}, {"bank", 0},    {"tempo", 96}};

// One run of the dialog. A null change stands for a beat without one, and a null expected result
// means that OK leaves the beat without one.
struct Case
{
    const char* what;
    Json change;
    Json state;
    // False in all the cases below; drum tracks have a test of their own.
    bool percussion;
    std::function<void(MixTable&)> act; // before OK
    Json expected;                      // the result after OK
};

TEST_F(MixTableDialog, OkBuildsTheChangeFromTheRows)
{
    const Json volumeChange = changeWith({{"volume", item(5, 2, true)}, {"wah", zoza::templateFor("WahEffect")}});
    Json imported = volumeChange;
    // Equal to the volume change but for this member, which OK has to drop.
    imported["_gpifOffset"] = 240;
    Json floatValue = volumeChange;
    floatValue["volume"]["value"] = 5.0;
    // An item rebuilt from the row's widgets would lack this member, so the comparison holds only
    // if an untouched item is passed through as it was stored.
    floatValue["volume"]["extra"] = "kept";
    // The wah has no row here, yet an active one is enough to keep the change when no row is
    // enabled. The default wah in volumeChange is not: clearing that change gives null.
    const Json activeWah = changeWith({{"wah", {{"$type", "WahEffect"}, {"value", 40}, {"display", true}}}});
    // Chorus has no check box, so its item passes through as it is. No default wah is added
    // either, unlike in the cases where a row is enabled.
    const Json chorusOnly = changeWith({{"chorus", item(3, 0, false)}, {"tempoName", "Fast"}});
    Json longTempoName = changeWith({{"tempo", item(100, 0, false)}});
    // Longer than the 64 characters the name edit can hold.
    longTempoName["tempoName"] = std::string(80, 'x');
    // The rows without a change start from the values in force.
    const Json newVolume = changeWith({{"volume", item(10, 0, false)},
                                       {"wah", zoza::templateFor("WahEffect")},
                                       {"hideTempo", false}});

    // In a new change, or after Clear, hideTempo follows the box, which is then unticked, so those
    // cases expect false. The Hide Tempo case ticks it and leaves the member out of its
    // expectation, because the default object already has the value of a ticked box.
    const Case cases[] = {
        {"no change, nothing enabled", nullptr, fullState, false, {}, nullptr},
        {"existing change cleared", volumeChange, fullState, false, clickClear, nullptr},
        {"cleared, then a row enabled again", volumeChange, fullState, false,
         [](MixTable& d) {
             // Clear forgets the stored volume item as well, and the tempo row enabled afterwards
             // starts from the 96 in force.
             clickClear(d);
             clickBox(d, "MixEnable_tempo");
         },
         changeWith({{"tempo", item(96, 0, false)}, {"wah", zoza::templateFor("WahEffect")}, {"hideTempo", false}})},
        {"chorus only, rows disabled", chorusOnly, fullState, false, {},
         changeWith({{"chorus", item(3, 0, false)}, {"tempoName", "Fast"}})},
        {"active wah only", activeWah, fullState, false, {}, activeWah},
        {"new volume row from the value in force", nullptr, fullState, false,
         [](MixTable& d) {
             clickBox(d, "MixEnable_volume");
             // Enabling the row does not move its slider, which already stood at the value in
             // force.
             EXPECT_EQ(child<QSlider>(d, "MixSlider_volume")->value(), 10);
         },
         newVolume},
        {"new change with Hide Tempo", nullptr, fullState, false,
         [](MixTable& d) {
             clickBox(d, "MixEnable_tempo");
             clickBox(d, "MixHideTempo");
         },
         changeWith({{"tempo", item(96, 0, false)}, {"wah", zoza::templateFor("WahEffect")}})},
        {"imported offset dropped", imported, fullState, false, {}, volumeChange},
        {"untouched items keep their stored form", floatValue, fullState, false, {}, floatValue},
        {"pan shown as 0 stores 8", nullptr, fullState, false, [](MixTable& d) { clickBox(d, "MixEnable_balance"); },
         changeWith({{"balance", item(8, 0, false)}, {"wah", zoza::templateFor("WahEffect")}, {"hideTempo", false}})},
        {"pan -8 stores 0", nullptr, fullState, false,
         [](MixTable& d) {
             clickBox(d, "MixEnable_balance");
             auto* slider = child<QSlider>(d, "MixSlider_balance");
             slider->setFocus();
             // Home moves the slider to its minimum. The pan is shown as the stored value minus 8,
             // so -8 is stored as 0 and the centre, shown as 0, as 8.
             QTest::keyClick(slider, Qt::Key_Home);
             EXPECT_EQ(child<QSpinBox>(d, "MixValue_balance")->value(), -8);
         },
         changeWith({{"balance", item(0, 0, false)}, {"wah", zoza::templateFor("WahEffect")}, {"hideTempo", false}})},
        {"all tracks and a transition on a present item", volumeChange, fullState, false,
         [](MixTable& d) {
             // The stored item has allTracks true, so this click turns it off.
             clickBox(d, "MixAll_volume");
             // Entry n of the list means n beats here, so the transition goes from 2 to 4.
             child<QComboBox>(d, "MixDuration_volume")->setCurrentIndex(4);
         },
         changeWith({{"volume", item(5, 4, false)}, {"wah", zoza::templateFor("WahEffect")}})},
        {"a volume beyond the range is clamped", changeWith({{"volume", item(20, 0, false)}}), fullState, false, {},
         changeWith({{"volume", item(16, 0, false)}, {"wah", zoza::templateFor("WahEffect")}})},
        {"a long tempo name left alone stays whole", longTempoName, fullState, false, {},
         changeWith({{"tempo", item(100, 0, false)},
                     {"tempoName", std::string(80, 'x')},
                     {"wah", zoza::templateFor("WahEffect")}})},
        {"a long tempo name edited is what the edit holds", longTempoName, fullState, false,
         [](MixTable& d) {
             auto* name = child<QLineEdit>(d, "MixTempoName");
             // The edit shows the first 64 of the 80 characters. Left alone, the stored name is
             // kept whole; one Backspace makes the edit's text count, and 63 characters remain.
             EXPECT_EQ(name->text(), QString(64, QLatin1Char('x')));
             name->setFocus();
             QTest::keyClick(name, Qt::Key_End);
             QTest::keyClick(name, Qt::Key_Backspace);
         },
         changeWith({{"tempo", item(100, 0, false)},
                     {"tempoName", std::string(63, 'x')},
                     {"wah", zoza::templateFor("WahEffect")}})},
        {"missing mix values fall back to the row defaults", nullptr, Json::object(), false,
         [](MixTable& d) {
             // With nothing in force, each row starts from its own default: 24, 13, 8 and 120.
             for (const char* row : {"MixEnable_instrument", "MixEnable_volume", "MixEnable_balance", "MixEnable_tempo"})
                 clickBox(d, row);
         },
         changeWith({{"instrument", item(24, 0, false)},
                     {"volume", item(13, 0, false)},
                     {"balance", item(8, 0, false)},
                     {"tempo", item(120, 0, false)},
                     {"wah", zoza::templateFor("WahEffect")},
                     {"hideTempo", false}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MixTable dialog(c.change, {}, nullptr, c.state, c.percussion);
        // An empty function tests as false, so the cases given {} go straight to OK.
        if (c.act)
            c.act(dialog);
        pressButton(dialog, QDialogButtonBox::Ok);
        // MixTable has a member named result, the change it hands back, which hides
        // QDialog::result(); the cast reaches the dialog code.
        EXPECT_EQ(static_cast<QDialog&>(dialog).result(), QDialog::Accepted);
        EXPECT_EQ(dialog.result, c.expected) << dialog.result.dump();
    }
}

TEST_F(MixTableDialog, CancelLeavesTheResultAsHandedIn)
{
    const Json change = changeWith({{"volume", item(5, 0, false)}});
    MixTable dialog(change, {}, nullptr, fullState, false);
    // Cleared first so that there is an edit to throw away: OK would now give null, while Cancel
    // has to keep the change.
    clickClear(dialog);
    pressButton(dialog, QDialogButtonBox::Cancel);
    EXPECT_EQ(static_cast<QDialog&>(dialog).result(), QDialog::Rejected);
    EXPECT_EQ(dialog.result, change);
}

TEST_F(MixTableDialog, RowsShowTheStoredValuesAndFollowTheirBoxes)
{
    // A transition of 24 beats is not among the standard entries, so it must be added to the list
    // for the row to show it.
    Json change = changeWith({{"tempo", item(100, 24, false)}, {"tempoName", "Slow"}, {"hideTempo", true}});
    MixTable dialog(change, {"Grand", "Bright"}, nullptr, fullState, false);

    auto* duration = child<QComboBox>(dialog, "MixDuration_tempo");
    // The entries 0 to 16 make 17, and the stored 24 is the eighteenth.
    EXPECT_EQ(duration->count(), 18);
    EXPECT_EQ(duration->currentText(), "24 beats");
    EXPECT_EQ(duration->itemText(1), "1 beat");
    EXPECT_EQ(duration->itemText(16), "16 beats");
    EXPECT_EQ(child<QSpinBox>(dialog, "MixValue_tempo")->value(), 100);
    EXPECT_EQ(dialog.tempoNameCombo->currentText(), "Slow");
    EXPECT_TRUE(dialog.hideTempoCheck->isChecked());

    // Programs beyond the patch list are numbered; the value in force is current.
    auto* instrument = child<QComboBox>(dialog, "MixValue_instrument");
    EXPECT_EQ(instrument->count(), 128);
    EXPECT_EQ(instrument->itemText(1), "1 - Bright");
    EXPECT_EQ(instrument->itemText(2), "2 - Program 2");
    EXPECT_EQ(instrument->currentText(), "30 - Program 30");
    // The value in force is shown even though the change has no instrument item, but the row stays
    // disabled until its box is ticked.
    EXPECT_FALSE(instrument->isEnabled());
    EXPECT_TRUE(dialog.enableBoxes[MixTable::Tempo]->isChecked());
    // The array has a slot for chorus but no box in it, so code that walks the boxes has to expect
    // null.
    EXPECT_EQ(dialog.enableBoxes[MixTable::Chorus], nullptr);

    // "Clear" switches every row off but keeps the dialog open.
    clickClear(dialog);
    EXPECT_TRUE(dialog.isVisible());
    // Volume and pan show their sliders over hidden spin boxes.
    EXPECT_TRUE(child(dialog, "MixValue_tempo")->isVisible());
    EXPECT_TRUE(child(dialog, "MixSlider_volume")->isVisible());
    EXPECT_FALSE(child(dialog, "MixValue_volume")->isVisible());
    EXPECT_FALSE(duration->isEnabled());
    EXPECT_FALSE(dialog.tempoNameCombo->isEnabled());
    // Clear empties the tempo name as well as disabling its box.
    EXPECT_EQ(dialog.tempoNameCombo->currentText(), "");
    clickBox(dialog, "MixEnable_instrument");
    EXPECT_TRUE(instrument->isEnabled());
}

TEST_F(MixTableDialog, DrumTracksOfferTheKitsAndKeepAnUnlistedProgram)
{
    // No kit has program 99, which is what makes the list grow by one entry.
    const Json state = {{"instrument", 99}, {"volume", 10}, {"balance", 8}, {"tempo", 120}};
    MixTable dialog(nullptr, {"Grand"}, nullptr, state, true);
    auto* instrument = child<QComboBox>(dialog, "MixValue_instrument");
    EXPECT_EQ(instrument->count(), 10);
    // The position in the list is not the program number: entry 4 stands for program 25.
    EXPECT_EQ(instrument->itemText(4), "25 - TR-808");
    EXPECT_EQ(instrument->currentText(), "Drum kit (program 99)");
    clickBox(dialog, "MixEnable_instrument");
    pressButton(dialog, QDialogButtonBox::Ok);
    // The unlisted program goes into the new item unchanged instead of being replaced by a kit
    // from the list.
    EXPECT_EQ(dialog.result.at("instrument"), item(99, 0, false));
}

} // namespace

} // namespace mix_table_dialog_test
