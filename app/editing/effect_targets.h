#pragma once

// Which beats and notes the effect, slide, notation and dynamic commands work
// on: the beats of the range selection (editing_targets.h), or the beat under
// the cursor, and of those beats the notes that a command's filter takes.
//
// Targets are pointers into the document being edited; they stay valid while
// the command changes members of beats and notes, and are used only until it
// adds or removes beats or notes.

#include "editing_targets.h"

#include <vector>

namespace zoza::editing {

using json = zoza::Json;

// The cursor and the range selection of the score view.
struct EditScope
{
    Cursor cursor;
    RangeSelection range;
};

// Which voices a walk over a range selection visits.
enum class VoiceWalk {
    // Every voice when the selection covers whole bars, else the cursor voice.
    ByScope,
    // The cursor voice, also for a selection of whole bars.
    CursorVoice,
};

// Note types as a set of bits (bit n for "type" value n).
using NoteTypes = unsigned;
constexpr NoteTypes noteTypeBit(int type) { return 1u << unsigned(type); }
inline constexpr NoteTypes anyNoteType = ~0u;
inline constexpr NoteTypes normalNotes = noteTypeBit(1);
inline constexpr NoteTypes tiedNotes = noteTypeBit(2);
inline constexpr NoteTypes deadNotes = noteTypeBit(3);

// A command's choice of notes among the walked beats.
struct NoteFilter
{
    NoteTypes inRange = anyNoteType;  // types taken with a range selection
    NoteTypes atCursor = anyNoteType; // types taken without one
    // Without a range selection: every note of the cursor beat rather than
    // only those on the cursor string.
    bool wholeChordAtCursor = false;
    VoiceWalk voices = VoiceWalk::ByScope;
};

struct BeatTarget
{
    int bar = 0;
    int voice = 0;
    json* beat = nullptr;
};

// The beats of the walk on the cursor track of `document` (a score document or
// the measure-local edit document), in order: with an active range selection
// bar by bar, voice by voice, every beat the selection contains; without one,
// the cursor beat when it exists.
std::vector<BeatTarget> walkBeats(json& document, const EditScope& scope, VoiceWalk voices);

// The notes of the walked beats that the filter takes, in walk order.
std::vector<json*> walkNotes(json& document, const EditScope& scope, const NoteFilter& filter);

// A voice's "beats" array in a measure, or null when the measure, the voice or
// its beats are missing.
json* voiceBeats(json& measure, int voice);

// The "value" of a note's "type" and of a beat's "status"; 0 when missing.
int noteTypeOf(const json& note);
int beatStatusOf(const json& beat);

// Sets an enumerated member {"$enum": name, "value": value}; a member that is
// not such an object yet becomes one.
void setEnumValue(json& member, const char* name, int value);

// The "measures" of track `track` of a (measure-local or full) document.
json& trackMeasures(json& document, int track);

} // namespace zoza::editing
