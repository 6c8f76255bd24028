// The dialogs that edit a bar's measure header or the starting tempo, driven
// through their widgets, and the Apply To rule their owner uses.

#include "bar_dialog_kit.h"
#include "key_signature_dialog.h"
#include "repeat_dialogs.h"
#include "tempo_dialog.h"
#include "time_signature_dialog.h"

#include "default_objects.h"
#include "shell/shell_test_app.h"
#include "zoza_json.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

using zoza::Json;

Json header()
{
    return zoza::templateFor("MeasureHeader");
}

// Builds one header per value; the headers differ in nothing but the triplet feel, the member the
// Apply To rule compares.
Json feelHeaders(std::initializer_list<int> feels)
{
    Json headers = Json::array();
    for (int feel : feels) {
        Json h = header();
        h["tripletFeel"]["value"] = feel;
        headers.push_back(h);
    }
    return headers;
}

// Scope 0 is the bar alone, 1 runs until the member next changes, and 2 runs to the end. With
// feels 0, 0, 1, 1, 0, scope 1 from bar 0 stops at bar 1, and from bar 2 at bar 3.
TEST(BarDialogKit, ApplyToReachesTheRightLastBar)
{
    const Json feels = feelHeaders({0, 0, 1, 1, 0});
    struct Case
    {
        // A reference, so the header lists must be declared before the cases and outlive them.
        const Json& headers;
        int bar;
        int scope;
        int last;
    };
    const Json same = feelHeaders({1, 1, 1});
    // With no bars the last index comes out as -1, which callers must be ready for.
    const Json empty = Json::array();
    Json mixedNumbers = feelHeaders({1, 1, 0});
    // JSON numbers compare by value, so 1 and 1.0 continue the same run, which ends at bar 1,
    // before the 0.
    mixedNumbers[1]["tripletFeel"]["value"] = 1.0; // equal by value
    const Case cases[] = {
        {feels, 0, 0, 0}, {feels, 0, 1, 1}, {feels, 0, 2, 4}, {feels, 2, 1, 3},
        {feels, 4, 0, 4}, {feels, 4, 1, 4}, {feels, 4, 2, 4}, // the last bar
        {same, 0, 1, 2},                                      // nothing differs
        {feels, 0, 7, 1},                                     // an unknown scope counts as 1
        {empty, 0, 2, -1}, {mixedNumbers, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bar << " scope " << c.scope << " " << c.headers.size());
        EXPECT_EQ(zoza::barDialogs::applyToLastBar(c.headers, c.bar, c.scope, "tripletFeel"), c.last);
    }
    // Until Next Change reads the headers strictly; the other scopes only
    // count them.
    const Json broken = Json::array({Json(1), Json(2)});
    // The entries are plain numbers without members, so looking up the triplet feel throws. Scope
    // 2 needs the size alone and gives 2 - 1 = 1.
    EXPECT_THROW(zoza::barDialogs::applyToLastBar(broken, 0, 1, "tripletFeel"), Json::type_error);
    EXPECT_EQ(zoza::barDialogs::applyToLastBar(broken, 0, 2, "tripletFeel"), 1);
}

TEST(BarDialogKit, GroupButtonsAndEqualsLabel)
{
    ensureTestApplication("Zoza Zororo");
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    QButtonGroup* group = zoza::barDialogs::addApplyToGroup(layout, &dialog, QStringLiteral("KeyExtent"));
    // Each button is named with the given prefix plus its id, and the ids 0 to 2 are the scope
    // numbers applyToLastBar takes.
    for (int id = 0; id < 3; ++id) {
        auto* button = dialog.findChild<QRadioButton*>(QStringLiteral("KeyExtent%1").arg(id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(group->id(button), id);
    }
    // Until Next Change is the choice a new group starts with.
    EXPECT_EQ(group->checkedId(), 1);
    // With 20 and 64 the rectangle begins at 28, 8 past the first number, and ends at 64. With 40
    // and 30 there is no room between them, and the width is 16 instead of turning negative.
    EXPECT_EQ(zoza::barDialogs::QuarterEqualsLabel::equalsRect(40, 30, 40).width(), 16);
    EXPECT_EQ(zoza::barDialogs::QuarterEqualsLabel::equalsRect(20, 64, 40), QRectF(28, 0, 36, 40));
}

TEST(TempoDialog, StartsFromTheSongAndReturnsItsThreeMembers)
{
    ensureTestApplication("Zoza Zororo");
    const Json song = zoza::templateFor("Song");
    zoza::TempoDialog dialog(song, nullptr, QString());
    EXPECT_EQ(dialog.bpmSpin->value(), 120);
    EXPECT_EQ(dialog.bpmSpin->minimum(), 1);
    EXPECT_EQ(dialog.bpmSpin->maximum(), 400);
    EXPECT_TRUE(dialog.nameEdit->text().isEmpty());
    EXPECT_EQ(dialog.nameEdit->placeholderText(), "<Blank>");
    EXPECT_FALSE(dialog.hiddenBox->isChecked());
    dialog.findChild<QDialogButtonBox*>("DialogButtons")->button(QDialogButtonBox::Ok)->click();
    // The dialog has a data member called result that hides QDialog::result(), so the exit code
    // needs the qualified call.
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
    // The whole object is compared, so a fourth member in the result would fail too.
    EXPECT_EQ(dialog.result, Json({{"tempo", 120}, {"tempoName", ""}, {"hideTempo", false}}));

    // A preset names the tempo and leaves its value; names stop at 64.
    zoza::TempoDialog named(song, nullptr, QString());
    auto* presets = named.findChild<QComboBox*>("TempoPreset");
    presets->setCurrentIndex(presets->findText("Galloping"));
    named.hiddenBox->setChecked(true);
    named.accept();
    EXPECT_EQ(named.result, Json({{"tempo", 120}, {"tempoName", "Galloping"}, {"hideTempo", true}}));
    // Of the 80 characters set, the edit field keeps 64.
    named.nameEdit->setText(QString(80, QLatin1Char('x')));
    EXPECT_EQ(named.nameEdit->text().size(), 64);
}

TEST(TempoDialog, StoredTempoOutsideTheRangeWidensItAndTheLinkRejects)
{
    ensureTestApplication("Zoza Zororo");
    // The usual range is 1 to 400. A stored 500 raises the maximum and a stored 0 lowers the
    // minimum, so opening the dialog does not alter the song's tempo.
    for (const auto& [tempo, low, high] : {std::tuple{500, 1, 500}, std::tuple{0, 0, 400}}) {
        zoza::TempoDialog dialog({{"tempo", tempo}}, nullptr, QString());
        EXPECT_EQ(dialog.bpmSpin->minimum(), low);
        EXPECT_EQ(dialog.bpmSpin->maximum(), high);
        EXPECT_EQ(dialog.bpmSpin->value(), tempo);
    }
    // A tempo of the wrong type throws from the constructor, so no dialog comes into being.
    EXPECT_THROW(zoza::TempoDialog(Json({{"tempo", "fast"}}), nullptr, QString()), Json::type_error);
    zoza::TempoDialog dialog(zoza::templateFor("Song"), nullptr, QString());
    const Json before = dialog.result;
    // Emitting the signal stands in for a click on the link. Rejected is also the code of a dialog
    // that was never closed, so the flag checked below is what shows that the link was handled.
    emit dialog.findChild<QLabel*>("TempoMixTableHelp")->linkActivated(QStringLiteral("mix-table"));
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.mixTableRequested);
    EXPECT_EQ(dialog.result, before);
}

TEST(RepeatDialogs, CountsAndEndingBits)
{
    ensureTestApplication("Zoza Zororo");
    const Json plain = header();
    zoza::RepeatCloseDialog fresh(plain, nullptr);
    EXPECT_EQ(fresh.countSpin->value(), 2);
    EXPECT_EQ(fresh.countSpin->minimum(), 2);
    EXPECT_EQ(fresh.countSpin->maximum(), 99);
    fresh.countSpin->setValue(5);
    fresh.accept();
    Json expected = plain;
    // The header stores the repeats after the first pass, one less than the count shown: 5 is
    // written as 4.
    expected["repeatClose"] = 4;
    EXPECT_EQ(fresh.result, expected);

    Json many = plain;
    many["repeatClose"] = 150;
    zoza::RepeatCloseDialog stored(many, nullptr);
    // A stored 150 shows as 151, beyond the usual 99, and the maximum grows to fit it.
    EXPECT_EQ(stored.countSpin->value(), 151);
    EXPECT_EQ(stored.countSpin->maximum(), 151);

    Json endings = plain;
    // Bit n stands for ending n + 1, so 5, with bits 0 and 2 set, ticks endings 1 and 3.
    endings["repeatAlternative"] = 5 | 512; // bit 9 has no box
    zoza::AlternateEndingsDialog dialog(endings, nullptr);
    QStringList ticked;
    for (QCheckBox* box : dialog.endingBoxes) {
        if (box->isChecked())
            ticked << box->objectName();
    }
    EXPECT_EQ(ticked, QStringList({"AlternateEnding_1", "AlternateEnding_3"}));
    dialog.findChild<QCheckBox*>("AlternateEnding_8")->setChecked(true);
    dialog.accept();
    // Ending 8 is bit 7, so the result is 1 + 4 + 128 = 133. The stored 512 is gone, because the
    // value is built from the boxes alone.
    EXPECT_EQ(dialog.result["repeatAlternative"], 133);
    for (QCheckBox* box : dialog.endingBoxes)
        box->setChecked(false);
    dialog.accept();
    EXPECT_EQ(dialog.result["repeatAlternative"], 0);
    EXPECT_THROW(zoza::RepeatCloseDialog(Json({{"repeatClose", "x"}}), nullptr), Json::type_error);
}

// The key counts sharps as positive and flats as negative; the second number is the mode, 0 for
// major and 1 for minor.
Json keyHeader(int key, int minor)
{
    Json h = header();
    h["keySignature"]["value"] = {key, minor};
    return h;
}

TEST(KeySignatureDialog, ModesNamesAndResult)
{
    ensureTestApplication("Zoza Zororo");
    struct Case
    {
        int key;
        int minor;
        int selected;
        const char* text;
    };
    // Keys beyond seven accidentals are limited to 7 or -7, so 9 shows as C sharp and -12 as C
    // flat. Mode 3 is neither major nor minor, and its key is named as in major: 3 gives A.
    const Case cases[] = {
        {1, 0, 1, "G"}, {1, 1, 1, "E"}, {9, 0, 7, "C\u266F"}, {-12, 0, -7, "C\u266D"}, {3, 3, 3, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key * 10 + c.minor);
        zoza::KeySignatureDialog dialog(keyHeader(c.key, c.minor), nullptr, QString(), false);
        EXPECT_EQ(dialog.tonicBox->currentData().toInt(), c.selected);
        EXPECT_EQ(dialog.tonicBox->currentText(), QString::fromUtf8(c.text));
        EXPECT_EQ(dialog.modeGroup->checkedId(), c.minor);
        EXPECT_EQ(dialog.preview->key, c.selected);
    }
    // An imported mode keeps its own button and is written back.
    zoza::KeySignatureDialog imported(keyHeader(2, 3), nullptr, QString(), false);
    EXPECT_EQ(imported.modeGroup->checkedButton()->text(), "Imported (3)");
    imported.accept();
    EXPECT_EQ(imported.result["keySignature"]["value"], Json({2, 3}));

    // Switching the mode keeps the tonic letter: E major (4) becomes E minor (1).
    Json h = keyHeader(4, 0);
    // A member the dialog does not know, to show that it edits the stored signature rather than
    // building a new one.
    h["keySignature"]["extra"] = "kept";
    zoza::KeySignatureDialog dialog(h, nullptr, QString(), true);
    dialog.findChild<QRadioButton*>("KeyMinor")->setChecked(true);
    EXPECT_EQ(dialog.tonicBox->currentText(), "E");
    EXPECT_EQ(dialog.tonicBox->currentData().toInt(), 1);
    EXPECT_EQ(dialog.preview->key, 1);
    // Unlike the dialogs above, this one passes true as the last argument, and its Apply To group
    // starts at Until Next Change.
    EXPECT_EQ(dialog.applyToGroup->checkedId(), 1);
    dialog.accept();
    Json expected = h;
    expected["keySignature"]["value"] = {1, 1};
    EXPECT_EQ(dialog.result, expected);
}

TEST(KeySignatureDialog, AccidentalsOnTheStaff)
{
    using Preview = zoza::KeySignaturePreview;
    EXPECT_TRUE(Preview::accidentalPositions(0, false).isEmpty());
    // Positions count staff spaces down from the top line, in the order the accidentals are
    // written: F sharp on the line at 0, C at 1.5 and G above the staff at -0.5.
    EXPECT_EQ(Preview::accidentalPositions(3, false), QList<double>({0, 1.5, -0.5}));
    EXPECT_EQ(Preview::accidentalPositions(-7, false), QList<double>({2, 0.5, 2.5, 1, 3, 1.5, 3.5}));
    // In the bass clef the seventh flat (F) would fall below the staff.
    EXPECT_EQ(Preview::accidentalPositions(-7, true).last(), 1.0);
}

Json meterHeader(int numerator, int denominator, Json beams)
{
    Json h = header();
    h["timeSignature"]["numerator"] = numerator;
    h["timeSignature"]["denominator"]["value"] = denominator;
    h["timeSignature"]["beams"] = std::move(beams);
    return h;
}

QList<int> beamValues(const zoza::TimeSignatureDialog& dialog)
{
    QList<int> values;
    for (const QSpinBox* box : dialog.beamBoxes)
        values << box->value();
    return values;
}

bool okEnabled(const zoza::TimeSignatureDialog& dialog)
{
    return dialog.buttonBox->button(QDialogButtonBox::Ok)->isEnabled();
}

// The total counts eighths, numerator * 8 / denominator. The last box takes what the first three
// leave, so 5/4 gives 2, 2, 2, 4. For 3/16 the total is 1.5, which whole groups cannot fill, so
// the boxes are disabled and OK stays available. For 128/1 the last box stops at 128, the sum
// misses 1024, and OK is disabled.
TEST(TimeSignatureDialog, DefaultGroupingOfEachMeter)
{
    ensureTestApplication("Zoza Zororo");
    struct Case
    {
        const char* numerator;
        const char* denominator;
        QList<int> beams;
        bool enabled;
        const char* total;
        bool ok;
    };
    const Case cases[] = {
        {"4", "4", {2, 2, 2, 2}, true, "8", true},     {"3", "4", {2, 2, 2, 0}, true, "6", true},
        {"5", "4", {2, 2, 2, 4}, true, "10", true},    {"6", "8", {3, 3, 0, 0}, true, "6", true},
        {"7", "8", {2, 2, 2, 1}, true, "7", true},     {"12", "8", {3, 3, 3, 3}, true, "12", true},
        {"3", "16", {0, 0, 0, 0}, false, "1.5", true}, {"", "4", {0, 0, 0, 0}, true, "0", false},
        {"128", "1", {2, 2, 2, 128}, true, "1024", false},
    };
    // One dialog serves all the cases, each starting from the meter before it. It opens in 5/4, so
    // that the first case, 4/4, is a real change and replaces the stored groups of one.
    zoza::TimeSignatureDialog dialog(meterHeader(5, 4, {1, 1, 1, 1}), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.numerator) + "/" + c.denominator);
        dialog.denominatorBox->setCurrentText(QString::fromLatin1(c.denominator));
        dialog.numeratorBox->setCurrentText(QString::fromLatin1(c.numerator));
        EXPECT_EQ(beamValues(dialog), c.beams);
        EXPECT_EQ(dialog.beamBoxes[0]->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.totalLabel->text(), QString::fromLatin1(c.total));
        EXPECT_EQ(okEnabled(dialog), c.ok);
        // isHidden() reports the label's own state, which works although the dialog is never
        // shown; isVisible() would be false throughout.
        EXPECT_EQ(dialog.errorLabel->isHidden(), c.ok);
    }
}

TEST(TimeSignatureDialog, StoredBeamsErrorsAndAnUnlistedDenominator)
{
    ensureTestApplication("Zoza Zororo");
    zoza::TimeSignatureDialog dialog(meterHeader(4, 4, {3, 3, 2, 0}), nullptr);
    // Stored groups that add up, 3 + 3 + 2 = 8, are shown as they are and not replaced by the
    // default twos.
    EXPECT_EQ(beamValues(dialog), QList<int>({3, 3, 2, 0}));
    EXPECT_EQ(dialog.totalLabel->text(), "8");
    EXPECT_TRUE(okEnabled(dialog));
    EXPECT_EQ(dialog.applyToGroup->checkedId(), 1);
    // The two edits leave 3 + 2 + 0 + 0 = 5 against a total of 8.
    dialog.beamBoxes[1]->setValue(2);
    dialog.beamBoxes[2]->setValue(0);
    EXPECT_FALSE(okEnabled(dialog));
    EXPECT_EQ(dialog.errorLabel->text(), "Beam groups must add up to the total.");

    // A denominator the list does not offer stays what the bar holds, so OK
    // without a touch keeps the meter.
    zoza::TimeSignatureDialog unlisted(meterHeader(7, 64, {2, 2, 2, 2}), nullptr);
    EXPECT_EQ(unlisted.denominatorBox->currentText(), "64");
    EXPECT_EQ(unlisted.numeratorBox->currentText(), "7");
    // The list still begins with 1, so the stored 64 has not pushed in ahead of the regular
    // choices.
    EXPECT_EQ(unlisted.denominatorBox->findText("1"), 0);
    // 7/64 comes to 0.875 eighths, a fraction like 3/16, and the stored groups, which add up to 8,
    // do not block OK.
    EXPECT_TRUE(okEnabled(unlisted));
}

} // namespace
