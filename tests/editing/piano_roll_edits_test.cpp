// The piano roll's edits on the score: notes fitted to their length within a
// bar and tied across bars, strings chosen for pitches, bars appended past the
// end, drum lanes, effect toggles and string moves over selected notes.

#include "editing_fixtures.h"
#include "piano_roll_edits.h"
#include "piano_roll_fixtures.h"

#include "compile_score.h"
#include "document_access.h"
#include "piano_roll_edit.h"

#include <gtest/gtest.h>

namespace pr = zoza::pianoRoll;
using editfx::Voices;
using music::beat;
using music::note;
using rollfx::barStart;
using rollfx::edit;
using rollfx::selected;
using rollfx::shape;
using zoza::Json;

namespace {

Json textRest(int value)
{
    Json b = beat(value);
    b["text"] = "x";
    return b;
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
