#pragma once

// Piano-roll edit records and a short picture of a voice's beats, for the
// tests of the edit lists on the score and of their steps through the window.
// Bars are 4/4 from tick 960, as music_fixtures lays them.

#include "piano_roll_edit.h"

#include "zoza_json.h"

#include <string>
#include <vector>

namespace rollfx {

using zoza::Json;

constexpr int barStart(int bar)
{
    return 960 + 3840 * bar;
}

// "2", "8.", "4r" (a rest), "4t" (a beat whose first note is a tie): the
// beats of a voice of a measure.
inline std::vector<std::string> shape(const Json& measure, int voice = 0)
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

inline PianoRollEdit edit(int kind, int bar, int beat, int note, int pitch, int tick, int targetTick, int targetPitch,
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

// A selected note as the piano roll hands it over.
inline PianoRollEdit selected(int bar, int beat, int note, int voice = 0)
{
    PianoRollEdit e = edit(PianoRollEdit::MoveNote, bar, beat, note, 60, 0, 0, 60, 240);
    e.voice = voice;
    return e;
}

} // namespace rollfx
