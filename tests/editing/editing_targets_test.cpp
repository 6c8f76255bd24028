// The selection walk and the note filters of the editing commands.

#include "editing_effects.h"
#include "editing_notation.h"
#include "editing_fixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace editfx;
using zoza::editing::BeatTarget;
using zoza::editing::NoteFilter;
using zoza::editing::VoiceWalk;

namespace {

// Bar 0: voice 0 quarter, eighth rest, eighth, half (starts 960, 1920, 2400,
// 2880); voice 1 a whole note. Bar 1: four quarters (4800 ...), voice 1 a half.
json twoBars()
{
    return barsOf({
        Voices{{beat(4, {note(1, 5)}), beat(8), beat(8, {note(2, 7)}), beat(2, {note(3, 0)})}, {beat(1, {note(6, 0)})}},
        Voices{{beat(4, {note(1, 1)}), beat(4, {note(1, 2)}), beat(4, {note(1, 3)}), beat(4, {note(1, 4)})},
               {beat(2, {note(6, 3)})}},
    });
}

// "bar.voice@start" of every walked beat.
std::string refs(const std::vector<BeatTarget>& walked)
{
    std::string text;
    for (const BeatTarget& t : walked)
        text += std::to_string(t.bar) + "." + std::to_string(t.voice) + "@" + std::to_string((*t.beat)["start"].get<int>()) + " ";
    return text;
}

} // namespace

TEST(SelectionWalk, BeatsOfTheSelectionOrTheCursorBeat)
{
    json bars = twoBars();
    struct Case
    {
        const char* name;
        EditScope scope;
        VoiceWalk voices;
        std::string expected;
    } cases[] = {
        {"cursor beat", cursor(0, 0, 2, 1), VoiceWalk::ByScope, "0.0@2400 "},
        {"cursor in the second voice", cursor(1, 1, 0, 6), VoiceWalk::ByScope, "1.1@4800 "},
        {"insertion point after the last beat", cursor(0, 0, 4, 1), VoiceWalk::ByScope, ""},
        {"cursor bar outside the measures", cursor(5, 0, 0, 1), VoiceWalk::ByScope, ""},
        {"ticks inside one bar, both ends included", range(0, 1920, 0, 2400), VoiceWalk::ByScope,
         "0.0@1920 0.0@2400 "},
        {"made backwards", range(0, 2400, 0, 1920), VoiceWalk::ByScope, "0.0@1920 0.0@2400 "},
        {"across the bar line", range(0, 2880, 1, 5760), VoiceWalk::ByScope, "0.0@2880 1.0@4800 1.0@5760 "},
        {"across the bar line backwards", range(1, 5760, 0, 2880), VoiceWalk::ByScope,
         "0.0@2880 1.0@4800 1.0@5760 "},
        {"whole bars take every voice", range(1, 4800, 1, 4800, true), VoiceWalk::ByScope,
         "1.0@4800 1.0@5760 1.0@6720 1.0@7680 1.1@4800 "},
        {"whole bars, cursor voice only", range(1, 4800, 1, 4800, true, 1), VoiceWalk::CursorVoice, "1.1@4800 "},
        {"partial range walks the cursor voice", range(0, 960, 0, 960, false, 1), VoiceWalk::ByScope, "0.1@960 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refs(zoza::editing::walkBeats(bars, c.scope, c.voices)), c.expected) << c.name;
}

TEST(SelectionWalk, BarsMissingFromALocalDocumentAreSkipped)
{
    json bars = twoBars();
    bars["song"]["tracks"][0]["measures"][0] = nullptr; // a local edit document holds only some bars
    EXPECT_EQ(refs(zoza::editing::walkBeats(bars, range(0, 960, 1, 4800), VoiceWalk::ByScope)), "1.0@4800 ");
}

// Which note types and strings each command takes: a beat with a normal note
// on string 1, a tied note on string 2, a dead note on string 3 and a note of
// the default object's type 0 on string 4.
TEST(NoteFilters, TypesAndStringsEachCommandTakes)
{
    json bars = measures({beat(1, {note(1, 5, 1), note(2, 5, 2), note(3, 5, 3), note(4, 5, 0)})});
    const NoteFilter anyNote{};
    NoteFilter wholeChord;
    wholeChord.wholeChordAtCursor = true;
    struct Case
    {
        const char* name;
        const NoteFilter& filter;
        std::string inRange;  // strings taken with a selection over the beat
        std::string atCursor; // strings taken with the cursor on each string in turn
    } cases[] = {
        {"flag toggles", zoza::editing::noteToggleTargets, "1", "12"},
        {"let ring", zoza::editing::letRingTargets, "1", "1"},
        {"accents", zoza::editing::accentTargets, "13", "13"},
        {"slides", zoza::editing::slideTargets, "1234", "1234"},
        {"accidentals", zoza::editing::accidentalTargets, "1", "1"},
        {"tremolo picking and dynamics", anyNote, "1234", "1234"},
    };
    auto strings = [&](const EditScope& scope, const NoteFilter& filter) {
        std::string text;
        for (const json* n : zoza::editing::walkNotes(bars, scope, filter))
            text += std::to_string((*n)["string"].get<int>());
        return text;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strings(range(0, 960, 0, 960), c.filter), c.inRange) << c.name;
        std::string atCursor;
        for (int string = 1; string <= 6; ++string)
            atCursor += strings(cursor(0, 0, 0, string), c.filter);
        EXPECT_EQ(atCursor, c.atCursor) << c.name;
    }
    // A dynamic applied to the whole chord takes every note at the cursor,
    // whatever the cursor string.
    EXPECT_EQ(strings(cursor(0, 0, 0, 6), wholeChord), "1234");
}
