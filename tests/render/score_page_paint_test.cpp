// What the score view paints of the notes themselves: the tablature's fret
// texts and the opacity of a note.

#include "score_page_fixture.h"

#include <gtest/gtest.h>

using zoza::Beat;
using zoza::Note;
using zoza::NoteType;

namespace {

TEST(FretText, DeadTiedAndGhostNotes)
{
    // Effects can come from the note or from its beat, so the table varies both; either is enough
    // to bring back the fret of a tied note.
    struct Case
    {
        const char* name;
        NoteType type;
        bool ghost;
        bool vibrato; // an effect on the note that shows a tied fret
        bool beatFadeIn;
        const char* text;
    };
    // Three rules meet in this table. A dead note shows x in place of its fret, a tied note shows
    // nothing unless an effect calls for it, and parentheses are put on once even where tie and
    // ghost both ask for them.
    const Case cases[] = {
        {"plain", NoteType::Normal, false, false, false, "5"},
        {"dead", NoteType::Dead, false, false, false, "x"},
        {"tied without effects", NoteType::Tied, false, false, false, ""},
        {"tied with vibrato", NoteType::Tied, false, true, false, "(5)"},
        {"tied under a fade-in beat", NoteType::Tied, false, false, true, "(5)"},
        {"ghost", NoteType::Normal, true, false, false, "(5)"},
        {"tied ghost with an effect, not doubled", NoteType::Tied, true, true, false, "(5)"},
        {"tied ghost without effects", NoteType::Tied, true, false, false, ""},
        {"dead ghost", NoteType::Dead, true, false, false, "(x)"},
    };
    for (const Case& c : cases) {
        Beat beat;
        beat.fadeIn = c.beatFadeIn;
        Note note;
        note.fret = 5;
        note.type = c.type;
        note.ghostNote = c.ghost;
        note.vibrato = c.vibrato;
        EXPECT_EQ(ScorePage::fretText(beat, note), QString::fromLatin1(c.text)) << c.name;
    }
}

TEST(NoteOpacity, InactiveVoiceOnScreenAndDynamics)
{
    // Qt needs its application object before a widget such as ScorePage is created.
    ensureGuiApp();
    ScorePage page;
    Beat other;
    other.voice = 1;
    Beat current;
    Note soft;
    soft.velocity = 15;
    Note loud;
    loud.velocity = 127;

    EXPECT_DOUBLE_EQ(page.noteOpacity(other, loud), 0.35);
    EXPECT_DOUBLE_EQ(page.noteOpacity(current, soft), 1.0); // dynamics off
    page.playbackRunning = true;
    EXPECT_DOUBLE_EQ(page.noteOpacity(other, loud), 1.0);
    // Playback is switched off again so that the next check rests on offscreen alone.
    page.playbackRunning = false;
    page.offscreen = true;
    EXPECT_DOUBLE_EQ(page.noteOpacity(other, loud), 1.0);

    // The page stays offscreen from here on, and both notes are in the current voice, so only
    // velocity can lower the opacity: 15 gives 0.5 and the full 127 gives 1.
    page.showDynamics = true;
    EXPECT_DOUBLE_EQ(page.noteOpacity(current, soft), 0.5);
    EXPECT_DOUBLE_EQ(page.noteOpacity(current, loud), 1.0);
}

} // namespace
