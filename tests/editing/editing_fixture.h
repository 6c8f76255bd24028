#pragma once

// Score documents for the editing tests, written and read as short voice
// texts. A voice is its beats separated by spaces; a beat is its note value,
// "." when dotted, "/n" for an n-tuplet, then ":" and its content: "r" for a
// rest, "e" for an empty beat, else its notes separated by ",", each
// "<string>=<fret>" with "~" for a tie, "x" for a dead note, "g" for a ghost
// note and "?" for a note without a type. "4:1=5,2=3 8.:r 8/3:3=2~" is a
// quarter with fret 5 on string 1 and fret 3 on string 2, a dotted eighth
// rest and a triplet eighth tied on string 3.

#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "editing_targets.h"
#include "field_readers.h"
#include "new_score.h"
#include "timeline.h"
#include "zoza_json.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace editing_fixture {

using json = zoza::Json;
namespace doc = zoza::doc;

// A score of `bars` bars of 4/4 with `tracks` six-string guitar tracks in
// standard tuning (string 1 is pitch 64, string 6 pitch 40), no beats.
inline json score(int bars = 1, int tracks = 1)
{
    json document = zoza::newScoreDocument();
    json& song = document[doc::document::song];
    const json header = song[doc::song::measureHeaders][0];
    for (int b = 1; b < bars; ++b)
        song[doc::song::measureHeaders].push_back(header);
    json track = song[doc::song::tracks][0];
    const json measure = track[doc::track::measures][0];
    for (int b = 1; b < bars; ++b)
        track[doc::track::measures].push_back(measure);
    song[doc::song::tracks] = json::array();
    for (int t = 0; t < tracks; ++t)
        song[doc::song::tracks].push_back(track);
    zoza::recomputeTimeline(document);
    return document;
}

inline json& measure(json& document, int bar, int track = 0)
{
    return document[doc::document::song][doc::song::tracks][size_t(track)][doc::track::measures][size_t(bar)];
}

inline const json& measure(const json& document, int bar, int track = 0)
{
    return document.at(doc::document::song).at(doc::song::tracks).at(size_t(track)).at(doc::track::measures).at(
        size_t(bar));
}

inline json parseBeat(const std::string& text)
{
    json beat = zoza::templateFor("Beat");
    const size_t colon = text.find(':');
    const std::string rhythm = text.substr(0, colon);
    const std::string content = text.substr(colon + 1);
    json& duration = beat[doc::beat::duration];
    duration[doc::duration::value] = std::stoi(rhythm);
    duration[doc::duration::isDotted] = rhythm.find('.') != std::string::npos;
    const size_t slash = rhythm.find('/');
    if (slash != std::string::npos) {
        const int n = std::stoi(rhythm.substr(slash + 1));
        duration[doc::duration::tuplet][doc::tuplet::enters] = n;
        duration[doc::duration::tuplet][doc::tuplet::times] = n == 3 ? 2 : n < 8 ? 4 : 8;
    }
    if (content == "r" || content == "e") {
        beat[doc::beat::status][doc::enumeration::value] = content == "r" ? 2 : 0;
        return beat;
    }
    beat[doc::beat::status][doc::enumeration::value] = 1;
    std::stringstream notes(content);
    std::string item;
    while (std::getline(notes, item, ',')) {
        json note = zoza::templateFor("Note");
        const size_t equals = item.find('=');
        note[doc::note::string] = std::stoi(item.substr(0, equals));
        note[doc::note::value] = std::stoi(item.substr(equals + 1));
        int type = 1;
        if (item.find('~') != std::string::npos)
            type = 2;
        if (item.find('x') != std::string::npos)
            type = 3;
        if (item.find('?') != std::string::npos)
            type = 0;
        note[doc::note::type][doc::enumeration::value] = type;
        note[doc::note::effect][doc::noteEffect::ghostNote] = item.find('g') != std::string::npos;
        beat[doc::beat::notes].push_back(std::move(note));
    }
    return beat;
}

// Replaces the beats of a voice and retimes the document.
inline void setVoice(json& document, int bar, int voice, const std::string& text, int track = 0)
{
    json beats = json::array();
    std::stringstream words(text);
    std::string word;
    while (words >> word)
        beats.push_back(parseBeat(word));
    measure(document, bar, track)[doc::measure::voices][size_t(voice)][doc::voice::beats] = std::move(beats);
    zoza::recomputeTimeline(document);
}

inline std::string beatText(const json& beat)
{
    const json& duration = beat.at(doc::beat::duration);
    std::string text = std::to_string(duration.at(doc::duration::value).get<int>());
    if (duration.at(doc::duration::isDotted).get<bool>())
        text += ".";
    const int enters = duration.at(doc::duration::tuplet).at(doc::tuplet::enters).get<int>();
    if (enters != 1)
        text += "/" + std::to_string(enters);
    text += ":";
    const int status = zoza::enumValue(beat.at(doc::beat::status));
    const json& notes = beat.value(doc::beat::notes, json::array());
    if (status == 0 || (status == 2 && notes.empty()))
        return text + (status == 0 ? "e" : "r");
    std::string list;
    for (const json& note : notes) {
        if (!list.empty())
            list += ",";
        list += std::to_string(zoza::valueString(note, 0)) + "=" + std::to_string(zoza::valueValue(note, 0));
        const int type = zoza::enumValue(note.at(doc::note::type));
        list += type == 2 ? "~" : type == 3 ? "x" : type == 0 ? "?" : "";
        if (note.at(doc::note::effect).value(doc::noteEffect::ghostNote, false))
            list += "g";
    }
    if (status == 2)
        list += "!rest";
    return text + list;
}

// The voice text of a measure's voice.
inline std::string voiceText(const json& measureObject, int voice)
{
    std::string text;
    const json& beats = measureObject.at(doc::measure::voices).at(size_t(voice)).at(doc::voice::beats);
    for (const json& beat : beats) {
        if (!text.empty())
            text += " ";
        text += beatText(beat);
    }
    return text;
}

inline std::string voiceText(const json& document, int bar, int voice, int track = 0)
{
    return voiceText(measure(document, bar, track), voice);
}

// The "start" of every beat of a voice, for checking retiming.
inline std::vector<long long> starts(const json& measureObject, int voice)
{
    std::vector<long long> result;
    for (const json& beat : measureObject.at(doc::measure::voices).at(size_t(voice)).at(doc::voice::beats))
        result.push_back(beat.at(doc::beat::start).get<long long>());
    return result;
}

inline zoza::Score compiled(json document)
{
    return zoza::compileScore(std::move(document));
}

// A measure-local document's measure at a bar; null when the document does
// not carry it.
inline json localMeasure(const json& local, int bar, int track = 0)
{
    const json& measures = local.at(doc::document::song).at(doc::song::tracks).at(size_t(track)).at(
        doc::track::measures);
    return size_t(bar) < measures.size() ? measures[size_t(bar)] : json();
}

// An active range selection from (anchorBar, anchorTick) to (endBar, endTick).
inline zoza::editing::RangeSelection rangeSelection(int anchorBar, long long anchorTick, int endBar,
                                                    long long endTick, bool wholeBars = false)
{
    return {true, wholeBars, anchorBar, anchorTick, endBar, endTick};
}

} // namespace editing_fixture
