// The piano roll's edits on the score: notes fitted to their length within a
// bar and tied across bars, strings chosen for pitches, bars appended past the
// end, drum lanes, effect toggles and string moves over selected notes; and
// through the window, each edit or list as one labelled undo step.

#include "window_fixture.h"

#include "editing_fixtures.h"
#include "internal/piano_roll_edits.h"

#include "compile_score.h"
#include "document_access.h"
#include "memory_undo_stack.h"
#include "piano_roll_edit.h"

#include <gtest/gtest.h>

namespace pr = zoza::pianoRoll;
using editfx::Voices;
using music::beat;
using music::note;
using zoza::Json;

namespace {

constexpr int barStart(int bar)
{
    return 960 + 3840 * bar;
}

// "2", "8.", "4r" (a rest), "4t" (a beat whose first note is a tie): the
// beats of a voice of a measure.
std::vector<std::string> shape(const Json& measure, int voice = 0)
{
    std::vector<std::string> out;
    for (const Json& b : measure["voices"][voice]["beats"]) {
        std::string s = std::to_string(b["duration"]["value"].get<int>());
        if (b["duration"]["isDotted"].get<bool>())
            s += ".";
        if (b["status"]["value"] == 2)
            s += "r";
        else if (!b["notes"].empty() && b["notes"][0]["type"]["value"] == 2)
            s += "t";
        out.push_back(s);
    }
    return out;
}

Json textRest(int value)
{
    Json b = beat(value);
    b["text"] = "x";
    return b;
}

PianoRollEdit edit(int kind, int bar, int beat, int note, int pitch, int tick, int targetTick, int targetPitch,
                   int length)
{
    PianoRollEdit e;
    e.kind = kind;
    e.bar = bar;
    e.beat = beat;
    e.note = note;
    e.pitch = pitch;
    e.tick = tick;
    e.targetTick = targetTick;
    e.targetPitch = targetPitch;
    e.length = length;
    return e;
}

// ---------------------------------------------------------------------------
// Fitting a note within its bar and continuing it into the next

struct PlaceCase
{
    const char* name;
    std::vector<Json> beats;
    int length;
    std::vector<std::string> expected;
};

TEST(PianoRollPlacement, TheNotesBeatIsCutToItsLengthOverPlainRests)
{
    const std::vector<PlaceCase> cases = {
        {"three rests absorbed, tied eighth", {beat(4, {note(1, 5)}), beat(4), beat(4), beat(4)}, 2400, {"2", "8t"}},
        {"a text rest is kept, gap refilled", {beat(4, {note(1, 5)}), beat(4), beat(4), textRest(4)}, 1920,
         {"2", "4r", "4r"}},
        {"dotted half meets the kept rest", {beat(4, {note(1, 5)}), beat(4), beat(4), textRest(4)}, 2880,
         {"2.", "4r"}},
        {"shortened before a note beat", {beat(2, {note(1, 5)}), beat(2, {note(2, 3)})}, 960, {"4", "4r", "2"}},
        {"shortened as the last beat", {beat(2, {note(1, 5)})}, 960, {"4"}},
        {"a shared beat stays", {beat(4, {note(1, 5), note(2, 5)}), beat(4)}, 1920, {"4", "4r"}},
        {"a tie note is not refitted", {beat(4, {note(1, 5, 2)}), beat(4)}, 1920, {"4t", "4r"}},
    };
    for (const PlaceCase& c : cases) {
        const zoza::Score score = zoza::compileScore(editfx::measures(c.beats));
        const Json& measures = score.document["song"]["tracks"][0]["measures"];
        pr::MeasureMap changed;
        pr::placePianoRollNote(measures, changed, score.tracks[0], 0, 0, 0, 0, c.length);
        ASSERT_EQ(changed.count(0), 1u) << c.name;
        EXPECT_EQ(shape(changed[0]), c.expected) << c.name;
        // Starts are retimed along the new beats.
        EXPECT_EQ(changed[0]["voices"][0]["beats"][0]["start"], barStart(0)) << c.name;
    }
    // The first piece keeps the beat's other contents and sounds through it.
    const zoza::Score score = zoza::compileScore(editfx::measures({beat(4, {note(1, 5)}), beat(4), beat(4), beat(4)}));
    pr::MeasureMap changed;
    pr::placePianoRollNote(score.document["song"]["tracks"][0]["measures"], changed, score.tracks[0], 0, 0, 0, 0, 2400);
    const Json& tied = changed[0]["voices"][0]["beats"][1];
    EXPECT_EQ(tied["start"], barStart(0) + 1920);
    EXPECT_EQ(tied["notes"][0]["string"], 1);
    EXPECT_EQ(tied["notes"][0]["value"], 5);
    EXPECT_EQ(changed[0]["voices"][0]["beats"][0]["notes"][0]["durationPercent"], 1.0);
}

TEST(PianoRollPlacement, ALengthPastTheBarContinuesInTiedNotes)
{
    const Json last = beat(4, {note(2, 7)});
    const zoza::Score score = zoza::compileScore(editfx::barsOf(
        {Voices{{beat(4), beat(4), beat(4), last}, {}}, Voices{{}, {}}, Voices{{beat(4, {note(2, 1)})}, {}}}));
    const Json& measures = score.document["song"]["tracks"][0]["measures"];
    const zoza::Track& track = score.tracks[0];

    // 2880 ticks from the last quarter: its own beat to the bar end, two tied
    // quarters in the next bar.
    pr::MeasureMap changed;
    EXPECT_TRUE(pr::resizePianoRollNote(measures, changed, track, 0, 0, 3, 0, 2880));
    EXPECT_EQ(changed[0]["voices"][0]["beats"][3]["notes"][0]["durationPercent"], 1.0);
    EXPECT_EQ(shape(changed[1]), (std::vector<std::string>{"4t", "4t"}));
    for (const Json& b : changed[1]["voices"][0]["beats"]) {
        EXPECT_EQ(b["notes"][0]["string"], 2);
        EXPECT_EQ(b["notes"][0]["value"], 7);
    }

    // Ending at the bar's end: nothing to continue.
    pr::MeasureMap own;
    EXPECT_TRUE(pr::resizePianoRollNote(measures, own, track, 0, 0, 3, 0, 960));
    EXPECT_EQ(own[0], measures[0]);

    // Into a beat that already holds a note on the same string; past the end.
    pr::MeasureMap blocked;
    EXPECT_FALSE(pr::resizePianoRollNote(measures, blocked, track, 0, 0, 3, 0, 960 + 3840 + 240));
    pr::MeasureMap past;
    EXPECT_FALSE(pr::resizePianoRollNote(measures, past, track, 0, 0, 3, 0, 960 + 3 * 3840 + 1));
}

// ---------------------------------------------------------------------------
// Strings and frets

TEST(PianoRollStrings, TheCheapestStringPlaysThePitch)
{
    zoza::Track guitar;
    guitar.stringCount = 6;
    guitar.tuning = music::standardTuning;
    zoza::Track twins = guitar;
    twins.stringCount = 3;
    twins.tuning = {50, 60, 50};
    zoza::Track capo = guitar;
    capo.offset = 3;
    zoza::Track banjo;
    banjo.stringCount = 5;
    banjo.tuning = {62, 59, 55, 50, 67};
    banjo.offset = 2;
    banjo.isBanjoTrack = true;

    struct Case
    {
        const char* name;
        const zoza::Track* track;
        int frets, pitch, current, string, fret;
    };
    const std::vector<Case> cases = {
        {"staying costs no change penalty", &guitar, 24, 64, 1, 1, 0},
        {"a move costs more than frets", &guitar, 24, 45, 1, 5, 0},
        {"current string kept higher up", &guitar, 24, 69, 3, 3, 14},
        {"equal costs take the lower string", &twins, 24, 52, 2, 1, 2},
        {"the fret count limits", &guitar, 5, 70, 1, 0, 0},
        {"below the capo is out", &capo, 24, 65, 1, 2, 6},
        {"the fifth banjo string below the capo", &banjo, 24, 68, 5, 5, 1},
    };
    for (const Case& c : cases) {
        const auto choice = pr::chooseString(*c.track, c.frets, c.pitch, c.current);
        if (std::string(c.name) == "the fret count limits") {
            EXPECT_FALSE(choice) << c.name; // 70 needs fret 6 on the first string
            continue;
        }
        ASSERT_TRUE(choice) << c.name;
        EXPECT_EQ(choice->string, c.string) << c.name;
        EXPECT_EQ(choice->fret, c.fret) << c.name;
    }
    EXPECT_FALSE(pr::chooseString(guitar, 24, 39, 6)); // below the lowest open string
}

// ---------------------------------------------------------------------------
// Through the window: one step per edit, labelled, undone whole

class PianoRollEditsWindow : public ::testing::Test, protected WindowTest
{
protected:
    void install(const Json& document)
    {
        window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(Json(document))), true);
    }
    const Json& measure(int bar) const { return window->score->document["song"]["tracks"][0]["measures"][bar]; }
    std::unique_ptr<MainWindow> window;
};

TEST_F(PianoRollEditsWindow, SingleEditsAreOneLabelledStepEach)
{
    // Bar 0: a quarter on string 1 fret 5 tied into the next beat, rests;
    // bar 1 empty.
    const Json document = editfx::barsOf(
        {Voices{{beat(4, {note(1, 5)}), beat(4, {note(1, 5, 2)}), beat(4), beat(4)}, {}}, Voices{{}, {}}});
    install(document);
    const Json before = window->score->document;

    // A move that moves nothing records nothing.
    window->applyPianoRollEdit(edit(PianoRollEdit::MoveNote, 0, 0, 0, 69, barStart(0), barStart(0), 69, 1920));
    EXPECT_EQ(window->history.count(), 0);

    struct Step
    {
        PianoRollEdit edit;
        const char* label;
        std::function<void()> check;
    };
    const std::vector<Step> steps = {
        {edit(PianoRollEdit::DeleteNote, 0, 0, 0, 69, barStart(0), 0, 0, 1920), "Piano roll: delete note",
         [&] { EXPECT_EQ(shape(measure(0)), (std::vector<std::string>{"4r", "4r", "4r", "4r"})); }},
        {edit(PianoRollEdit::MoveNote, 0, 0, 0, 69, barStart(0), barStart(0) + 960, 64, 960), "Piano roll: move note",
         [&] {
             // The whole tie chain left; one normal quarter on the open string,
             // which swallows the rests after it.
             EXPECT_EQ(shape(measure(0)), (std::vector<std::string>{"4r", "4"}));
             const Json& moved = measure(0)["voices"][0]["beats"][1]["notes"][0];
             EXPECT_EQ(moved["type"]["value"], 1);
             EXPECT_EQ(moved["string"], 1);
             EXPECT_EQ(moved["value"], 0);
         }},
        {edit(PianoRollEdit::ResizeNote, 0, 0, 0, 69, barStart(0), barStart(0) + 2880 + 1920, 69, 1920),
         "Piano roll: note length",
         [&] {
             // Fills its bar and continues one quarter into bar 1.
             EXPECT_EQ(shape(measure(0)), (std::vector<std::string>{"1"}));
             EXPECT_EQ(shape(measure(1)), (std::vector<std::string>{"4t"}));
         }},
    };
    for (const Step& step : steps) {
        window->applyPianoRollEdit(step.edit);
        ASSERT_EQ(window->history.count(), 1) << step.label;
        EXPECT_EQ(window->history.entryText(0), step.label);
        step.check();
        window->history.undo();
        EXPECT_EQ(window->score->document, before) << step.label;
        window->history.clear();
    }
}

TEST_F(PianoRollEditsWindow, AnAddPastTheEndAppendsBarsInOneStep)
{
    install(editfx::measures({beat(1)}));
    const Json before = window->score->document;
    const int end = barStart(1);
    PianoRollEdit add = edit(PianoRollEdit::AddNote, 0, -1, -1, 60, 0, end + 15000, 67, 240);
    window->applyPianoRollEdit(add);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: add note");
    const Json& song = window->score->document["song"];
    ASSERT_EQ(song["measureHeaders"].size(), 5u);
    EXPECT_EQ(song["measureHeaders"][4]["timeSignature"], song["measureHeaders"][0]["timeSignature"]);
    // 15,000 ticks past the end lies in the fourth new bar; 67 is cheapest
    // as fret 3 on string 1.
    const int bar = 15000 / 3840 + 1;
    const Json& added = measure(bar);
    bool found = false;
    for (const Json& b : added["voices"][0]["beats"]) {
        if (b["start"] == end + 15000) {
            ASSERT_EQ(b["notes"].size(), 1u);
            EXPECT_EQ(b["notes"][0]["value"], 3);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    window->history.undo();
    EXPECT_EQ(window->score->document, before);

    // More than 256 bars away: refused, nothing recorded.
    window->history.clear();
    window->applyPianoRollEdit(edit(PianoRollEdit::AddNote, 0, -1, -1, 60, 0, end + 257 * 3840, 67, 240));
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(window->score->document, before);
}

TEST_F(PianoRollEditsWindow, ListsPasteMoveAndDeleteAsOneStep)
{
    const Json document = editfx::barsOf({Voices{{beat(4, {note(1, 5)}), beat(4), beat(4), beat(4)}, {}},
                                          Voices{{beat(4, {note(2, 5)}), beat(4), beat(4), beat(4)}, {}}});
    install(document);
    const Json before = window->score->document;

    // A paste of two notes at one tick in bar 0 and one in bar 1: placed in
    // rising pitch, one partial step for both bars.
    QList<PianoRollEdit> paste = {edit(PianoRollEdit::AddNote, 0, -1, -1, 0, 0, barStart(0) + 960, 64, 960),
                                  edit(PianoRollEdit::AddNote, 0, -1, -1, 0, 0, barStart(0) + 960, 59, 960),
                                  edit(PianoRollEdit::AddNote, 0, -1, -1, 0, 0, barStart(1) + 1920, 55, 960)};
    paste[0].noteJson = note(1, 0);
    paste[0].noteJson["velocity"] = 40;
    window->onPianoRollEdits(paste);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: paste notes");
    const Json& chord = measure(0)["voices"][0]["beats"][1]["notes"];
    ASSERT_EQ(chord.size(), 2u);
    EXPECT_EQ(chord[0]["value"].get<int>() + music::standardTuning[chord[0]["string"].get<int>() - 1], 59);
    EXPECT_EQ(chord[1]["velocity"], 40); // the pasted object's properties stay
    EXPECT_EQ(measure(1)["voices"][0]["beats"][2]["notes"].size(), 1u);
    for (const Json& b : measure(0)["voices"][0]["beats"])
        for (const Json& n : b["notes"])
            EXPECT_FALSE(n.contains("_pianoRollPlacement"));
    window->history.undo();
    EXPECT_EQ(window->score->document, before);
    window->history.clear();

    // A move list of both notes one quarter later.
    const QList<PianoRollEdit> move = {
        edit(PianoRollEdit::MoveNote, 0, 0, 0, 69, barStart(0), barStart(0) + 960, 69, 960),
        edit(PianoRollEdit::MoveNote, 1, 0, 0, 64, barStart(1), barStart(1) + 960, 64, 960)};
    window->onPianoRollEdits(move);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: move notes");
    EXPECT_EQ(shape(measure(0)), (std::vector<std::string>{"4r", "4"}));
    EXPECT_EQ(shape(measure(1)), (std::vector<std::string>{"4r", "4"}));
    window->history.undo();
    EXPECT_EQ(window->score->document, before);
    window->history.clear();

    // A list that mixes an add into a move, or two voices: nothing.
    QList<PianoRollEdit> mixed = move;
    mixed[1].kind = PianoRollEdit::AddNote;
    window->onPianoRollEdits(mixed);
    QList<PianoRollEdit> voices = move;
    voices[1].voice = 1;
    window->onPianoRollEdits(voices);
    EXPECT_EQ(window->history.count(), 0);

    // A delete list.
    const QList<PianoRollEdit> remove = {edit(PianoRollEdit::DeleteNote, 0, 0, 0, 69, barStart(0), 0, 0, 960),
                                         edit(PianoRollEdit::DeleteNote, 1, 0, 0, 64, barStart(1), 0, 0, 960)};
    window->onPianoRollEdits(remove);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: delete notes");
    EXPECT_EQ(shape(measure(0))[0], "4r");
    EXPECT_EQ(shape(measure(1))[0], "4r");
    window->history.undo();
    EXPECT_EQ(window->score->document, before);
}

// ---------------------------------------------------------------------------
// Drum tracks

TEST(PianoRollDrums, NotesLandOnTheFreeLaneNearestThePad)
{
    Json document = editfx::barsOf({Voices{{beat(4, {note(3, 36)}), beat(4), beat(2)}, {beat(4, {note(1, 49)})}}});
    document["song"]["tracks"][0]["isPercussionTrack"] = true;
    const zoza::Score score = zoza::compileScore(std::move(document));
    const pr::PadStrings pads = {{36, 6}, {38, 3}};
    const pr::EditCursor cursor;

    // A snare whose pad prefers string 3, which is taken at that tick: string
    // 2 (as near as 4, lower). A second hit in the same list takes 4; the
    // other voice's string 1 does not block.
    PianoRollEdit snare = edit(PianoRollEdit::AddNote, 0, -1, -1, 0, 0, barStart(0), 38, 240);
    PianoRollEdit crash = edit(PianoRollEdit::AddNote, 0, -1, -1, 0, 0, barStart(0), 38, 240);
    pr::EditOutcome out = pr::applyDrumEdits(score, {snare, crash}, cursor, pads);
    ASSERT_EQ(out.result, pr::EditOutcome::Changed);
    EXPECT_EQ(out.label, "Piano roll: add drum notes");
    const Json& hits = out.measures.at(0)["voices"][0]["beats"][0]["notes"];
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[1]["string"], 2);
    EXPECT_EQ(hits[1]["value"], 38);
    EXPECT_EQ(hits[2]["string"], 4);

    // A resize changes only the sounding length, even past the bar.
    PianoRollEdit longer = edit(PianoRollEdit::ResizeNote, 0, 0, 0, 36, barStart(0), barStart(0) + 4800, 36, 960);
    out = pr::applyDrumEdits(score, {longer}, cursor, pads);
    EXPECT_EQ(out.label, "Piano roll: resize drum note");
    Json expected = score.document["song"]["tracks"][0]["measures"][0];
    expected["voices"][0]["beats"][0]["notes"][0]["durationPercent"] = 5.0;
    EXPECT_EQ(out.measures.at(0), expected);

    // Labels follow the first edit; a drum note outside 0..127 is refused.
    PianoRollEdit move = edit(PianoRollEdit::MoveNote, 0, 0, 0, 36, barStart(0), barStart(0) + 960, 36, 960);
    PianoRollEdit remove = edit(PianoRollEdit::DeleteNote, 0, 2, 0, 0, 0, 0, 0, 0);
    remove.beat = 0;
    EXPECT_EQ(pr::applyDrumEdits(score, {move, snare}, cursor, pads).label, "Piano roll: move drum notes");
    EXPECT_EQ(pr::applyDrumEdits(score, {remove}, cursor, pads).label, "Piano roll: delete drum notes");
    snare.targetPitch = 128;
    EXPECT_EQ(pr::applyDrumEdits(score, {snare}, cursor, pads).result, pr::EditOutcome::Refused);
}

// ---------------------------------------------------------------------------
// Effects over selected notes

PianoRollEdit selected(int bar, int beat, int note, int voice = 0)
{
    PianoRollEdit e = edit(PianoRollEdit::MoveNote, bar, beat, note, 60, 0, 0, 60, 240);
    e.voice = voice;
    return e;
}

TEST(PianoRollEffectToggles, TogglesSwitchTheWholeSelection)
{
    Json tremolo = zoza::templateFor("TremoloPickingEffect");
    tremolo["duration"]["value"] = 8;
    Json legato = note(3, 2);
    legato["effect"]["slides"] = Json::array({{{"$enum", "SlideType"}, {"value", 2}}});
    Json picked = note(4, 2);
    picked["effect"]["tremoloPicking"] = tremolo;
    Json picked2 = note(5, 2);
    picked2["effect"]["tremoloPicking"] = tremolo;
    const zoza::Score score = zoza::compileScore(editfx::barsOf(
        {Voices{{beat(4, {note(1, 5), note(2, 5)}), beat(4, {note(1, 5, 2)}), beat(4, {legato}), beat(4, {picked})},
                {beat(1, {note(6, 1)})}},
         Voices{{beat(4, {picked2})}, {}}}));
    const pr::EditCursor cursor{0, 0, 0, 0, 1};
    auto beatOf = [](const pr::EditOutcome& out, int bar, int b) -> const Json& {
        return out.measures.at(bar)["voices"][0]["beats"][b];
    };

    // Fade in on two notes of one chord: the beat once, on; all on: off.
    const QList<PianoRollEdit> chord = {selected(0, 0, 0), selected(0, 0, 1)};
    pr::EditOutcome out = pr::toggleEffect(score, "BeatEffect_FadeIn", chord, cursor);
    ASSERT_EQ(out.result, pr::EditOutcome::Changed);
    EXPECT_EQ(out.label, "Piano roll: note effects");
    EXPECT_EQ(beatOf(out, 0, 0)["effect"]["fadeIn"], true);
    zoza::Score faded = score;
    faded.document["song"]["tracks"][0]["measures"][0] = out.measures.at(0);
    out = pr::toggleEffect(faded, "BeatEffect_FadeIn", chord, cursor);
    EXPECT_EQ(beatOf(out, 0, 0)["effect"]["fadeIn"], false);

    // Dead note: a normal and a tied note both become dead.
    out = pr::toggleEffect(score, "NoteEffect_DeadNote", {selected(0, 0, 0), selected(0, 1, 0)}, cursor);
    EXPECT_EQ(beatOf(out, 0, 0)["notes"][0]["type"]["value"], 3);
    EXPECT_EQ(beatOf(out, 0, 1)["notes"][0]["type"]["value"], 3);

    // A shift slide joins a legato slide.
    out = pr::toggleEffect(score, "NoteEffect_ShiftSlide", {selected(0, 2, 0)}, cursor);
    EXPECT_EQ(beatOf(out, 0, 2)["notes"][0]["effect"]["slides"].size(), 2u);

    // An eighth tremolo on every note, asked for sixteenths: all cleared, in
    // two bars (one partial document) ...
    out = pr::toggleEffect(score, "NoteEffect_TremoloPicking_2", {selected(0, 3, 0), selected(1, 0, 0)}, cursor);
    EXPECT_EQ(out.measures.size(), 2u);
    EXPECT_TRUE(beatOf(out, 0, 3)["notes"][0]["effect"]["tremoloPicking"].is_null());
    EXPECT_TRUE(beatOf(out, 1, 0)["notes"][0]["effect"]["tremoloPicking"].is_null());
    // ... and set as a sixteenth where one lacks it.
    out = pr::toggleEffect(score, "NoteEffect_TremoloPicking_2", {selected(0, 0, 0), selected(0, 3, 0)}, cursor);
    EXPECT_EQ(beatOf(out, 0, 0)["notes"][0]["effect"]["tremoloPicking"]["duration"]["value"], 16);

    // Accent: velocity up 16; other voices are ignored.
    const int velocity = score.document["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"][0]
                                        ["velocity"]
                                            .get<int>();
    out = pr::toggleEffect(score, "NoteEffect_Accent", {selected(0, 0, 0), selected(0, 0, 0, 1)}, cursor);
    EXPECT_EQ(beatOf(out, 0, 0)["notes"][0]["velocity"], std::min(std::max(velocity, 15) + 16, 127));
    EXPECT_EQ(out.measures.at(0)["voices"][1], score.document["song"]["tracks"][0]["measures"][0]["voices"][1]);
}

TEST(PianoRollEffectToggles, ApplicabilityFollowsNoteTypesAndTracks)
{
    Json drums = editfx::measures({beat(4, {note(1, 38)})});
    drums["song"]["tracks"][0]["isPercussionTrack"] = true;
    const zoza::Score drumScore = zoza::compileScore(std::move(drums));
    const zoza::Score score =
        zoza::compileScore(editfx::measures({beat(4, {note(1, 5)}), beat(4, {note(1, 5, 2)}), beat(4, {note(2, 1, 3)})}));
    const QList<PianoRollEdit> withTie = {selected(0, 0, 0), selected(0, 1, 0)};
    struct Case
    {
        const char* id;
        QList<PianoRollEdit> notes;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"NoteEffect_PalmMute", withTie, true},
        {"NoteEffect_LetRing", withTie, false},
        {"NoteEffect_GhostNote", {selected(0, 2, 0)}, true},
        {"NoteEffect_Staccato", {selected(0, 2, 0)}, false},
        {"BeatEffect_Slap", withTie, true},
        {"NoteEffect_TremoloPicking_3", {selected(0, 0, 0)}, true},
        {"NoteEffect_Unknown", {selected(0, 0, 0)}, false},
        {"NoteEffect_Bend", {selected(0, 3, 0)}, false},
        {"NoteEffect_Bend", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pr::isEffectApplicable(score, c.id, c.notes), c.expected) << c.id;
    EXPECT_FALSE(pr::isEffectApplicable(drumScore, "NoteEffect_Accent", {selected(0, 0, 0)}));
}

// ---------------------------------------------------------------------------
// Moving selected notes between strings and semitones

TEST(PianoRollNoteMoves, StringsAndSemitonesWithTheirTieChains)
{
    const zoza::Score score = zoza::compileScore(editfx::measures(
        {beat(4, {note(1, 2), note(6, 5)}), beat(4, {note(6, 5, 2)}), beat(4, {note(6, 3), note(5, 0)}), beat(4)}));
    const pr::EditCursor cursor{0, 0, 0, 0, 1};
    struct Case
    {
        const char* id;
        PianoRollEdit note;
        pr::EditOutcome::Result result;
    };
    const std::vector<Case> cases = {
        {"Note_MoveUp", selected(0, 0, 0), pr::EditOutcome::Refused},               // string 1
        {"Note_MoveDown", selected(0, 2, 0), pr::EditOutcome::Refused},             // string 6
        {"Note_TransposeDownSemitone", selected(0, 2, 1), pr::EditOutcome::Refused}, // open string
        {"Note_MoveUp", selected(0, 2, 0), pr::EditOutcome::Refused},               // fret below 0
        {"Note_TransposeUpSemitone", selected(0, 0, 0), pr::EditOutcome::Changed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pr::moveSelectedNotes(score, c.id, {c.note}, cursor, "Move").result, c.result) << c.id;

    // Fret 5 on string 6 up a string: fret 0 on string 5, the tie too.
    const pr::EditOutcome out = pr::moveSelectedNotes(score, "Note_MoveUp", {selected(0, 0, 1)}, cursor, "String Up");
    ASSERT_EQ(out.result, pr::EditOutcome::Changed);
    EXPECT_EQ(out.label, "String Up");
    const Json& beats = out.measures.at(0)["voices"][0]["beats"];
    for (const Json& moved : {beats[0]["notes"][1], beats[1]["notes"][0]}) {
        EXPECT_EQ(moved["string"], 5);
        EXPECT_EQ(moved["value"], 0);
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Effects from the piano roll through the window

TEST_F(PianoRollEditsWindow, EffectsOnSelectedNotesAreOneStep)
{
    install(editfx::barsOf({Voices{{beat(4, {note(1, 5)}), beat(4, {note(2, 5)}), beat(2)}, {}},
                            Voices{{beat(4, {note(3, 5)}), beat(4), beat(2)}, {}}}));
    const Json before = window->score->document;

    // Outside the piano-roll layout the score view's commands take every id.
    EXPECT_FALSE(window->noteEffectCommand("NoteEffect_PalmMute"));
    window->actions.value("View_PianoRoll")->trigger();
    ASSERT_EQ(window->preferences.layout, "PianoRoll");
    // In it, an unknown effect id (and any id without a selection) is taken
    // and changes nothing.
    EXPECT_TRUE(window->noteEffectCommand("NoteEffect_NoSuchEffect"));
    EXPECT_FALSE(window->noteEffectCommand("Bar_Insert"));
    EXPECT_EQ(window->history.count(), 0);

    // A toggle over notes of two bars, and of one.
    for (const auto& chosen : {QList<PianoRollEdit>{selected(0, 0, 0), selected(0, 1, 0), selected(1, 0, 0)},
                               QList<PianoRollEdit>{selected(0, 1, 0)}}) {
        window->applyNoteEffect("NoteEffect_PalmMute", chosen);
        ASSERT_EQ(window->history.count(), 1);
        EXPECT_EQ(window->history.entryText(0), "Piano roll: note effects");
        for (const PianoRollEdit& e : chosen)
            EXPECT_EQ(measure(e.bar)["voices"][0]["beats"][e.beat]["notes"][0]["effect"]["palmMute"], true);
        window->history.undo();
        EXPECT_EQ(window->score->document, before);
        window->history.clear();
    }

    // The dialog path: the first note's dialog result copied to the others,
    // one step in all.
    const Json bend = {{"$type", "BendEffect"}, {"value", 50}};
    window->dialogRoutes.insert(
        window->dialogRoutes.begin(),
        {MainWindow::StepDialogCommand, [](const QString& id) { return id == QLatin1String("NoteEffect_Bend"); },
         [this, bend](const QString& id, const QString&) -> bool {
             MainWindow::BeatContext context = window->makeBeatContext(id);
             (*context.note())["effect"]["bend"] = bend;
             window->finishBeatCommand(context, id, true);
             return true;
         }});
    const QList<PianoRollEdit> three = {selected(0, 0, 0), selected(0, 1, 0), selected(1, 0, 0)};
    window->applyNoteEffect("NoteEffect_Bend", three);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Piano roll: selected note effect");
    for (const PianoRollEdit& e : three)
        EXPECT_EQ(measure(e.bar)["voices"][0]["beats"][e.beat]["notes"][0]["effect"]["bend"], bend);
    window->history.undo();
    EXPECT_EQ(window->score->document, before);

    // Let ring refused for a selection holding a rest position: nothing.
    window->history.clear();
    window->applyNoteEffect("NoteEffect_LetRing", {selected(0, 0, 0), selected(0, 2, 0)});
    EXPECT_EQ(window->history.count(), 0);
}

} // namespace
