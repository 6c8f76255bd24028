// The tool dialogs over a range: the let ring, palm mute and dynamics setup,
// transpose, automatic finger positioning and modal shift, each from a small
// song to the edited song it hands back; and the scale detection window.

#include "finger_positioning_dialog.h"
#include "modal_shift_dialog.h"
#include "music_libraries.h"
#include "scale_detection_dialog.h"
#include "string_setup_dialog.h"
#include "transpose_dialog.h"

#include "music/music_fixtures.h"
#include "shell/shell_test_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using json = zoza::Json;
using music::beat;
using music::note;

// Track 0: bar 0 voice 0 holds s1.0 | s2.1 + s3.2 | rest | dead s1.5 and
// voice 1 s6.3; bar 1 holds s1.3 with a live grace (fret 2) and a trill
// (fret 5), then s2.3 with a dead grace (fret 4); bar 2 holds s4.2 (an E).
// Track 1 is a percussion track with one note.
json toolSong()
{
    json guitar = music::track();
    music::addMeasure(guitar,
                      {beat(4, {note(1, 0)}), beat(4, {note(2, 1), note(3, 2)}), beat(4), beat(4, {note(1, 5, 3)})},
                      {beat(1, {note(6, 3)})});
    json graced = note(1, 3);
    graced["effect"]["grace"] = {{"$type", "GraceEffect"}, {"fret", 2}, {"isDead", false}};
    graced["effect"]["trill"] = {{"$type", "TrillEffect"}, {"fret", 5}};
    json deadGrace = note(2, 3);
    deadGrace["effect"]["grace"] = {{"$type", "GraceEffect"}, {"fret", 4}, {"isDead", true}};
    music::addMeasure(guitar, {beat(2, {graced}), beat(2, {deadGrace})});
    music::addMeasure(guitar, {beat(1, {note(4, 2)})});
    json drums = music::track();
    drums["isPercussionTrack"] = true;
    music::addMeasure(drums, {beat(1, {note(1, 36)})});
    return music::document({guitar, drums})["song"];
}

const json& notesAt(const json& song, int track, int bar, int voice, int beatIndex)
{
    return song["tracks"][track]["measures"][bar]["voices"][voice]["beats"][beatIndex]["notes"];
}

// "string.fret" of every note of voice 0 of a bar, beats separated by "|".
std::string frets(const json& song, int track, int bar, int voice = 0)
{
    std::string text;
    for (const json& b : song["tracks"][track]["measures"][bar]["voices"][voice]["beats"]) {
        if (!text.empty())
            text += '|';
        std::string notes;
        for (const json& n : b["notes"])
            notes += (notes.empty() ? "" : "+") + std::to_string(n["string"].get<int>()) + "." +
                     std::to_string(n["value"].get<int>());
        text += notes.empty() ? "-" : notes;
    }
    return text;
}

// Runs `answer` on the first message box that opens while the timer lives.
class BoxAnswer
{
public:
    explicit BoxAnswer(std::function<void(QMessageBox&)> answer) : answer(std::move(answer))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen << box->windowTitle() + QStringLiteral(": ") + box->text();
                this->answer(*box);
            }
        });
        timer.start();
    }
    QStringList seen;

private:
    std::function<void(QMessageBox&)> answer;
    QTimer timer;
};

void clickButton(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text) {
            button->click();
            return;
        }
    box.reject();
}

int scaleNamed(const char* name)
{
    const auto& library = zoza::scaleLibrary();
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String(name))
            return int(i);
    return -1;
}

class ToolDialogs : public ::testing::Test
{
protected:
    void SetUp() override { ensureTestApplication("tool_dialogs_test"); }
    QTemporaryDir folder;
    QString settings() const { return folder.path() + QStringLiteral("/tools.ini"); }
};

} // namespace

TEST_F(ToolDialogs, StringSetupsWriteTheChosenValuePerString)
{
    // Every note starts with velocity 50, let ring on and palm mute off.
    json song = toolSong();
    for (json& measure : song["tracks"][0]["measures"])
        for (json& voice : measure["voices"])
            for (json& b : voice["beats"])
                for (json& n : b["notes"]) {
                    n["velocity"] = 50;
                    n["effect"]["letRing"] = true;
                }
    struct Case {
        const char* key;
        std::vector<std::pair<int, int>> choices; // string, choice index (-1: the initial one)
        bool selection;
        const char* expected; // bar 0: s1.0, s2.1, s3.2, dead s1.5, voice 1 s6.3
    };
    const Case cases[] = {
        {"letRing", {{1, 1}}, false, "0 1 1 0 1"},
        {"letRing", {{1, 1}, {6, 1}}, false, "0 1 1 0 0"},
        {"palmMute", {{2, -1}, {3, 1}}, false, "0 1 0 0 0"},
        {"velocity", {{1, -1}}, false, "95 50 50 95 50"},
        {"velocity", {{1, 0}, {2, 7}}, false, "15 127 50 15 50"},
        // The selection holds the second and third beat of voice 0 only.
        {"velocity", {{1, 2}, {2, 2}}, true, "50 47 50 50 50"},
    };
    for (const Case& c : cases) {
        zoza::dialogs::Selector dialog(song, 0, 0, QString::fromLatin1(c.key), nullptr);
        if (c.selection)
            dialog.setSelection(0, 0, 1920, 2880);
        for (auto [string, choice] : c.choices) {
            dialog.findChild<QCheckBox*>(QStringLiteral("AffectedString_%1").arg(string))->setChecked(true);
            if (choice >= 0)
                dialog.findChild<QComboBox*>(QStringLiteral("StringValue_%1").arg(string))->setCurrentIndex(choice);
        }
        dialog.accept();
        ASSERT_EQ(dialog.QDialog::result(), QDialog::Accepted) << c.key;
        const json& r = dialog.result;
        const json* written[] = {&notesAt(r, 0, 0, 0, 0)[0], &notesAt(r, 0, 0, 0, 1)[0], &notesAt(r, 0, 0, 0, 1)[1],
                                 &notesAt(r, 0, 0, 0, 3)[0], &notesAt(r, 0, 0, 1, 0)[0]};
        std::string text;
        for (const json* n : written) {
            const json& value = std::string(c.key) == "velocity" ? (*n)["velocity"] : (*n)["effect"][c.key];
            text += (text.empty() ? "" : " ") + (value.is_boolean() ? std::string(value.get<bool>() ? "1" : "0")
                                                                     : std::to_string(value.get<int>()));
        }
        EXPECT_EQ(text, c.expected) << c.key;
        // The range starts at bar 1: the first bar of the song.
        EXPECT_EQ(r["tracks"][1], song["tracks"][1]);
    }
}

TEST_F(ToolDialogs, StringSetupNeedsAStringAndTheSelectionDrivesTheBars)
{
    const json song = toolSong();
    zoza::dialogs::Selector dialog(song, 0, 1, QStringLiteral("palmMute"), nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("PalmMuteDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Palm Mute Setup"));
    EXPECT_EQ(dialog.stringChecks.size(), 6);
    EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("FirstBar"))->value(), 1);
    dialog.accept();
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("DialogError"))->text(),
              QStringLiteral("Select at least one string."));
    EXPECT_EQ(dialog.QDialog::result(), 0);

    auto* first = dialog.findChild<QSpinBox*>(QStringLiteral("FirstBar"));
    auto* last = dialog.findChild<QSpinBox*>(QStringLiteral("LastBar"));
    dialog.setSelection(1, 2, 4800, 12000);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_EQ(first->value(), 2);
    EXPECT_EQ(last->value(), 3);
    dialog.useSelection->setChecked(false);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(first->value(), 2);
}

TEST_F(ToolDialogs, TransposeShiftsTheScopeAndRefingers)
{
    const json song = toolSong();
    struct Case {
        int semitones;
        const char* scope; // "whole", "bars", "selection"
        bool allTracks;
        bool wholeBars;
        const char* bar0voice0;
        const char* bar0voice1;
        const char* bar1;
    };
    // A string-1 note 2 semitones up stays on string 1; the dead note keeps
    // its fret; the re-fingering decides the final strings.
    const Case cases[] = {
        {2, "whole", false, false, "1.2|2.3+3.4|-|1.5", "6.5", "1.5|2.5"},
        {0, "whole", false, false, "1.0|2.1+3.2|-|1.5", "6.3", "1.3|2.3"},
        {-1, "bars", false, false, "1.0|2.1+3.2|-|1.5", "6.3", "1.2|2.2"},
        // Selection of bar 0, second beat only, cursor voice 0.
        {2, "selection", false, false, "1.0|2.3+3.4|-|1.5", "6.3", "1.3|2.3"},
        // Whole bars: voice 1 at the selected ticks too (its beat starts earlier: unchanged).
        {2, "selection", false, true, "1.0|2.3+3.4|-|1.5", "6.3", "1.3|2.3"},
    };
    for (const Case& c : cases) {
        zoza::dialogs::Transpose dialog(song, 0, 1, nullptr, QString());
        dialog.semitones->setValue(c.semitones);
        dialog.setSelection(0, 0, 1920, 2000, 0, c.wholeBars);
        if (std::string(c.scope) == "whole")
            dialog.scope.wholeTrack->setChecked(true);
        else if (std::string(c.scope) == "bars")
            dialog.scope.barRange->setChecked(true);
        dialog.scope.allTracks->setChecked(c.allTracks);
        dialog.accept();
        ASSERT_EQ(dialog.QDialog::result(), QDialog::Accepted);
        const json& r = dialog.result;
        EXPECT_EQ(frets(r, 0, 0), c.bar0voice0) << c.semitones << c.scope;
        EXPECT_EQ(frets(r, 0, 0, 1), c.bar0voice1) << c.semitones << c.scope;
        EXPECT_EQ(frets(r, 0, 1), c.bar1) << c.semitones << c.scope;
        EXPECT_EQ(r["tracks"][1], song["tracks"][1]);
    }

    // Grace and trill frets move with their note; a dead grace note stays.
    zoza::dialogs::Transpose dialog(song, 0, 1, nullptr, QString());
    dialog.semitones->setValue(2);
    dialog.accept();
    const json& graced = notesAt(dialog.result, 0, 1, 0, 0)[0];
    EXPECT_EQ(graced["effect"]["grace"]["fret"], 4);
    EXPECT_EQ(graced["effect"]["trill"]["fret"], 7);
    EXPECT_EQ(notesAt(dialog.result, 0, 1, 0, 1)[0]["effect"]["grace"]["fret"], 4);
}

TEST_F(ToolDialogs, TransposeOnlyPercussionAndUnplayableNotes)
{
    const json song = toolSong();
    {
        zoza::dialogs::Transpose dialog(song, 1, 0, nullptr, QString());
        dialog.semitones->setValue(5);
        dialog.accept();
        EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
        EXPECT_EQ(dialog.result, song);
    }
    // 48 semitones up puts fret 20 of the first string (84) above MIDI 127.
    json high = song;
    high["tracks"][0]["measures"][2]["voices"][0]["beats"][0]["notes"][0] = note(1, 20);
    zoza::dialogs::Transpose dialog(high, 0, 0, nullptr, QString());
    dialog.semitones->setValue(48);
    {
        BoxAnswer goBack([](QMessageBox& box) { clickButton(box, QStringLiteral("Go Back")); });
        dialog.accept();
        ASSERT_EQ(goBack.seen.size(), 1);
        EXPECT_TRUE(goBack.seen[0].startsWith(QStringLiteral("Transpose: Some notes cannot be played")));
        EXPECT_EQ(dialog.QDialog::result(), 0);
        EXPECT_EQ(dialog.result, high);
    }
    BoxAnswer remove([](QMessageBox& box) { clickButton(box, QStringLiteral("Delete Unplayable Notes")); });
    dialog.accept();
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
    EXPECT_EQ(frets(dialog.result, 0, 2), "-");
    for (const json& measure : dialog.result["tracks"][0]["measures"])
        for (const json& b : measure["voices"][0]["beats"])
            for (const json& n : b["notes"])
                EXPECT_LE(n["value"].get<int>() + music::standardTuning[n["string"].get<int>() - 1], 127);
}

TEST_F(ToolDialogs, TransposeRemembersItsChoices)
{
    const json song = toolSong();
    {
        zoza::dialogs::Transpose dialog(song, 0, 0, nullptr, settings());
        dialog.semitones->setValue(-3);
        dialog.scope.barRange->setChecked(true);
        dialog.scope.lastBar->setValue(3);
        dialog.scope.firstBar->setValue(2);
        dialog.reject();
    }
    {
        zoza::dialogs::Transpose dialog(song, 0, 0, nullptr, settings());
        EXPECT_EQ(dialog.semitones->value(), -3);
        EXPECT_TRUE(dialog.scope.barRange->isChecked());
        EXPECT_EQ(dialog.scope.firstBar->value(), 2);
        EXPECT_EQ(dialog.scope.lastBar->value(), 3);
        dialog.setSelection(0, 0, 960, 960, 0, false);
        EXPECT_TRUE(dialog.scope.selectionOnly->isEnabled());
        EXPECT_FALSE(dialog.scope.selectionOnly->isChecked());
        dialog.scope.selectionOnly->setChecked(true);
        dialog.reject();
    }
    zoza::dialogs::Transpose withoutSelection(song, 0, 0, nullptr, settings());
    EXPECT_FALSE(withoutSelection.scope.selectionOnly->isEnabled());
    EXPECT_TRUE(withoutSelection.scope.wholeTrack->isChecked());
    withoutSelection.setSelection(0, 0, 960, 960, 0, false);
    EXPECT_TRUE(withoutSelection.scope.selectionOnly->isChecked());
}

TEST_F(ToolDialogs, FingerPositioningTouchesOnlyTheCursorTrackRange)
{
    json song = toolSong();
    // An E4 on string 2 at fret 5 is placed on the open first string.
    song["tracks"][0]["measures"][2]["voices"][0]["beats"][0]["notes"][0] = note(2, 5);
    zoza::dialogs::ToolOptions dialog(song, 0, 2, nullptr);
    EXPECT_EQ(dialog.FirstBar->value(), 3);
    EXPECT_EQ(dialog.LastBar->value(), 3);
    dialog.accept();
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
    EXPECT_EQ(frets(dialog.result, 0, 2), "1.0");
    EXPECT_EQ(dialog.result["tracks"][0]["measures"][0], song["tracks"][0]["measures"][0]);
    EXPECT_EQ(dialog.result["tracks"][1], song["tracks"][1]);

    zoza::dialogs::ToolOptions drums(song, 1, 0, nullptr);
    drums.accept();
    EXPECT_EQ(drums.result, song);
}

TEST_F(ToolDialogs, ModalShiftCountsMatchingNotes)
{
    const json song = toolSong();
    const int major = scaleNamed("Major Scale");
    ASSERT_GE(major, 0);
    struct Case {
        int root;
        int scale;
        const char* scope;
        std::vector<int> shifts;
        const char* label;
    };
    // Pitches counted (dead note left out): 64, 60, 57, 43 in bar 0; 67, 62
    // in bar 1; 52 in bar 2.
    const Case cases[] = {
        {0, major, "whole", {}, "7/7 notes matching"},
        {2, major, "whole", {}, "6/7 notes matching"},  // D major holds all but the C
        {0, major, "bars", {}, "4/4 notes matching"},   // bar 0 only
        {0, major, "whole", {1}, "2/7 notes matching"}, // a semitone up only the Es become Fs
    };
    for (const Case& c : cases) {
        zoza::dialogs::ModalShift dialog(song, 0, 0, false, nullptr, QString(), c.shifts);
        dialog.setCurrentScale(c.root, c.scale);
        if (std::string(c.scope) == "bars")
            dialog.scope.barRange->setChecked(true);
        EXPECT_EQ(dialog.matchLabel->text(), QString::fromLatin1(c.label)) << c.root << " " << c.scope;
    }
    // A scope without notes; out-of-range presets change nothing.
    zoza::dialogs::ModalShift empty(song, 1, 0, false, nullptr, QString(), {});
    EXPECT_EQ(empty.matchLabel->text(), QStringLiteral("0/0 notes matching"));
    empty.setCurrentScale(12, 0);
    empty.setCurrentScale(0, int(zoza::scaleLibrary().size()));
    EXPECT_EQ(empty.rootCombo->currentIndex(), 0);
    EXPECT_EQ(empty.currentScaleButton->property("ScaleIndex").toInt(), 0);
    EXPECT_EQ(empty.targetScaleButton->property("ScaleIndex").toInt(), scaleNamed("Natural Minor"));
}

TEST_F(ToolDialogs, ModalShiftMapsDegreesAndRefingers)
{
    json song = toolSong();
    const int major = scaleNamed("Major Scale");
    const int minor = scaleNamed("Natural Minor");
    const int arpeggio = scaleNamed("Major Arpeggio");
    ASSERT_GE(arpeggio, 0);
    // Bar 2: an E on the D string (fret 2), an F# (fret 4), a G (fret 5) and a D (fret 0).
    song["tracks"][0]["measures"][2]["voices"][0]["beats"] =
        json::array({beat(4, {note(4, 2)}), beat(4, {note(4, 4)}), beat(4, {note(4, 5)}), beat(4, {note(4, 0)})});
    json whole = {{"song", song}};
    zoza::recomputeTimeline(whole);
    song = whole["song"];
    struct Case {
        int target;
        const char* bar2;
    };
    const Case cases[] = {
        {minor, "4.1|4.4|4.5|4.0"},    // the third becomes minor; F# is outside C major
        {arpeggio, "4.5|4.4|4.5|4.2"}, // E (third degree) becomes G; G has no fifth target; D becomes E
        {major, "4.2|4.4|4.5|4.0"},    // the same scale keeps every fret
    };
    for (const Case& c : cases) {
        zoza::dialogs::ModalShift dialog(song, 0, 0, false, nullptr, QString(), {});
        dialog.setCurrentScale(0, major);
        dialog.targetScaleButton->setProperty("ScaleIndex", c.target);
        dialog.scope.barRange->setChecked(true);
        dialog.scope.lastBar->setValue(3);
        dialog.scope.firstBar->setValue(3);
        dialog.accept();
        ASSERT_EQ(dialog.QDialog::result(), QDialog::Accepted);
        EXPECT_EQ(frets(dialog.result, 0, 2), c.bar2) << c.target;
        EXPECT_EQ(dialog.result["tracks"][0]["measures"][0], song["tracks"][0]["measures"][0]);
    }

    // Below the lowest open string a shifted note is raised by octaves: the
    // open low E as the third of C major becomes E flat, an octave up.
    json low = toolSong();
    low["tracks"][0]["measures"][2]["voices"][0]["beats"][0]["notes"][0] = note(6, 0);
    zoza::dialogs::ModalShift dialog(low, 0, 2, false, nullptr, QString(), {});
    dialog.setCurrentScale(0, major);
    dialog.targetScaleButton->setProperty("ScaleIndex", minor);
    dialog.scope.barRange->setChecked(true);
    dialog.accept();
    const json& moved = notesAt(dialog.result, 0, 2, 0, 0)[0];
    EXPECT_EQ(music::standardTuning[moved["string"].get<int>() - 1] + moved["value"].get<int>(), 51);
}

TEST_F(ToolDialogs, ModalShiftRemembersScopeAndRoot)
{
    const json song = toolSong();
    {
        zoza::dialogs::ModalShift dialog(song, 0, 0, false, nullptr, settings(), {});
        dialog.rootCombo->setCurrentIndex(9);
        dialog.scope.allTracks->setChecked(true);
        dialog.setSelectionRange(0, 0, 960, 960, 0, false);
        EXPECT_FALSE(dialog.scope.selectionOnly->isChecked());
        dialog.scope.selectionOnly->setChecked(true);
        dialog.reject();
    }
    QSettings stored(settings(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("ModalShift/Root")).toInt(), 9);
    EXPECT_EQ(stored.value(QStringLiteral("ModalShift/Scope")).toInt(), 1);
    zoza::dialogs::ModalShift again(song, 0, 0, false, nullptr, settings(), {});
    EXPECT_EQ(again.rootCombo->currentIndex(), 9);
    EXPECT_TRUE(again.scope.allTracks->isChecked());
    EXPECT_TRUE(again.scope.wholeTrack->isChecked());
    again.setSelectionRange(0, 0, 960, 960, 0, false);
    EXPECT_TRUE(again.scope.selectionOnly->isChecked());
    // Only the first beat of every voice of every track is in the selection.
    // A major over the E of voice 0 and the G of voice 1.
    EXPECT_EQ(again.matchLabel->text(), QStringLiteral("1/2 notes matching"));
}

TEST_F(ToolDialogs, ScaleDetectionRanksTheMelodysScaleFirst)
{
    json guitar = music::track();
    // C D E F | G A B C on the B and G strings.
    music::addMeasure(guitar, {beat(4, {note(2, 1)}), beat(4, {note(2, 3)}), beat(4, {note(1, 0)}), beat(4, {note(1, 1)})});
    music::addMeasure(guitar, {beat(4, {note(1, 3)}), beat(4, {note(1, 5)}), beat(4, {note(1, 7)}), beat(4, {note(1, 8)})});
    const json song = music::document({guitar})["song"];
    zoza::dialogs::IntelligentScaleDetection dialog(song, 0, 0, nullptr);
    ASSERT_GT(dialog.results->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.results->topLevelItem(0)->text(0), QStringLiteral("C Ionian Mode"));
    EXPECT_EQ(dialog.results->topLevelItem(0)->text(3), QStringLiteral("C, D, E, F, G, A, B"));
    EXPECT_EQ(dialog.results->currentItem(), dialog.results->topLevelItem(0));

    int root = -1;
    int scale = -1;
    dialog.resultCallback = [&](int r, int s) {
        root = r;
        scale = s;
    };
    dialog.setScale->click();
    EXPECT_EQ(root, 0);
    EXPECT_EQ(scale, scaleNamed("Ionian Mode"));
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);

    // Two semitones of notation shift move the root to D.
    zoza::dialogs::IntelligentScaleDetection shifted(song, 0, 0, nullptr);
    shifted.pitchOffsets = {2};
    shifted.analyze();
    EXPECT_EQ(shifted.results->topLevelItem(0)->text(0), QStringLiteral("D Ionian Mode"));

    // Only rests: no result and a hint.
    json rests = music::track();
    music::addMeasure(rests, {beat(1)});
    const json quiet = music::document({rests})["song"];
    zoza::dialogs::IntelligentScaleDetection none(quiet, 0, 0, nullptr);
    EXPECT_EQ(none.results->topLevelItemCount(), 0);
    EXPECT_EQ(none.results->toolTip(), QStringLiteral("No pitched notes in this range."));
    EXPECT_FALSE(none.setScale->isEnabled());
}
