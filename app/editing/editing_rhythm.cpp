/*
 * Applies rhythm commands to copies of the score's JSON, either at the cursor or on a range, and
 * switches forced tuplet brackets. Each duration change is followed by a recalculation of beat
 * starts, since these depend on the durations before them: one bar at the cursor, the whole
 * document for a range. Commands that take notes away also repair ties. At the cursor the result
 * may be just a new entry duration, a pair of measures or a document, and the caller must look at
 * the kind to know which.
 */
#include "editing_rhythm.h"

#include "internal/editing_json.h"
#include "tie_repair.h"

#include "beaming.h"
#include "compiled_score.h"
#include "rests.h"
#include "timeline.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace zoza::editing {

using json = zoza::Json;

namespace {

const QString dottedId = QStringLiteral("Rhythm_Dotted");
const QString tupletPrefix = QStringLiteral("Rhythm_Tuplet_");
const QString restId = QStringLiteral("Rhythm_Rest");
const QString insertId = QStringLiteral("Beat_Insert");
const QString deleteId = QStringLiteral("Beat_Delete");

void setTuplet(json& duration, int enters, int times)
{
    json& tuplet = duration[doc::duration::tuplet];
    tuplet[doc::tuplet::enters] = enters;
    tuplet[doc::tuplet::times] = times;
}

// For example, 5, 6 and 7 are played in the time of 4, and 9 or 12 in the time of 8.
int tupletTimes(int n)
{
    return n == 3 ? 2 : n < 8 ? 4 : 8;
}

int tupletEnters(const json& duration)
{
    return duration.at(doc::duration::tuplet).at(doc::tuplet::enters).get<int>();
}

} // namespace

int rhythmNoteValue(const QString& id)
{
    static const std::pair<const char*, int> values[] = {
        {"Rhythm_Whole", 1},      {"Rhythm_Half", 2},          {"Rhythm_Quarter", 4},     {"Rhythm_Eighth", 8},
        {"Rhythm_Sixteenth", 16}, {"Rhythm_ThirtySecond", 32}, {"Rhythm_SixtyFourth", 64},
    };
    for (const auto& [name, value] : values) {
        if (id == QLatin1String(name))
            return value;
    }
    return 0;
}

// Without an underscore the whole id is parsed, since -1 + 1 is 0. "Rhythm_Tuplet_12" gives 12 and
// "Rhythm_Dotted" gives 0.
int tupletNumber(const QString& id)
{
    return id.mid(id.lastIndexOf(QLatin1Char('_')) + 1).toInt();
}

// Ids such as the rest or insert action match no branch and come with a value of 0, so
// rhythmAtCursor can call this for them without changing the duration.
void applyRhythmId(int value, const QString& id, json& duration)
{
    if (value != 0)
        duration[doc::duration::value] = value;
    if (id == dottedId)
        duration[doc::duration::isDotted] = !duration.at(doc::duration::isDotted).get<bool>();
    if (id.startsWith(tupletPrefix)) {
        const int n = tupletNumber(id);
        // Only the entry count is compared: with 3:2 stored, the action for 3 returns to 1:1,
        // while the action for 5 replaces it with 5:4.
        if (tupletEnters(duration) == n)
            setTuplet(duration, 1, 1);
        else
            setTuplet(duration, n, tupletTimes(n));
    }
}

bool rhythmAppliesToSelection(const QString& id)
{
    return rhythmNoteValue(id) != 0 || id == dottedId || id.startsWith(tupletPrefix) || id == restId;
}

RhythmEdit rhythmAtCursor(const zoza::Score& score, const Cursor& cursor, const json& entryDuration,
                          const QString& id)
{
    RhythmEdit edit;
    const zoza::Bar& bar = score.tracks.at(size_t(cursor.track)).bars.at(size_t(cursor.bar));
    const json& current = measureAt(score.document, cursor.track, cursor.bar);
    const int count = voiceBeatCount(current, cursor.voice);
    const int value = rhythmNoteValue(id);
    json after = current;
    json& beats = voiceBeatArray(after, cursor.voice);
    // A slot is a place with no beat written yet: the insertion point or a beat marked empty. The
    // count is tested first so that the insertion point is not used as an index.
    const bool slot = cursor.beat >= count || beatStatus(beats[size_t(cursor.beat)]) == beatEmpty;

    // On a slot, a duration command only prepares the next entry. The rest action is not listed
    // here, so on a slot it goes on to write a real rest.
    if (slot && (value != 0 || id == dottedId || id.startsWith(tupletPrefix))) {
        json entry = entryDuration;
        applyRhythmId(value, id, entry);
        edit.kind = RhythmEdit::Kind::EntryOnly;
        edit.entryDuration = std::move(entry);
        return edit;
    }
    if (id == deleteId) {
        if (cursor.beat >= count)
            return edit;
        beats.erase(size_t(cursor.beat));
    } else {
        if (id == insertId && cursor.beat < count) {
            const json& beat = beats[size_t(cursor.beat)];
            // The rest is built completely before the insertion, which may invalidate the
            // reference to the current beat. It takes over that beat's duration, or the entry
            // duration if the beat is empty.
            json rest = newRestBeat(beatStatus(beat) == beatEmpty ? entryDuration : beat.at(doc::beat::duration));
            beats.insert(beats.begin() + cursor.beat, std::move(rest));
        } else if (cursor.beat >= count && (id == insertId || id == restId)) {
            beats.push_back(newRestBeat(entryDuration));
        }
        // After an insertion the cursor index addresses the new rest, and after an append the beat
        // just added. A cursor still outside the list has nothing to change.
        if (cursor.beat < 0 || size_t(cursor.beat) >= beats.size())
            return edit;
        json& target = beats[size_t(cursor.beat)];
        // An empty beat's stored duration is replaced by the entry duration before the action is
        // applied.
        if (slot)
            target[doc::beat::duration] = entryDuration;
        applyRhythmId(value, id, target[doc::beat::duration]);
        edit.entryDuration = target.at(doc::beat::duration);
        if (id == restId)
            target[doc::beat::notes] = json::array();
        const auto notes = target.find(doc::beat::notes);
        const bool hasNotes = notes != target.end() && notes->is_array() && !notes->empty();
        // The status follows from the notes left in the beat, so the rest action must clear them
        // first.
        setBeatStatus(target, hasNotes ? beatNormal : beatRest);
    }
    retimeBeats(after, bar.start);
    // Choosing the value a beat already has ends here with kind Nothing, although the entry
    // duration has been set from that beat.
    if (after == current)
        return edit;
    // Removing notes can leave a later note tied to nothing, so these two actions go through tie
    // repair and return a document instead of a measure pair.
    if (id == deleteId || id == restId) {
        edit.document = replaceMeasureRepairingTies(score, cursor.track, cursor.bar, std::move(after));
        edit.kind = RhythmEdit::Kind::Document;
        return edit;
    }
    edit.before = current;
    edit.after = std::move(after);
    edit.kind = RhythmEdit::Kind::Measure;
    return edit;
}

std::optional<RhythmSelectionEdit> rhythmOnSelection(const json& document, const Cursor& cursor,
                                                     const RangeSelection& selection, const QString& id)
{
    RhythmSelectionEdit edit;
    edit.document = document;
    // These pointers lead into edit.document and are read again after the timeline is recomputed,
    // so no step in between may replace the document or resize a voice.
    std::vector<json*> beats;
    forEachSelectedBeat(edit.document, cursor.track, selection, cursor.voice,
                        [&beats](int, int, json& beat) { beats.push_back(&beat); });
    if (beats.empty())
        return std::nullopt;
    const int value = rhythmNoteValue(id);
    const int n = tupletNumber(id);
    // Decided before the loop below changes the dots it looks at. If one of three beats is dotted,
    // the action dots all three; repeated, it clears all three.
    const bool allDotted = std::all_of(beats.begin(), beats.end(), [](const json* beat) {
        return beat->at(doc::beat::duration).at(doc::duration::isDotted).get<bool>();
    });
    const bool allTuplet = std::all_of(beats.begin(), beats.end(), [n](const json* beat) {
        return tupletEnters(beat->at(doc::beat::duration)) == n;
    });
    for (json* beat : beats) {
        json& duration = (*beat)[doc::beat::duration];
        if (value != 0)
            duration[doc::duration::value] = value;
        if (id == dottedId)
            duration[doc::duration::isDotted] = !allDotted;
        if (id.startsWith(tupletPrefix)) {
            if (allTuplet)
                setTuplet(duration, 1, 1);
            else
                setTuplet(duration, n, tupletTimes(n));
        }
        if (id == restId) {
            (*beat)[doc::beat::notes] = json::array();
            setBeatStatus(*beat, beatRest);
        }
    }
    recomputeTimeline(edit.document);
    if (id == restId)
        repairOrphanTies(edit.document, cursor.track);
    // The old ticks no longer fit after the recalculation, so the range is taken from the new
    // starts. Both ends need a search because whole-bar selections can list two voices one after
    // the other.
    long long first = valueStart(*beats.front(), 0);
    long long last = first;
    for (const json* beat : beats) {
        first = std::min<long long>(first, valueStart(*beat, 0));
        last = std::max<long long>(last, valueStart(*beat, 0));
    }
    // The copy keeps the active and whole-bar flags, but the anchor becomes the lower end even if
    // the selection was made backwards.
    edit.selection = selection;
    edit.selection.anchorBar = selection.lowerBar();
    edit.selection.anchorTick = first;
    edit.selection.endBar = selection.upperBar();
    edit.selection.endTick = last;
    edit.entryDuration = beats.front()->at(doc::beat::duration);
    return edit;
}

std::optional<json> forceTupletBracket(const zoza::Score& score, const Cursor& cursor,
                                       const RangeSelection& selection, long long cursorTick)
{
    const zoza::Bar& bar = score.tracks.at(size_t(cursor.track)).bars.at(size_t(cursor.bar));
    std::set<std::pair<int, long long>> targets;
    // One affected beat brings in its whole group, so a bracket is not forced on part of a tuplet.
    for (const zoza::BeatGroup& group : zoza::tupletGroups(bar)) {
        const bool affected = std::any_of(group.begin(), group.end(), [&](const zoza::Beat* beat) {
            if (selection.active)
                return (selection.wholeBars || beat->voice == cursor.voice)
                       && selection.isSelected(cursor.bar, beat->start);
            return beat->voice == cursor.voice && beat->start == cursorTick;
        });
        if (!affected)
            continue;
        for (const zoza::Beat* beat : group)
            targets.emplace(beat->voice, beat->start);
    }
    json measure = measureAt(score.document, cursor.track, cursor.bar);
    std::vector<json*> beats;
    json& voices = measure.at(doc::measure::voices);
    for (size_t voice = 0; voice < voices.size(); ++voice) {
        json& list = voices[voice][doc::voice::beats];
        if (!list.is_array())
            continue;
        for (json& beat : list) {
            // Compiled beats are matched to JSON beats by voice and start, which requires the
            // compiled score to be up to date with the document.
            if (targets.count({int(voice), valueStart(beat, 0)}))
                beats.push_back(&beat);
        }
    }
    if (beats.empty())
        return std::nullopt;
    // A missing display object or flag counts as not forced, so a mixed set is forced first and
    // released only by the next call.
    const bool allForced = std::all_of(beats.begin(), beats.end(), [](const json* beat) {
        const auto display = beat->find(doc::beat::display);
        return display != beat->end() && display->is_object()
               && display->value(doc::beatDisplay::forceBracket, false);
    });
    for (json* beat : beats)
        (*beat)[doc::beat::display][doc::beatDisplay::forceBracket] = !allForced;
    return measure;
}

} // namespace zoza::editing
