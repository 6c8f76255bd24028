#pragma once

// Compiled scores built by hand for the layout tests: 4/4 bars on the
// timeline (the first at tick 960), guitar tracks in standard tuning, and a
// score document skeleton with the same tracks and bars for the parts of
// the layout that read the document.

#include "bar_extents.h"
#include "bar_layout.h"
#include "compiled_score.h"
#include "gui_app.h"
#include "score/compile_fixtures.h"

#include <QFontDatabase>
#include <QString>

#include <initializer_list>
#include <memory>
#include <ostream>

namespace zoza {
// Short forms for test failure messages.
inline void PrintTo(const BarLayout& b, std::ostream* os)
{
    *os << "{bar " << b.bar << " x " << b.x << " width " << b.width << " onsets " << b.onsetX.size() << "}";
}
inline void PrintTo(const SystemLayout& s, std::ostream* os)
{
    *os << "{top " << s.top << " staff " << s.staffTop << " tab " << s.tabTop << " bottom " << s.bottom << "}";
}
} // namespace zoza

namespace layoutfix {

constexpr double mm = 96.0 / 25.4;
constexpr double gap = 5.858267784118652;    // 1.55 mm as stored
constexpr double tabGap = 9.070866584777832; // 2.4 mm as stored

// The family of the project's notation font.
inline const QString& family()
{
    ensureGuiApp();
    static const QString f = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(ZOZA_SOURCE_DIR "/assets/Zoza.ttf"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return f;
}

inline zoza::Note note(int string, int fret)
{
    zoza::Note n;
    n.string = string;
    n.fret = fret;
    n.type = zoza::NoteType::Normal;
    return n;
}

// A note on string 6 (open E, 40) sounding `midiPitch`.
inline zoza::Note pitch(int midiPitch)
{
    return note(6, midiPitch - 40);
}

inline zoza::Beat beat(int start, int durationValue, std::initializer_list<zoza::Note> notes = {}, int voice = 0)
{
    zoza::Beat b;
    b.voice = voice;
    b.start = start;
    b.durationValue = durationValue;
    b.durationTicks = zoza::ticksPerWhole / durationValue;
    b.status = notes.size() ? zoza::BeatStatus::Normal : zoza::BeatStatus::Rest;
    b.tupletEnters = b.tupletTimes = 1;
    b.notes = notes;
    return b;
}

inline zoza::Beat triplet(int start, int durationValue, std::initializer_list<zoza::Note> notes = {})
{
    zoza::Beat b = beat(start, durationValue, notes);
    b.tupletEnters = 3;
    b.tupletTimes = 2;
    b.durationTicks = zoza::ticksPerWhole / durationValue * 2 / 3;
    return b;
}

// Bar i of a 4/4 score: starts at 960 + 3840 i, no repeat, no beats.
inline zoza::Bar bar(int index, std::initializer_list<zoza::Beat> beats = {})
{
    zoza::Bar b;
    b.numerator = 4;
    b.denominator = 4;
    b.start = 960 + 3840 * index;
    b.length = 3840;
    b.headerIndex = index;
    b.repeatClose = -1;
    b.beams = {2, 2, 2, 2};
    b.beats = beats;
    return b;
}

inline zoza::Track guitar(int bars = 0)
{
    zoza::Track t;
    t.name = "Guitar";
    t.stringCount = 6;
    t.tuning = {64, 59, 55, 50, 45, 40};
    for (int i = 0; i < bars; ++i)
        t.bars.push_back(bar(i));
    return t;
}

// A score of `tracks` guitar tracks with `bars` empty bars each, and its
// document.
inline std::shared_ptr<zoza::Score> score(int bars, int tracks = 1)
{
    auto s = std::make_shared<zoza::Score>();
    s->document = fixtures::document(bars, tracks);
    s->barCount = bars;
    for (int t = 0; t < tracks; ++t) {
        s->tracks.push_back(guitar(bars));
        s->tracks.back().name = "Track " + std::to_string(t + 1);
    }
    return s;
}

// Fills every bar of every track with a whole rest.
inline void fillWithRests(zoza::Score& s)
{
    for (zoza::Track& t : s.tracks)
        for (zoza::Bar& b : t.bars)
            if (b.beats.empty())
                b.beats.push_back(beat(b.start, 1));
}

} // namespace layoutfix
