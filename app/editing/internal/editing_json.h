#pragma once

// Small readers and writers of the score document that the editing commands
// share: beat statuses, note types and the beats of a voice.

#include "document_access.h"
#include "zoza_json.h"

#include <set>

namespace zoza::editing {

namespace doc = zoza::doc;

inline constexpr int beatEmpty = 0;
inline constexpr int beatNormal = 1;
inline constexpr int beatRest = 2;

inline constexpr int noteNone = 0;
inline constexpr int noteNormal = 1;
inline constexpr int noteTie = 2;
inline constexpr int noteDead = 3;

inline int beatStatus(const zoza::Json& beat)
{
    return enumValue(beat.at(doc::beat::status));
}

inline void setBeatStatus(zoza::Json& beat, int status)
{
    beat[doc::beat::status][doc::enumeration::value] = status;
}

inline int noteType(const zoza::Json& note)
{
    return enumValue(note.at(doc::note::type));
}

inline void setNoteType(zoza::Json& note, int type)
{
    note[doc::note::type][doc::enumeration::value] = type;
}

// The "beats" array of voice `voice` of a measure, made an array when null.
inline zoza::Json& voiceBeatArray(zoza::Json& measure, int voice)
{
    zoza::Json& beats = measure.at(doc::measure::voices).at(size_t(voice))[doc::voice::beats];
    if (!beats.is_array())
        beats = zoza::Json::array();
    return beats;
}

// The number of beats of a voice; 0 when the measure lacks the voice.
inline int voiceBeatCount(const zoza::Json& measure, int voice)
{
    const zoza::Json& voices = measure.at(doc::measure::voices);
    if (voice < 0 || size_t(voice) >= voices.size())
        return 0;
    const auto beats = voices[size_t(voice)].find(doc::voice::beats);
    return beats != voices[size_t(voice)].end() && beats->is_array() ? int(beats->size()) : 0;
}

// The "notes" of a beat, made an array when null or absent.
inline zoza::Json& beatNotes(zoza::Json& beat)
{
    zoza::Json& notes = beat[doc::beat::notes];
    if (!notes.is_array())
        notes = zoza::Json::array();
    return notes;
}

// The index of the first note of `notes` on `string`; -1 when none is.
inline int noteOnString(const zoza::Json& notes, int string)
{
    if (!notes.is_array())
        return -1;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].is_object() && valueString(notes[i], 0) == string)
            return int(i);
    }
    return -1;
}

// The index of the first note of a beat on `string`; -1 when none is.
inline int beatNoteOnString(const zoza::Json& beat, int string)
{
    const auto notes = beat.find(doc::beat::notes);
    return notes == beat.end() ? -1 : noteOnString(*notes, string);
}

// A beat's octave marking (0 none, 1 8va, 2 15ma, 3 8vb, 4 15mb).
inline int beatOctave(const zoza::Json& beat)
{
    const auto octave = beat.find(doc::beat::octave);
    return octave == beat.end() ? 0 : enumValueOr(*octave, 0);
}

// The track object and the measure of a document at (track, bar).
inline const zoza::Json& trackObject(const zoza::Json& document, int track)
{
    return document.at(doc::document::song).at(doc::song::tracks).at(size_t(track));
}

inline const zoza::Json& measureAt(const zoza::Json& document, int track, int bar)
{
    return trackObject(document, track).at(doc::track::measures).at(size_t(bar));
}

// A document that holds only a copy of track `track` at its index (null
// before it), for edits and repairs confined to that track.
inline zoza::Json trackWorkDocument(const zoza::Json& document, int track)
{
    zoza::Json tracks = zoza::Json::array();
    for (int t = 0; t < track; ++t)
        tracks.push_back(zoza::Json());
    tracks.push_back(trackObject(document, track));
    zoza::Json work = zoza::Json::object();
    work[doc::document::song][doc::song::tracks] = std::move(tracks);
    return work;
}

inline zoza::Json& workTrack(zoza::Json& work, int track)
{
    return work[doc::document::song][doc::song::tracks][size_t(track)];
}

// The strings played by a beat starting at `start` in the given voices of a
// measure (every voice when `voice` is negative).
inline std::set<int> stringsAt(const zoza::Json& measure, long long start, int voice)
{
    std::set<int> strings;
    const zoza::Json& voices = measure.at(doc::measure::voices);
    for (size_t v = 0; v < voices.size(); ++v) {
        if (voice >= 0 && int(v) != voice)
            continue;
        const auto beats = voices[v].find(doc::voice::beats);
        if (beats == voices[v].end() || !beats->is_array())
            continue;
        for (const zoza::Json& beat : *beats) {
            if (valueStart(beat, 0) != start)
                continue;
            const auto notes = beat.find(doc::beat::notes);
            if (notes == beat.end() || !notes->is_array())
                continue;
            for (const zoza::Json& note : *notes) {
                if (note.is_object())
                    strings.insert(valueString(note, 0));
            }
        }
    }
    return strings;
}

// A track's "fretCount", 24 when absent.
inline int fretCount(const zoza::Json& track)
{
    return track.value(doc::track::fretCount, 24);
}

} // namespace zoza::editing
