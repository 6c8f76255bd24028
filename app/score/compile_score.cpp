/*
 * Turns a JSON score document into a Score: it takes the document over, checks the schema, clears
 * the forced channels, then reads the song's properties, the measure headers and the tracks. A
 * track's properties come before its bars, because compileBar needs the string count found there.
 * One ScoreTotals passes through all tracks, so the beat and note limits cover the whole score.
 */
#include "compile_score.h"

#include <cstdint>
#include <stdexcept>

#include "compile_bar.h"
#include "internal/compile_readers.h"
#include "internal/compile_totals.h"
#include "require.h"

namespace zoza {

using json = zoza::Json;
using namespace zoza::compile;

namespace {

// Playback decides the channels itself; a compiled document never forces them.
void clearForcedChannels(json& document)
{
    // The writing operator[] inserts what is missing, so a track without "settings" gains one.
    // Missing "tracks" become null and the loop runs zero times; the later at() calls report what
    // is absent.
    for (json& track : document["song"]["tracks"])
        track["settings"]["forceChannels"] = false;
}

Track compileTrack(const json& trackObject, const json& measureHeaders, int barCount, ScoreTotals& totals,
                   void (*eachBar)() = nullptr)
{
    Track track = compileTrackProperties(trackObject);
    const json& measures = trackObject.at("measures");
    if (measures.size() != measureHeaders.size())
        fail("Inconsistent bar count");
    track.bars.reserve(measures.size());
    for (const json& measure : measures) {
        if (eachBar)
            eachBar();
        track.bars.push_back(compileBar(measure, measureHeaders, track.stringCount, barCount));
        // The limits are tested after each bar, so one bar may carry the totals
        // past a limit before it is reported.
        totals.add(track.bars.back());
    }
    return track;
}

} // namespace

Track compileTrackProperties(const json& trackObject)
{
    Track track;
    track.is12StringedZororoTrack = optionalBool(trackObject, "is12StringedZororoTrack", false);
    track.isBanjoTrack = optionalBool(trackObject, "isBanjoTrack", false);
    track.name = toText(trackObject.at("name"));
    track.offset = readBoundedInt(trackObject.at("offset"), 0, 36);
    track.isPercussionTrack = toBool(trackObject.at("isPercussionTrack"));

    const json& channel = trackObject.at("channel");
    track.channel = readBoundedInt(channel.at("channel"), 0, 255);
    const auto effectChannel = channel.find("effectChannel");
    // Without "effectChannel" the main channel serves both, so channel 3 gives effect channel 3.
    track.effectChannel = effectChannel == channel.end() ? track.channel : readUnboundedInt(*effectChannel);
    if (track.effectChannel < 0 || track.effectChannel > 255)
        fail("Score value out of bounds");
    track.instrument = readBoundedInt(channel.at("instrument"), -1, 127);

    // Absent and null both keep the default of 0.
    if (const auto clef = trackObject.find("clefTranspose"); clef != trackObject.end() && !clef->is_null())
        track.clefTranspose = readBoundedInt(*clef, -48, 48);

    for (const json& string : trackObject.at("strings"))
        track.tuning.push_back(readBoundedInt(string.at("value"), 0, 127));
    // Tested before the cast to int; six strings give stringCount 6, the highest string number a
    // note may then use.
    if (track.tuning.empty() || track.tuning.size() > static_cast<std::size_t>(maxStringCount))
        fail("Unsupported string count");
    track.stringCount = static_cast<int>(track.tuning.size());
    return track;
}

Track compileTrack(const json& trackObject, const json& measureHeaders)
{
    ScoreTotals totals;
    return compileTrack(trackObject, measureHeaders, int(measureHeaders.size()), totals);
}

void compileSongProperties(const json& song, Score& score)
{
    // Read into a scratch Score first, so that a bad tempo throws before the title or artist in
    // the caller's score has changed.
    Score read;
    read.title = toText(song.at("title"));
    read.artist = toText(song.at("artist"));
    read.tempo = readBoundedIntFromOne(song.at("tempo"), 1000);
    score.title = std::move(read.title);
    score.artist = std::move(read.artist);
    score.tempo = read.tempo;
}

Score compileScore(json&& document, void (*eachBar)())
{
    Score score;
    score.document = std::move(document);
    // Refers into the result, so the cleared channels show in the document that the Score carries.
    json& doc = score.document;

    if (doc.at("schema") != json("zoza.score"))
        fail("Unsupported score schema");
    // JSON numbers compare by value: 2.0 passes, the string "2" does not.
    if (doc.at("schemaVersion") != json(2))
        fail("Unsupported score schema");

    clearForcedChannels(doc);

    const json& song = doc.at("song");
    compileSongProperties(song, score);

    const json& measureHeaders = song.at("measureHeaders");
    const std::size_t barCount = measureHeaders.size();
    // Compared as size_t before narrowing, so a huge count cannot wrap into the accepted range.
    if (barCount == 0 || barCount > static_cast<std::size_t>(maxBarCount))
        fail("Score count limit exceeded");
    score.barCount = static_cast<int>(barCount);

    const json& tracks = song.at("tracks");
    // Iterating an object visits its values, so its size is limited like an array's.
    if ((tracks.is_array() || tracks.is_object()) && tracks.size() > static_cast<std::size_t>(maxTrackCount))
        fail("Score count limit exceeded");

    ScoreTotals totals;
    if (tracks.is_array())
        score.tracks.reserve(tracks.size());
    for (const json& track : tracks)
        score.tracks.push_back(compileTrack(track, measureHeaders, score.barCount, totals, eachBar));
    return score;
}

} // namespace zoza
