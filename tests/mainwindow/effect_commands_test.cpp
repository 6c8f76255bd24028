// The effect, notation, dynamic, bar-completion and track-list commands as the
// window runs them: from the triggered action, with the score view's cursor
// and range selection, to the window's new score.

#include "window_fixture.h"

#include "action_states.h"
#include "effect_commands.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "music/music_fixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

using json = zoza::Json;
using music::beat;
using music::note;

class EffectCommands : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        window = makeWindow();
        // Bar 1: a two-note chord, a note, a tied note; bar 2: one quarter.
        json track = music::track();
        music::addMeasure(
            track, {beat(4, {note(1, 5), note(2, 7)}), beat(4, {note(1, 3)}), beat(2, {note(1, 3, 2)})});
        music::addMeasure(track, {beat(4, {note(3, 2)})});
        install(music::document({track}));
    }

    void install(json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    void run(const char* id)
    {
        QAction* action = window->actions.value(QLatin1String(id));
        ASSERT_NE(action, nullptr) << id;
        // Tests move the cursor by its fields; the window refreshes its
        // action states after every cursor move.
        window->actionStates->sync(1);
        action->trigger();
    }

    void at(int bar, int beatIndex, int string)
    {
        window->scorePage->cursorBar = bar;
        window->scorePage->cursorVoice = 0;
        window->scorePage->cursorBeat = beatIndex;
        window->scorePage->cursorString = string;
    }

    void selectBars(int first, int last)
    {
        window->scorePage->selectionActive = true;
        window->scorePage->selectWholeBars = true;
        window->scorePage->selectionAnchor = {first, 0};
        window->scorePage->selectionEnd = {last, 0};
    }

    const json& beatAt(int bar, int beatIndex, int track = 0) const
    {
        return window->score
            ->document["song"]["tracks"][track]["measures"][bar]["voices"][0]["beats"][beatIndex];
    }

    const json& noteAt(int bar, int beatIndex, int noteIndex) const
    {
        return beatAt(bar, beatIndex)["notes"][noteIndex];
    }

    bool palmMuted(int bar, int beatIndex, int noteIndex) const
    {
        return noteAt(bar, beatIndex, noteIndex)["effect"].value("palmMute", false);
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(EffectCommands, TogglesTakeTheCursorNoteOrTheSelectionAndRespectTheGuards)
{
    at(0, 0, 2);
    run("NoteEffect_PalmMute");
    EXPECT_TRUE(palmMuted(0, 0, 1));
    EXPECT_FALSE(palmMuted(0, 0, 0));
    // The cursor stays where it was.
    EXPECT_EQ(window->scorePage->cursorString, 2);

    // A selection of whole bars: every normal note gets it (one had it), the
    // tied note does not; again, all lose it.
    selectBars(0, 1);
    run("NoteEffect_PalmMute");
    EXPECT_TRUE(palmMuted(0, 0, 0) && palmMuted(0, 0, 1) && palmMuted(0, 1, 0) && palmMuted(1, 0, 0));
    EXPECT_FALSE(palmMuted(0, 2, 0));
    run("NoteEffect_PalmMute");
    EXPECT_FALSE(palmMuted(0, 0, 0) || palmMuted(0, 0, 1) || palmMuted(0, 1, 0) || palmMuted(1, 0, 0));

    // While a playhead is shown the flag toggles refuse; tremolo picking and
    // slides still work.
    window->scorePage->selectionActive = false;
    window->scorePage->playheadTick = 0;
    at(0, 1, 1);
    // The window disables every editing action then; the commands below are
    // called directly to show their own guards.
    const zoza::Json untouched = noteAt(0, 1, 0);
    run("NoteEffect_TremoloPicking_2");
    EXPECT_EQ(noteAt(0, 1, 0), untouched);
    window->effectCommands->toggleNoteEffect(QStringLiteral("NoteEffect_Staccato"));
    EXPECT_FALSE(noteAt(0, 1, 0)["effect"].value("staccato", false));
    window->effectCommands->tremoloPickingCommand(16);
    EXPECT_EQ(noteAt(0, 1, 0)["effect"]["tremoloPicking"]["duration"]["value"], 16);
    window->effectCommands->slideCommand(2);
    ASSERT_EQ(noteAt(0, 1, 0)["effect"]["slides"].size(), 1u);
    EXPECT_EQ(noteAt(0, 1, 0)["effect"]["slides"][0]["value"], 2);
}

TEST_F(EffectCommands, DynamicsFollowTheChordSettingAndSetTheEntryVelocity)
{
    at(0, 0, 1);
    run("Dynamic_mf");
    EXPECT_EQ(noteAt(0, 0, 0)["velocity"], 79);
    EXPECT_NE(noteAt(0, 0, 1)["velocity"], 79);
    EXPECT_EQ(window->noteInputVelocity, 79);

    window->dynamicsToChord = true;
    run("Dynamic_ff");
    EXPECT_EQ(noteAt(0, 0, 0)["velocity"], 111);
    EXPECT_EQ(noteAt(0, 0, 1)["velocity"], 111);

    // A selection takes every note, the tied one too, whatever the setting.
    window->dynamicsToChord = false;
    selectBars(0, 0);
    run("Dynamic_ppp");
    EXPECT_EQ(noteAt(0, 1, 0)["velocity"], 15);
    EXPECT_EQ(noteAt(0, 2, 0)["velocity"], 15);
    EXPECT_EQ(noteAt(0, 0, 1)["velocity"], 15);
    EXPECT_EQ(window->noteInputVelocity, 15);
}

TEST_F(EffectCommands, AccentsRaiseAndRestoreTheVelocity)
{
    at(0, 1, 1);
    run("Dynamic_f"); // 95
    run("NoteEffect_Accent");
    EXPECT_EQ(noteAt(0, 1, 0)["velocity"], 111);
    run("NoteEffect_HeavyAccent");
    EXPECT_EQ(noteAt(0, 1, 0)["velocity"], 127);
    EXPECT_FALSE(noteAt(0, 1, 0)["effect"]["accentuatedNote"].get<bool>());
    run("NoteEffect_HeavyAccent");
    EXPECT_EQ(noteAt(0, 1, 0)["velocity"], 95);
}

TEST_F(EffectCommands, BeatMarksFingersAndWahChangeTheCursorBeat)
{
    at(0, 0, 2);
    run("Fingering_Right2");
    EXPECT_EQ(noteAt(0, 0, 1)["effect"]["rightHandFinger"]["value"], 2);
    EXPECT_NE(noteAt(0, 0, 0)["effect"]["rightHandFinger"]["value"], 2);
    run("Fingering_Right2");
    EXPECT_EQ(noteAt(0, 0, 1)["effect"]["rightHandFinger"]["value"], -1);

    run("BeatEffect_Slap");
    EXPECT_EQ(beatAt(0, 0)["effect"]["slapEffect"]["value"], 2);

    run("WahWah_Open");
    EXPECT_EQ(beatAt(0, 0)["effect"]["mixTableChange"]["wah"]["value"], 0);
    run("WahWah_Open");
    EXPECT_TRUE(beatAt(0, 0)["effect"]["mixTableChange"].is_null());

    // Marks go to the cursor beat also when a range selection lies elsewhere.
    selectBars(0, 0);
    at(1, 0, 3);
    // The window disables fingering while a selection is shown; the command
    // itself still marks only the cursor beat.
    window->effectCommands->notationMarkCommand(QStringLiteral("Fingering_Left1"));
    EXPECT_EQ(noteAt(1, 0, 0)["effect"]["leftHandFinger"]["value"], 1);
}

TEST_F(EffectCommands, TrackListMovesAndRemovesTracksWithTheCursor)
{
    json first = music::track();
    first["name"] = "First";
    json second = music::track();
    second["name"] = "Second";
    json third = music::track();
    third["name"] = "Third";
    json document = music::document({first, second, third});
    document["song"]["lyrics"]["trackChoice"] = 3;
    install(std::move(document));
    const auto names = [this] {
        std::vector<std::string> out;
        for (const json& track : window->score->document["song"]["tracks"])
            out.push_back(track["name"].get<std::string>() + "/" +
                          std::to_string(track["number"].get<int>()));
        return out;
    };

    window->selectTrack(2);
    run("Track_MoveUp");
    EXPECT_EQ(names(), (std::vector<std::string>{"First/1", "Third/2", "Second/3"}));
    EXPECT_EQ(window->scorePage->currentTrack, 1);
    EXPECT_EQ(window->score->document["song"]["lyrics"]["trackChoice"], 2);

    run("Track_Remove");
    EXPECT_EQ(names(), (std::vector<std::string>{"First/1", "Second/2"}));
    EXPECT_EQ(window->score->document["song"]["lyrics"]["trackChoice"], 0);
    run("Track_Remove");
    EXPECT_EQ(names(), (std::vector<std::string>{"First/1"}));
    EXPECT_EQ(window->scorePage->currentTrack, 0);
    run("Track_Remove"); // the only track stays
    EXPECT_EQ(names(), (std::vector<std::string>{"First/1"}));
}

TEST_F(EffectCommands, CompleteBarsDialogNeedsATrackAndFillsTheBar)
{
    bool okWhileUnchecked = true;
    bool okWhenChecked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "CompleteBarsDialog");
        auto* tracks = dialog->findChild<QListWidget*>("TrackScope");
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        tracks->item(0)->setCheckState(Qt::Unchecked);
        okWhileUnchecked = ok->isEnabled();
        tracks->item(0)->setCheckState(Qt::Checked);
        okWhenChecked = ok->isEnabled();
        ok->click();
    });
    at(1, 0, 3);
    run("Tools_CompleteBarsWithRests");
    EXPECT_FALSE(okWhileUnchecked);
    EXPECT_TRUE(okWhenChecked);
    // Bar 2 held one quarter: three quarter rests follow it, each starting
    // where the one before ends.
    const json& beats = window->score->document["song"]["tracks"][0]["measures"][1]["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 4u);
    for (std::size_t i = 1; i < beats.size(); ++i) {
        EXPECT_EQ(beats[i]["status"]["value"], 2) << i;
        EXPECT_EQ(beats[i]["start"].get<int>(), beats[0]["start"].get<int>() + 960 * int(i)) << i;
    }
    // Bar 1 was full and is left alone.
    EXPECT_EQ(window->score->document["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"].size(), 3u);
}

} // namespace
