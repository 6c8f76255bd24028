#pragma once

// Small rules that several layout files share: the meaning of the compiled
// score's status and type numbers, millimetre lengths as the layout stores
// them, and the staff y of a spelled note.

#include "compiled_score.h"
#include "pitch_spelling.h"

#include <algorithm>
#include <cmath>

namespace zoza::layout {

// A millimetre length in page units, rounded to single precision as the
// layout's constants are stored.
constexpr double mm(double millimetres)
{
    return double(float(millimetres * 96.0 / 25.4));
}

inline constexpr double defaultStaffGap = mm(1.55);
inline constexpr double defaultTabGap = mm(2.4);

inline bool isEmptyBeat(const Beat& beat)
{
    return beat.status == BeatStatus::Empty;
}
inline bool isNormalBeat(const Beat& beat)
{
    return beat.status == BeatStatus::Normal;
}
inline bool isRestBeat(const Beat& beat)
{
    return beat.status == BeatStatus::Rest;
}
inline bool isTupletBeat(const Beat& beat)
{
    return beat.tupletEnters != beat.tupletTimes;
}
inline bool isTieNote(const Note& note)
{
    return note.type == NoteType::Tied;
}
inline bool isDeadNote(const Note& note)
{
    return note.type == NoteType::Dead;
}
inline bool isEmptyNote(const Note& note)
{
    return note.type == NoteType::None;
}

// Whether the bar holds a beat of the second voice with content; it puts
// the first voice's stems up and the second's down.
inline bool hasSecondVoice(const Bar& bar)
{
    for (const Beat& beat : bar.beats)
        if (beat.voice == 1 && !isEmptyBeat(beat))
            return true;
    return false;
}

// y of a staff position below the staff's top line.
inline double staffY(int position, int clefTranspose, double gap)
{
    return (19.0 - (position + clefTranspose) * 0.5) * gap;
}

inline double noteStaffY(const Track& track, const Note& note, int keySignature, double gap)
{
    return staffY(spellPitch(track, note, keySignature).position, track.clefTranspose, gap);
}

// Whether the note carries a slide of that type.
inline bool hasSlide(const Note& note, SlideType type)
{
    return std::find(note.slides.begin(), note.slides.end(), type) != note.slides.end();
}

// Rounds half away from zero.
inline double roundHalfAway(double value)
{
    return std::round(value);
}

} // namespace zoza::layout
