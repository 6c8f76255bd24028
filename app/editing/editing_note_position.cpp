/*
 * Works out a new string and fret for normal notes on a non-percussion track and writes them into
 * copies of the score's JSON, leaving the score itself unchanged. For one note, notePositionTarget
 * makes the decision and moveNoteAtCursor applies it to a copy of the cursor measure.
 * moveSelectedNotes does its own calculation for a range: it moves by exactly one string or fret
 * and gives up entirely if one note cannot follow. Tunings come from the compiled track while
 * notes come from the document, so both must describe the same score.
 */
#include "editing_note_position.h"

#include "internal/editing_json.h"

#include "compiled_score.h"

#include <set>
#include <vector>

namespace zoza::editing {

using json = zoza::Json;

namespace {

enum class Motion { None, Up, Down, Raise, Lower };

Motion motionOf(const QString& id)
{
    if (id == QLatin1String("Note_MoveUp"))
        return Motion::Up;
    if (id == QLatin1String("Note_MoveDown"))
        return Motion::Down;
    if (id == QLatin1String("Note_TransposeUpSemitone"))
        return Motion::Raise;
    if (id == QLatin1String("Note_TransposeDownSemitone"))
        return Motion::Lower;
    return Motion::None;
}

// The string range is tested first because it guards the index into the tuning, which holds string
// 1 at element 0. The sum is the pitch including the track offset: with a tuning of 100 and an
// offset of 12, fret 15 gives 127 and passes, while fret 16 is refused.
bool playable(const zoza::Track& track, int frets, int string, int fret)
{
    return string >= 1 && string <= track.stringCount && fret >= 0 && fret <= frets
           && track.tuning[size_t(string - 1)] + track.offset + fret <= 127;
}

} // namespace

std::optional<NotePlace> notePositionTarget(const zoza::Score& score, const Cursor& cursor, const QString& id)
{
    const Motion motion = motionOf(id);
    // The track index must be valid even for an id that is no motion, since this lookup runs
    // before the id is tested.
    const zoza::Track& track = score.tracks.at(size_t(cursor.track));
    if (motion == Motion::None || track.isPercussionTrack)
        return std::nullopt;
    const json& measure = measureAt(score.document, cursor.track, cursor.bar);
    // A beat equal to the voice's beat count is the insertion point and holds no note. The string
    // check also guards the tuning index used for the pitch below.
    if (cursor.beat < 0 || cursor.beat >= voiceBeatCount(measure, cursor.voice) || cursor.string < 1
        || cursor.string > track.stringCount)
        return std::nullopt;
    const json& beat =
        measure.at(doc::measure::voices).at(size_t(cursor.voice)).at(doc::voice::beats).at(size_t(cursor.beat));
    const int index = beatNoteOnString(beat, cursor.string);
    if (index < 0)
        return std::nullopt;
    const json& note = beat.at(doc::beat::notes).at(size_t(index));
    if (noteType(note) != noteNormal)
        return std::nullopt;
    const int frets = fretCount(trackObject(score.document, cursor.track));
    const int fret = valueValue(note, 0);
    // The track offset is left out because it is the same for every string and cancels when a note
    // changes string; it counts only in the 127 limit.
    const int pitch = fret + track.tuning[size_t(cursor.string - 1)];
    if (motion == Motion::Raise || motion == Motion::Lower) {
        const int changed = fret + (motion == Motion::Raise ? 1 : -1);
        if (!playable(track, frets, cursor.string, changed))
            return std::nullopt;
        return NotePlace{cursor.string, changed};
    }
    const std::set<int> taken = stringsAt(measure, valueStart(beat, 0), -1);
    const int direction = motion == Motion::Up ? -1 : 1;
    // Searches outwards and takes the first string that fits. With strings 1 to 3 tuned 64, 59 and
    // 55, fret 5 on string 3 has pitch 60, so moving up gives string 2, fret 1. If string 2 is
    // taken, string 1 would need fret -4, and the search ends with nothing.
    for (int string = cursor.string + direction; string >= 1 && string <= track.stringCount; string += direction) {
        const int changed = pitch - track.tuning[size_t(string - 1)];
        if (changed >= 0 && changed <= frets && pitch + track.offset <= 127 && !taken.count(string))
            return NotePlace{string, changed};
    }
    return std::nullopt;
}

// A target exists only when the beat and a note on the cursor string exist, which is what allows
// the unchecked indexing below.
std::optional<NotePositionMove> moveNoteAtCursor(const zoza::Score& score, const Cursor& cursor, const QString& id)
{
    const std::optional<NotePlace> target = notePositionTarget(score, cursor, id);
    if (!target)
        return std::nullopt;
    NotePositionMove move;
    move.before = measureAt(score.document, cursor.track, cursor.bar);
    move.after = move.before;
    json& beat = voiceBeatArray(move.after, cursor.voice)[size_t(cursor.beat)];
    json& notes = beat[doc::beat::notes];
    // The note is found by its old string, so this lookup has to come before the new string is
    // stored.
    json& note = notes[size_t(beatNoteOnString(beat, cursor.string))];
    note[doc::note::string] = target->string;
    note[doc::note::value] = target->fret;
    // Sorting can reorder the array, after which `note` may refer to another note; nothing may be
    // written through it from here on.
    sortNotesByString(notes);
    move.oldString = cursor.string;
    move.newString = target->string;
    return move;
}

// Edits a private copy, so returning nothing halfway through drops the beats already changed along
// with it.
std::optional<json> moveSelectedNotes(const zoza::Score& score, const Cursor& cursor,
                                      const RangeSelection& selection, const QString& id)
{
    const Motion motion = motionOf(id);
    const zoza::Track& track = score.tracks.at(size_t(cursor.track));
    if (motion == Motion::None || track.isPercussionTrack)
        return std::nullopt;
    const bool move = motion == Motion::Up || motion == Motion::Down;
    const int frets = fretCount(trackObject(score.document, cursor.track));
    json local = measureLocalDocument(score.document, cursor.track, selection.lowerBar(), selection.upperBar());
    json& measures = local[doc::document::song][doc::song::tracks][size_t(cursor.track)][doc::track::measures];
    bool changed = false;
    for (int bar = selection.lowerBar(); bar <= selection.upperBar(); ++bar) {
        // The local document keeps bars at their original indexes, with null before the first
        // selected bar, and ends with the track's last bar.
        if (bar < 0 || size_t(bar) >= measures.size() || !measures[size_t(bar)].is_object())
            continue;
        json& measure = measures[size_t(bar)];
        const int voiceCount = int(measure.at(doc::measure::voices).size());
        for (int voice = 0; voice < voiceCount; ++voice) {
            if (!selection.wholeBars && voice != cursor.voice)
                continue;
            json& beats = voiceBeatArray(measure, voice);
            for (size_t b = 0; b < beats.size(); ++b) {
                json& beat = beats[b];
                const long long start = valueStart(beat, 0);
                json& notes = beat[doc::beat::notes];
                // Rests and unselected beats are passed over, so they never block the command.
                if (!selection.isSelected(bar, start) || !notes.is_array() || notes.empty())
                    continue;
                // New places are collected for the whole beat before one is written, in the same
                // order as the notes, so that a beat is judged by its final layout.
                std::vector<NotePlace> places;
                std::vector<bool> moves;
                for (const json& note : notes) {
                    const bool normal = note.is_object() && noteType(note) == noteNormal;
                    // A note that is not normal keeps its string here because it can still block
                    // another note; its fret of 0 is a filler that is not written back.
                    NotePlace place{note.is_object() ? valueString(note, 0) : 0, normal ? valueValue(note, 0) : 0};
                    moves.push_back(normal);
                    if (normal) {
                        const int old = place.string;
                        if (motion == Motion::Raise || motion == Motion::Lower) {
                            place.fret += motion == Motion::Raise ? 1 : -1;
                        } else {
                            place.string += motion == Motion::Up ? -1 : 1;
                            // Fret 0 is used to check the new string before its tuning is read;
                            // the real fret is checked further down.
                            if (old < 1 || old > track.stringCount || !playable(track, frets, place.string, 0))
                                return std::nullopt;
                            // The difference in tuning keeps the pitch: fret 5 on a string tuned
                            // 59 becomes fret 0 on one tuned 64, while fret 3 would become -2 and
                            // cancel the whole command.
                            place.fret += track.tuning[size_t(old - 1)] - track.tuning[size_t(place.string - 1)];
                        }
                        if (!playable(track, frets, place.string, place.fret))
                            return std::nullopt;
                        changed = true;
                    }
                    places.push_back(place);
                }
                if (move) {
                    std::set<int> strings;
                    for (const NotePlace& place : places) {
                        // Insertion fails when two notes end on one string, for example when a
                        // note that is not normal stays on string 2 and a normal one arrives from
                        // string 3. Neighbouring normal notes that move together do not collide.
                        if (!strings.insert(place.string).second)
                            return std::nullopt;
                    }
                    for (int string : stringsAt(measure, start, 1 - voice)) {
                        if (strings.count(string))
                            return std::nullopt;
                    }
                }
                for (size_t n = 0; n < places.size(); ++n) {
                    if (!moves[n])
                        continue;
                    notes[n][doc::note::string] = places[n].string;
                    notes[n][doc::note::value] = places[n].fret;
                }
                // Sorting waits until the places are written, because they are matched to the
                // notes by index.
                sortNotesByString(notes);
            }
        }
    }
    if (!changed)
        return std::nullopt;
    return local;
}

} // namespace zoza::editing
