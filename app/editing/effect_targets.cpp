/*
 * Resolves a cursor or range selection to pointers to the beats and notes inside the caller's JSON
 * document. walkBeats chooses the beats, and walkNotes runs on its result, narrowing by string and
 * then by note type. Indices that lead outside the document's bars, voices or beats at the cursor
 * yield an empty list instead of an error.
 */
#include "effect_targets.h"

#include "document_access.h"

namespace zoza::editing {

json* voiceBeats(json& measure, int voice)
{
    if (!measure.is_object())
        return nullptr;
    const auto voices = measure.find(doc::measure::voices);
    if (voices == measure.end() || !voices->is_array() || voice < 0 || std::size_t(voice) >= voices->size())
        return nullptr;
    json& entry = (*voices)[std::size_t(voice)];
    if (!entry.is_object())
        return nullptr;
    const auto beats = entry.find(doc::voice::beats);
    return beats == entry.end() || !beats->is_array() ? nullptr : &*beats;
}

int noteTypeOf(const json& note)
{
    const auto type = note.find(doc::note::type);
    return type == note.end() ? 0 : enumValueOr(*type, 0);
}

int beatStatusOf(const json& beat)
{
    const auto status = beat.find(doc::beat::status);
    return status == beat.end() ? 0 : enumValueOr(*status, 0);
}

void setEnumValue(json& member, const char* name, int value)
{
    // A replaced member loses its old content and gets `name`; an existing object keeps its own
    // name and only has its value changed.
    if (!member.is_object()) {
        member = json::object();
        member[doc::enumeration::name] = name;
    }
    member[doc::enumeration::value] = value;
}

json& trackMeasures(json& document, int track)
{
    // at() throws on a missing key or index, where operator[] on a mutable document could create a
    // null member.
    return document.at(doc::document::song).at(doc::song::tracks).at(std::size_t(track)).at(doc::track::measures);
}

std::vector<BeatTarget> walkBeats(json& document, const EditScope& scope, VoiceWalk voices)
{
    std::vector<BeatTarget> targets;
    const Cursor& cursor = scope.cursor;
    if (scope.range.active) {
        forEachSelectedBeat(document, cursor.track, scope.range, cursor.voice, [&](int bar, int voice, json& beat) {
            // The selection walk can report other voices too; CursorVoice filters them out here.
            if (voices == VoiceWalk::ByScope || voice == cursor.voice)
                targets.push_back({bar, voice, &beat});
        });
        return targets;
    }
    json& measures = trackMeasures(document, cursor.track);
    if (cursor.bar < 0 || std::size_t(cursor.bar) >= measures.size())
        return targets;
    json* beats = voiceBeats(measures[std::size_t(cursor.bar)], cursor.voice);
    if (beats && cursor.beat >= 0 && std::size_t(cursor.beat) < beats->size())
        targets.push_back({cursor.bar, cursor.voice, &(*beats)[std::size_t(cursor.beat)]});
    return targets;
}

std::vector<json*> walkNotes(json& document, const EditScope& scope, const NoteFilter& filter)
{
    std::vector<json*> notes;
    const bool inRange = scope.range.active;
    const NoteTypes types = inRange ? filter.inRange : filter.atCursor;
    // With a range, notes on all strings qualify and wholeChordAtCursor has no effect.
    const bool cursorStringOnly = !inRange && !filter.wholeChordAtCursor;
    for (const BeatTarget& target : walkBeats(document, scope, filter.voices)) {
        const auto list = target.beat->find(doc::beat::notes);
        if (list == target.beat->end() || !list->is_array())
            continue;
        for (json& note : *list) {
            if (cursorStringOnly && valueString(note, 0) != scope.cursor.string)
                continue;
            const int type = noteTypeOf(note);
            // The range check comes first because shifting by the width of the type or more is
            // undefined. Type 2 gives bit 4, which tiedNotes contains; a note without a type
            // counts as 0, so normalNotes rejects it.
            if (type >= 0 && type < 32 && (types & noteTypeBit(type)) != 0)
                notes.push_back(&note);
        }
    }
    return notes;
}

} // namespace zoza::editing
