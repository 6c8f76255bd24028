#pragma once

// Score documents compiled for the score view's tests: bars of 4/4 with
// quarter notes on the first string, guitar tracks in standard tuning, and a
// widget set up the way the main window sets it up.

#include "compile_score.h"
#include "document_access.h"
#include "layout_fixtures.h"
#include "score_page.h"
#include "timeline.h"

#include <QApplication>

#include <memory>

namespace pagefix {

using zoza::Json;
namespace doc = zoza::doc;

// `tracks` tracks of `bars` bars, each bar holding `beatsPerBar` beats of
// equal length with one note (string 1, fret = the beat's index).
inline Json document(int bars, int tracks = 1, int beatsPerBar = 4)
{
    Json document = fixtures::document(bars, tracks);
    Json& song = document[doc::document::song];
    for (Json& track : song[doc::song::tracks]) {
        for (Json& measure : track[doc::track::measures]) {
            Json beats = Json::array();
            for (int i = 0; i < beatsPerBar; ++i) {
                Json beat = fixtures::beat(fixtures::duration(beatsPerBar));
                beat[doc::beat::notes].push_back(fixtures::note(1, i % 12));
                beats.push_back(std::move(beat));
            }
            measure[doc::measure::voices][0][doc::voice::beats] = std::move(beats);
        }
    }
    zoza::recomputeTimeline(document);
    return document;
}

inline std::shared_ptr<zoza::Score> compile(Json document)
{
    return std::make_shared<zoza::Score>(zoza::compileScore(std::move(document)));
}

inline Json& song(Json& document)
{
    return document[doc::document::song];
}

// A chord object with a diagram.
inline Json chord(const char* name, std::initializer_list<int> frets)
{
    Json chord = zoza::templateFor("Chord");
    chord[doc::chord::name] = name;
    chord[doc::chord::strings] = Json::array();
    for (int fret : frets)
        chord[doc::chord::strings].push_back(fret);
    chord[doc::chord::firstFret] = 1;
    chord[doc::chord::newFormat] = true;
    chord[doc::chord::show] = true;
    return chord;
}

// Puts a chord on beat `beat` of bar `bar` of track 0.
inline void setChord(Json& document, int bar, int beat, const Json& chord)
{
    song(document)[doc::song::tracks][0][doc::track::measures][bar][doc::measure::voices][0][doc::voice::beats][beat]
                  [doc::beat::effect][doc::beatEffect::chord] = chord;
}

// A widget with the notation font, as the main window starts it.
inline std::unique_ptr<ScorePage> page(std::shared_ptr<zoza::Score> score)
{
    auto page = std::make_unique<ScorePage>();
    page->musicFontFamily = layoutfix::family();
    page->score = std::move(score);
    return page;
}

} // namespace pagefix
