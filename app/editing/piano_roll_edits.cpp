/*
 * Turns piano roll gestures into score edits: adding, moving, resizing, deleting and pasting
 * notes, placing drum hits, toggling effects and shifting notes by string or semitone. The score
 * passed in stays untouched: measures are copied on first use into a map keyed by bar, the copies
 * are edited, and finish drops the unchanged ones and builds the outcome. When an edit reaches
 * past the end of the track, a lengthened score is compiled first and the outcome also carries a
 * whole document. Pitched placement runs in a fixed order: remove the old notes, split a beat at
 * the target tick, append the note, assign strings, fit the length inside the bar, then tie it
 * over the following bars. Drum hits stop after the append. A failure part way through throws away
 * the whole working set, so no half-done edit is returned.
 */
#include "piano_roll_edits.h"

#include "internal/editing_json.h"

#include "bar_edit.h"
#include "compile_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "piano_roll_beats.h"
#include "piano_roll_notes.h"
#include "piano_roll_strings.h"
#include "rests.h"
#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace zoza::pianoRoll {

namespace {

namespace doc = zoza::doc;
using zoza::editing::beatNormal;
using zoza::editing::beatRest;
using zoza::editing::noteNormal;
using zoza::editing::noteTie;

// Checked before a note is appended to a beat; a beat that already holds this many makes the edit
// fail instead of growing further.
constexpr int maxNotesPerBeat = 16;
// Bounds the lengthening loop, which also ends it when the appended bars add no ticks.
constexpr int maxAppendedBars = 256;
// Used when a note has no numeric velocity, so accents and tied copies still have a number to work
// from.
constexpr int defaultVelocity = 95;

const QLatin1String addLabel("Piano roll: add note");
const QLatin1String moveLabel("Piano roll: move note");
const QLatin1String lengthLabel("Piano roll: note length");
const QLatin1String deleteLabel("Piano roll: delete note");
const QLatin1String deleteListLabel("Piano roll: delete notes");
const QLatin1String moveListLabel("Piano roll: move notes");
const QLatin1String pasteLabel("Piano roll: paste notes");
const QLatin1String effectsLabel("Piano roll: note effects");

const json& trackObject(const json& document, int track)
{
    return document.at(doc::document::song).at(doc::song::tracks).at(size_t(track));
}

const json& trackMeasures(const json& document, int track)
{
    return trackObject(document, track).at(doc::track::measures);
}

// The end tick is exclusive: a bar starting at 3840 with length 3840 ends at 7680, and tick 7680
// belongs to the next bar.
int barEnd(const zoza::Bar& bar)
{
    return bar.start + bar.length;
}

// Widened to 64 bits so it can be compared directly with a target tick plus a length. A track
// without bars ends at 0.
std::int64_t trackEnd(const zoza::Track& track)
{
    return track.bars.empty() ? 0 : std::int64_t(barEnd(track.bars.back()));
}

// The last bar starting at or before `tick`, clamped to the track's bars.
int barAtTick(const zoza::Track& track, std::int64_t tick)
{
    // Finds the first bar that starts after the tick and steps back one, which needs the bars
    // sorted by start. With starts 0, 3840 and 7680, tick 4000 finds index 2 and gives bar 1.
    const auto after = std::upper_bound(track.bars.begin(), track.bars.end(), tick,
                                        [](std::int64_t t, const zoza::Bar& bar) { return t < bar.start; });
    const int index = int(after - track.bars.begin()) - 1;
    // A tick before the first bar gives bar 0 and one past the end gives the last bar, so callers
    // that need a real hit must also ask tickInBar. A track with no bars gives 0 too, which is
    // then not a valid index.
    return std::clamp(index, 0, std::max(int(track.bars.size()) - 1, 0));
}

bool tickInBar(const zoza::Bar& bar, std::int64_t tick)
{
    return tick >= bar.start && tick < barEnd(bar);
}

// Returns a pointer into the measure itself, so writing through it edits the measure. Null covers
// a missing voice list, a voice index out of range and a voice without a beat array.
json* beatsOf(json& measure, int voice)
{
    auto voices = measure.find(doc::measure::voices);
    if (voices == measure.end() || !voices->is_array() || voice < 0 || size_t(voice) >= voices->size())
        return nullptr;
    json& v = (*voices)[size_t(voice)];
    if (!v.is_object())
        return nullptr;
    auto beats = v.find(doc::voice::beats);
    return beats != v.end() && beats->is_array() ? &*beats : nullptr;
}

// Shares the lookup with the mutable overload; the cast does no writing, and the result is const
// again for the caller.
const json* beatsOf(const json& measure, int voice)
{
    return beatsOf(const_cast<json&>(measure), voice);
}

json* notesOf(json& beat)
{
    auto notes = beat.find(doc::beat::notes);
    return notes != beat.end() && notes->is_array() ? &*notes : nullptr;
}

// A beat with no notes array counts as having zero notes, the same as an empty one.
size_t noteCount(const json& beat)
{
    const json* notes = notesOf(const_cast<json&>(beat));
    return notes ? notes->size() : 0;
}

// Doubles as the range check for beat indexes that come from an edit: anything out of range gives
// null rather than an exception.
json* beatAt(json& measure, int voice, int beat)
{
    json* beats = beatsOf(measure, voice);
    if (!beats || beat < 0 || size_t(beat) >= beats->size())
        return nullptr;
    return &(*beats)[size_t(beat)];
}

// Null if the voice, beat or note does not exist, so one test validates all three indexes. A
// non-null result also means that beatAt succeeds for the same beat, which several callers rely on
// when they dereference it unchecked.
json* noteAt(json& measure, int voice, int beat, int note)
{
    json* b = beatAt(measure, voice, beat);
    json* notes = b ? notesOf(*b) : nullptr;
    if (!notes || note < 0 || size_t(note) >= notes->size())
        return nullptr;
    return &(*notes)[size_t(note)];
}

const json* noteAt(const json& measure, int voice, int beat, int note)
{
    return noteAt(const_cast<json&>(measure), voice, beat, note);
}

// A missing type reads as 0, the value that the collision check in moveSelectedNotes ignores.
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

// The duration is required here: at throws when the beat has none, unlike the tolerant lookups
// around it.
int beatTicks(const json& beat)
{
    return durationTicks(beat.at(doc::beat::duration));
}

int velocityOf(const json& note)
{
    const auto velocity = note.find(doc::note::velocity);
    return velocity != note.end() && velocity->is_number() ? velocity->get<int>() : defaultVelocity;
}

// Duration percent is a ratio to the beat's length, where 1.0 fills the beat. The lower bound
// keeps it above zero and the upper one allows up to a thousand beat lengths.
double clampedPercent(double percent)
{
    return std::clamp(percent, 0.001, 1000.0);
}

// Builds the continuation of a held note from the note template, so it carries string, fret and
// velocity but none of the first note's effects or placement mark.
json newTieNote(int string, int fret, int velocity, double percent)
{
    json note = typeTemplates().at("Note");
    note[doc::note::string] = string;
    note[doc::note::value] = fret;
    note[doc::note::velocity] = velocity;
    zoza::editing::setNoteType(note, noteTie);
    note[doc::note::durationPercent] = percent;
    return note;
}

json defaultNote()
{
    return typeTemplates().at("Note");
}

// A rest that placement may swallow: no notes, no text, no chord and no mix
// table change.
bool isPlainRest(const json& beat)
{
    // Status and note count must both agree, since a beat marked as a rest could still hold notes
    // that would be lost if it were swallowed.
    if (beatStatusOf(beat) != beatRest || noteCount(beat) != 0)
        return false;
    // The null default makes a missing key and an explicit null look the same.
    if (!beat.value(doc::beat::text, json()).is_null())
        return false;
    const json effect = beat.value(doc::beat::effect, json());
    // Without an effect object there is no chord or mix table change to lose.
    if (!effect.is_object())
        return true;
    return effect.value(doc::beatEffect::chord, json()).is_null() &&
           effect.value(doc::beatEffect::mixTableChange, json()).is_null();
}

// The state of one edit. After lengthening, score points into this same object, so a Working must
// be prepared where it will live and passed by reference; a copy would still point at the old one.
struct Working
{
    const zoza::Score* score = nullptr;          // the current or the lengthened score
    std::optional<zoza::Score> lengthened;       // set when bars were appended
    // Edited copies by bar index. Everything here is provisional until finish turns it into an
    // outcome.
    MeasureMap changed;

    const json& document() const { return score->document; }
    const json& measures(int track) const { return trackMeasures(document(), track); }
    const zoza::Track& track(int t) const { return score->tracks[size_t(t)]; }
};

// Makes `work` point at the current score, or at a lengthened copy when
// `needed` lies past the track's end. False when bars cannot be added.
bool prepareWorking(Working& work, const zoza::Score& score, int track, std::int64_t needed)
{
    // Set before the length test so that the early return already leaves a usable score. A needed
    // value of -1 never asks for more bars, since the end of a track with no bars is 0.
    work.score = &score;
    if (needed <= trackEnd(score.tracks[size_t(track)]))
        return true;
    // documentCoveringTick also returns nothing when the score is already long enough, so the
    // length test above has to come first.
    work.lengthened = documentCoveringTick(score, needed);
    if (!work.lengthened)
        return false;
    work.score = &*work.lengthened;
    return true;
}

// The commit rule shared by every edit: unchanged copies dropped; a
// lengthened score commits its whole document.
EditOutcome finish(Working& work, int track, const QString& label, const EditCursor& after)
{
    EditOutcome out;
    out.track = track;
    out.label = label;
    out.after = after;
    const json& measures = work.measures(track);
    // A copy is made as soon as a measure is looked at for editing, so being in the map does not
    // prove a change. Comparing with the source measure keeps untouched bars out of the outcome.
    for (auto it = work.changed.begin(); it != work.changed.end();) {
        if (it->first >= 0 && size_t(it->first) < measures.size() && it->second == measures[size_t(it->first)])
            it = work.changed.erase(it);
        else
            ++it;
    }
    // Tested before the lengthened document is considered, so bars appended for an edit that
    // changed no note are not committed on their own.
    if (work.changed.empty())
        return out;
    out.result = EditOutcome::Changed;
    // A set of measures cannot express new bars, so the edited measures are written over those in
    // a copy of the lengthened document.
    if (work.lengthened) {
        json document = work.lengthened->document;
        json& target = document[doc::document::song][doc::song::tracks][size_t(track)][doc::track::measures];
        for (const auto& [bar, measure] : work.changed)
            target[size_t(bar)] = measure;
        out.document = std::move(document);
    }
    // Moving empties the working set, so it has to follow the loop above that reads it. Nothing
    // may look into the map after finish has run.
    out.measures = std::move(work.changed);
    return out;
}

// Says that a well-formed request could not be carried out, for example for lack of a free string
// or room. Requests that do not fit the score or change nothing return a default EditOutcome
// instead.
EditOutcome refused()
{
    EditOutcome out;
    out.result = EditOutcome::Refused;
    return out;
}

// The upper layers may pass any indexes. Only voices 0 and 1 are edited here.
bool validTrackAndVoice(const zoza::Score& score, int track, int voice)
{
    return track >= 0 && size_t(track) < score.tracks.size() && (voice == 0 || voice == 1);
}

// Adds a note together with the notes tied to it. The set absorbs duplicates, so selecting two
// notes of one chain removes each position once. Skip leaves out that many entries from the front
// of the chain; resizing passes 1 to keep the first note.
void addChain(const json& measures, std::set<NotePosition>& removal, int bar, int voice, int beat, int note,
              size_t skip = 0)
{
    const std::vector<NotePosition> chain = tieChain(measures, bar, voice, beat, note);
    for (size_t i = skip; i < chain.size(); ++i)
        removal.insert(chain[i]);
}

// Sets the placed note's fields and appends it to the beat; the note's index.
int appendPlacedNote(json& beat, json note, int string, int fret, double percent)
{
    note[doc::note::string] = string;
    note[doc::note::value] = fret;
    // The source may have been a tie or a dead note; a placed note starts its own sound, so its
    // type is reset.
    zoza::editing::setNoteType(note, noteNormal);
    note[doc::note::durationPercent] = clampedPercent(percent);
    json& notes = beat[doc::beat::notes];
    // Indexing a beat without notes creates a null member, which must become an array before
    // anything is pushed.
    if (!notes.is_array())
        notes = json::array();
    notes.push_back(std::move(note));
    // The beat may have been a rest until now, and a rest that holds a note would contradict its
    // status.
    zoza::editing::setBeatStatus(beat, beatNormal);
    return int(notes.size()) - 1;
}

} // namespace

// Copy on first use: later calls return the same copy, so the steps of one edit see each other's
// changes while measures keeps the original for the comparison in finish. The index must be valid,
// because at throws otherwise.
json& cachedMeasureCopy(const json& measures, MeasureMap& changed, int measure)
{
    auto it = changed.find(measure);
    if (it == changed.end())
        it = changed.emplace(measure, measures.at(size_t(measure))).first;
    return it->second;
}

// Rewrites one voice of one bar so that the note's beat has the wanted written length, followed by
// tied beats and then rests. It is a best effort: when the shape does not allow it, it returns
// with the beats unchanged and the length stays expressed through the duration percent set by the
// caller. The beat and note indexes stay valid, because only what lies after the beat moves.
void placePianoRollNote(const json& measures, MeasureMap& changed, const zoza::Track& track, int measure, int voice,
                        int beat, int note, int lengthTicks)
{
    if (measure < 0 || size_t(measure) >= track.bars.size() || (voice != 0 && voice != 1) || lengthTicks < 1)
        return;
    json& copy = cachedMeasureCopy(measures, changed, measure);
    json* beats = beatsOf(copy, voice);
    const json* target = noteAt(copy, voice, beat, note);
    // Changing the beat's duration would also change any other note in it, so the beat must hold
    // this single note. Ties and dead notes are left alone.
    if (!beats || !target || noteCount((*beats)[size_t(beat)]) != 1 || noteTypeOf(*target) != noteNormal)
        return;
    const json& theBeat = (*beats)[size_t(beat)];
    const zoza::Bar& bar = track.bars[size_t(measure)];
    const int s0 = valueStart(theBeat, 0);
    const int end0 = barEnd(bar);
    if (end0 <= s0)
        return;
    // Ticks left in the bar from the note's start. A note at 2880 in a bar ending at 3840 has 960,
    // so a length of 1200 is cut to n = 960 here and resizePianoRollNote ties on the other 240.
    const int room = end0 - s0;
    const int n = std::min(lengthTicks, room);
    std::vector<json> pieces;
    // A note that crosses the bar line is rewritten only if its part in this bar is a single
    // duration. A chain of ties inside the bar followed by more ties after it is not built.
    if (!decomposeTicks(n, pieces) || pieces.empty() || (lengthTicks > room && pieces.size() > 1))
        return;

    // Skips the plain rests after the note, which may be replaced. The first beat with notes,
    // text, a chord or a mix table change is kept, together with everything after it.
    size_t kept = size_t(beat) + 1;
    while (kept < beats->size() && isPlainRest((*beats)[kept]))
        ++kept;
    const int end = s0 + n;
    std::vector<json> gap;
    // The space between the note's new end and the next kept beat must be filled exactly with
    // rests, or the kept beats would shift. A note from 0 to 480 before a kept beat at 1920 needs
    // 1440 ticks of rests. The gap stays empty when nothing is kept.
    if (kept < beats->size()) {
        const int limit = valueStart((*beats)[kept], 0);
        if (!decomposeTicks(limit - end, gap))
            return;
    }
    // The defaults 0 and -1 fail the check below, so a note without a string or fret is left as it
    // is.
    const int string = valueString(*target, 0);
    const int fret = valueValue(*target, -1);
    if (string < 1 || string > track.stringCount || fret < 0)
        return;
    const int velocity = velocityOf(*target);

    // The new beats are collected separately because target and theBeat still refer into the old
    // array. Once it is replaced, neither may be used.
    json rebuilt = json::array();
    for (size_t i = 0; i < size_t(beat); ++i)
        rebuilt.push_back((*beats)[i]);
    json first = theBeat;
    first[doc::beat::duration] = pieces.front();
    // The written duration now expresses the length, so the note fills its beat. Index 0 is the
    // note itself, since the beat holds exactly one.
    first[doc::beat::notes][0][doc::note::durationPercent] = 1.0;
    rebuilt.push_back(std::move(first));
    // Lengths that need several durations continue as tied beats with the same string, fret and
    // velocity, each filled completely.
    for (size_t i = 1; i < pieces.size(); ++i) {
        json tied = newRestBeat(pieces[i]);
        tied[doc::beat::notes] = json::array({newTieNote(string, fret, velocity, 1.0)});
        zoza::editing::setBeatStatus(tied, beatNormal);
        rebuilt.push_back(std::move(tied));
    }
    for (const json& duration : gap)
        rebuilt.push_back(newRestBeat(duration));
    for (size_t i = kept; i < beats->size(); ++i)
        rebuilt.push_back((*beats)[i]);
    *beats = std::move(rebuilt);
    // The new beats do not have their final starts yet, and the kept ones still have copied
    // values. Later steps find beats by start tick, so the starts are recomputed from the bar's
    // start.
    retimeBeats(copy, bar.start);
}

// Extends a note over the bar line by adding tied notes to the same voice in the following bars.
// Returns true at once if the note ends inside its own bar. A false result can come after some
// bars have already been changed, so the caller must drop the map, as the edits here do by
// returning refused.
bool resizePianoRollNote(const json& measures, MeasureMap& changed, const zoza::Track& track, int measure, int voice,
                         int beat, int note, int lengthTicks)
{
    if (measure < 0 || size_t(measure) >= track.bars.size() || lengthTicks < 1)
        return false;
    json& copy = cachedMeasureCopy(measures, changed, measure);
    json* target = noteAt(copy, voice, beat, note);
    if (!target)
        return false;
    const json& theBeat = *beatAt(copy, voice, beat);
    const std::int64_t s0 = valueStart(theBeat, 0);
    const std::int64_t end = s0 + lengthTicks;
    // The track must already be long enough; prepareWorking takes care of that before an edit gets
    // here.
    if (end > trackEnd(track))
        return false;
    const zoza::Bar& bar = track.bars[size_t(measure)];
    const std::int64_t end0 = barEnd(bar);
    if (end0 >= end)
        return true;
    const int string = valueString(*target, 0);
    const int fret = valueValue(*target, -1);
    if (string < 1 || string > track.stringCount || fret < 0)
        return false;
    const int velocity = velocityOf(*target);
    (*target)[doc::note::durationPercent] = double(end0 - s0) / double(std::max(beatTicks(theBeat), 1));

    // Walks from the end of the note's own bar to its end tick, one beat at a time. Pos is how far
    // the sound is covered so far.
    std::int64_t pos = end0;
    for (size_t b = size_t(measure) + 1; b < track.bars.size() && pos < end; ++b) {
        const zoza::Bar& next = track.bars[b];
        pos = std::max<std::int64_t>(pos, next.start);
        const std::int64_t segEnd = std::min<std::int64_t>(end, barEnd(next));
        json& work = cachedMeasureCopy(measures, changed, int(b));
        int pieces = 0;
        while (pos < segEnd) {
            const int remain = int(segEnd - pos);
            // The largest step of 960, 480, 240, 120 that fits in what remains, with 60 as the
            // last resort. For 700 remaining ticks this gives 480.
            const int grid = remain >= 960 ? 960 : remain >= 480 ? 480 : remain >= 240 ? 240 : remain >= 120 ? 120 : 60;
            int k = splitBeatAt(work, voice, next.start, int(pos), grid);
            json* beats = beatsOf(work, voice);
            if (!beats || k < 0 || size_t(k) >= beats->size())
                return false;
            int length = beatTicks((*beats)[size_t(k)]);
            // A beat of zero length would not move pos forward and the loop would not end.
            if (length <= 0)
                return false;
            int piece = std::min(length, remain);
            // The beat at pos lasts longer than the note. It is cut at the note's end only if both
            // halves can be written as durations: with 480 left in a beat of 1920, the halves are
            // 480 and 1440.
            if (length > remain) {
                std::vector<json> a, c;
                if (decomposeTicks(remain, a) && decomposeTicks(length - remain, c)) {
                    splitBeatAt(work, voice, next.start, int(segEnd), grid);
                    beats = beatsOf(work, voice);
                    // The cut may have changed the beat list, so the beat is looked up again by
                    // its start tick instead of trusting the old index.
                    k = -1;
                    for (size_t i = 0; beats && i < beats->size(); ++i) {
                        if (valueStart((*beats)[i], -1) == pos) {
                            k = int(i);
                            break;
                        }
                    }
                    if (k < 0)
                        return false;
                    length = beatTicks((*beats)[size_t(k)]);
                    piece = std::min(length, remain);
                } else {
                    // The beat stays whole and the tied note gets a smaller percent: 100 ticks in
                    // a beat of 960 give about 0.104.
                    piece = remain;
                }
            }
            json& into = (*beats)[size_t(k)];
            json& notes = into[doc::beat::notes];
            if (!notes.is_array())
                notes = json::array();
            if (notes.size() >= size_t(maxNotesPerBeat))
                return false;
            // A string can sound one note at a time, so another note on it in this beat blocks the
            // extension.
            for (const json& other : notes) {
                if (valueString(other, 0) == string)
                    return false;
            }
            notes.push_back(newTieNote(string, fret, velocity, double(piece) / double(std::max(length, 1))));
            zoza::editing::setBeatStatus(into, beatNormal);
            pos += piece;
            // Limits the number of pieces in one bar. The count applies only while part of the
            // segment is still uncovered.
            if (pos < segEnd && ++pieces >= 4096)
                return false;
        }
    }
    // False if the bars ran out before the note's end was reached.
    return pos >= end;
}

// Picks the string and fret that play a pitch at the lowest cost, or nothing if no string reaches
// it. It looks at the tuning alone, not at which strings are taken; the callers follow up with
// assignStringsForDuration.
std::optional<StringChoice> chooseString(const zoza::Track& track, int fretCount, int pitch, int currentString)
{
    std::optional<StringChoice> best;
    int bestCost = 0;
    const bool banjo = track.isBanjoTrack && track.stringCount == 5;
    for (int i = 1; i <= track.stringCount && size_t(i) <= track.tuning.size(); ++i) {
        const int fret = pitch - track.tuning[size_t(i - 1)];
        if (fret < 0 || fret > fretCount)
            continue;
        // Frets below the track's offset are unusable. The exception is the fifth string of a
        // five-string banjo while the offset is at most 4.
        const bool belowCapo = fret < track.offset;
        if (belowCapo && !(banjo && i == 5 && track.offset <= 4))
            continue;
        // Low frets are cheap and leaving the current string costs 16 plus 2 per string crossed.
        // Pitch 64 from string 2 tuned to 59 is fret 5 at cost 10, while the open string 1 tuned
        // to 64 costs 0 + 2 + 16 = 18, so the note stays on string 2. Equal costs keep the lower
        // string number.
        const int cost = i == currentString ? 2 * fret : 2 * fret + 2 * std::abs(i - currentString) + 16;
        if (!best || cost < bestCost) {
            best = StringChoice{i, fret};
            bestCost = cost;
        }
    }
    return best;
}

// A missing or non-numeric count reads as 24 and the result is held between low and 99. Placement
// passes 1 as the lower bound, while moveSelectedNotes passes 0 and so accepts a track limited to
// open strings.
int trackFretCount(const json& trackObject, int low)
{
    const auto count = trackObject.find(doc::track::fretCount);
    const int value = count != trackObject.end() && count->is_number() ? count->get<int>() : 24;
    return std::clamp(value, low, 99);
}

// Appends bars to a copy of the document until the first track reaches the tick, then compiles it.
// Nothing is returned if there are no bars to build on, if the score is long enough already or if
// the limit of appended bars is hit.
std::optional<zoza::Score> documentCoveringTick(const zoza::Score& score, std::int64_t tick)
{
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return std::nullopt;
    std::int64_t end = trackEnd(score.tracks.front());
    if (end >= tick)
        return std::nullopt;
    json document = score.document;
    int appended = 0;
    while (end < tick) {
        if (appended == maxAppendedBars)
            return std::nullopt;
        // Counted again on each pass, because every appended bar becomes the last one and the next
        // is added after it.
        const int count = int(document[doc::document::song][doc::song::measureHeaders].size());
        insertBars(document, count, count - 1, false);
        ++appended;
        const json& signature =
            document[doc::document::song][doc::song::measureHeaders].back().at(doc::measureHeader::timeSignature);
        const int numerator = signature.at(doc::timeSignature::numerator).get<int>();
        const int denominator = signature.at(doc::timeSignature::denominator).at(doc::duration::value).get<int>();
        // Tracks the end by arithmetic instead of compiling after each bar. A whole note is 3840
        // ticks, so 3/4 adds 2880 and 6/8 also adds 2880. Multiplying before dividing keeps the
        // integer result exact for these. A denominator of zero or less adds nothing and leaves
        // the loop to its bar limit.
        end += denominator > 0 ? std::int64_t(3840) * numerator / denominator : 0;
    }
    // The new bars need their place in the timeline before the score is compiled from the
    // document.
    recomputeTimeline(document);
    return zoza::compileScore(std::move(document));
}

// Carries out one edit on a pitched track. All four kinds share the validation and the working
// copy; delete and resize then finish in their own branches, and add and move continue through the
// common placement code at the end.
EditOutcome applyEdit(const zoza::Score& score, const PianoRollEdit& edit, const EditCursor& cursor)
{
    EditOutcome none;
    if (!validTrackAndVoice(score, edit.track, edit.voice))
        return none;
    const zoza::Track& current = score.tracks[size_t(edit.track)];
    if (edit.bar < 0 || size_t(edit.bar) >= current.bars.size())
        return none;
    const int kind = edit.kind;
    // Dropping a note where it already is would otherwise remove and place it again, which could
    // change how its beats are written.
    if (kind == PianoRollEdit::MoveNote && edit.bar == edit.targetBar && edit.targetTick == edit.tick &&
        edit.targetPitch == edit.pitch)
        return none;

    // Deleting keeps -1 and never lengthens the score. An add at 3600 with length 960 needs 4560,
    // so a track ending at 3840 gets more bars. For a resize, the target tick is the wanted end of
    // the note.
    std::int64_t needed = -1;
    if (kind == PianoRollEdit::AddNote || kind == PianoRollEdit::MoveNote)
        needed = std::int64_t(edit.targetTick) + std::max(edit.length, 1);
    else if (kind == PianoRollEdit::ResizeNote)
        needed = std::max<std::int64_t>(std::int64_t(edit.tick) + 1, edit.targetTick);
    Working work;
    if (!prepareWorking(work, score, edit.track, needed))
        return refused();
    // Track and measures must be taken from the working state, since the lengthened score has bars
    // that the original lacks.
    const zoza::Track& track = work.track(edit.track);
    const json& measures = work.measures(edit.track);
    const int targetBar = barAtTick(track, edit.targetTick);
    // barAtTick clamps, so a tick outside the track would silently land in its first or last bar
    // without this test.
    if ((kind == PianoRollEdit::AddNote || kind == PianoRollEdit::MoveNote) &&
        !tickInBar(track.bars[size_t(targetBar)], edit.targetTick))
        return none;

    const int fretCount = trackFretCount(trackObject(work.document(), edit.track), 1);
    json& source = cachedMeasureCopy(measures, work.changed, edit.bar);
    json note;
    if (kind == PianoRollEdit::AddNote) {
        note = edit.noteJson.is_object() ? edit.noteJson : defaultNote();
    } else {
        const json* found = noteAt(source, edit.voice, edit.beat, edit.note);
        if (!found)
            return none;
        // Copied by value because moving removes the original from the measure before the note is
        // placed again.
        note = *found;
    }

    if (kind == PianoRollEdit::DeleteNote) {
        std::set<NotePosition> removal;
        addChain(measures, removal, edit.bar, edit.voice, edit.beat, edit.note);
        removeNotes(measures, work.changed, edit.voice, removal);
        return finish(work, edit.track, deleteLabel, cursor);
    }

    if (kind == PianoRollEdit::ResizeNote) {
        std::set<NotePosition> removal;
        // The tied tail goes and the first note stays. The tail is then rebuilt for the new
        // length, so shortening and lengthening take the same path.
        addChain(measures, removal, edit.bar, edit.voice, edit.beat, edit.note, 1);
        if (!removal.empty())
            removeNotes(measures, work.changed, edit.voice, removal);
        json& copy = cachedMeasureCopy(measures, work.changed, edit.bar);
        json& beat = *beatAt(copy, edit.voice, edit.beat);
        // Dragging the end to or before the start still leaves a length of one tick. The percent
        // set here is what remains if placePianoRollNote cannot rewrite the beats.
        const int length = std::max(edit.targetTick - edit.tick, 1);
        (*noteAt(copy, edit.voice, edit.beat, edit.note))[doc::note::durationPercent] =
            clampedPercent(double(length) / double(std::max(beatTicks(beat), 1)));
        int string = 0;
        if (!assignStringsForDuration(measures, work.changed, edit.bar, edit.voice, edit.beat, edit.note, track,
                                      fretCount, string))
            return refused();
        // The order matters: this call fits the note inside its bar and may set the percent to
        // 1.0, and resizePianoRollNote then corrects the percent and adds ties if the note crosses
        // the bar line.
        placePianoRollNote(measures, work.changed, track, edit.bar, edit.voice, edit.beat, edit.note, length);
        if (!resizePianoRollNote(measures, work.changed, track, edit.bar, edit.voice, edit.beat, edit.note, length))
            return refused();
        return finish(work, edit.track, lengthLabel, cursor);
    }

    // Add and move.
    if (kind == PianoRollEdit::MoveNote) {
        std::set<NotePosition> removal;
        // The old note is cleared first so that it does not occupy a string or a place in the beat
        // it is moving within.
        addChain(measures, removal, edit.bar, edit.voice, edit.beat, edit.note);
        removeNotes(measures, work.changed, edit.voice, removal);
    }
    if (track.stringCount < 1)
        return refused();
    const int pitch = std::clamp(edit.targetPitch, 0, 127);
    const std::optional<StringChoice> choice = chooseString(track, fretCount, pitch, valueString(note, 1));
    if (!choice)
        return refused();
    const zoza::Bar& bar = track.bars[size_t(targetBar)];
    json& copy = cachedMeasureCopy(measures, work.changed, targetBar);
    const int splitTick = std::clamp(edit.targetTick, bar.start, barEnd(bar) - 1);
    // Makes sure a beat starts at the target tick and gives its index. The grid is raised to at
    // least 1 before it is passed on.
    const int k = splitBeatAt(copy, edit.voice, bar.start, splitTick, std::max(edit.gridTicks, 1));
    json* beats = beatsOf(copy, edit.voice);
    if (!beats || k < 0 || size_t(k) >= beats->size() || noteCount((*beats)[size_t(k)]) >= size_t(maxNotesPerBeat))
        return refused();
    json& beat = (*beats)[size_t(k)];
    // An added note sounds for at least one grid step, even when the requested length is shorter.
    // A moved note keeps its own length.
    const int sounding =
        kind == PianoRollEdit::AddNote ? std::max(edit.length, edit.gridTicks) : std::max(edit.length, 1);
    // The percent relates the sounding length to the beat it landed in: 480 ticks in a beat of 960
    // give 0.5.
    const int index = appendPlacedNote(beat, std::move(note), choice->string, choice->fret,
                                       double(sounding) / double(std::max(beatTicks(beat), 1)));
    int assigned = 0;
    if (!assignStringsForDuration(measures, work.changed, targetBar, edit.voice, k, index, track, fretCount, assigned))
        return refused();
    const int length = std::max(edit.length, 1);
    placePianoRollNote(measures, work.changed, track, targetBar, edit.voice, k, index, length);
    if (!resizePianoRollNote(measures, work.changed, track, targetBar, edit.voice, k, index, length))
        return refused();
    // Read before finish, which moves the measures out of the working set.
    const json* placedBeat = beatAt(work.changed.at(targetBar), edit.voice, k);
    const int placedTick = placedBeat ? valueStart(*placedBeat, splitTick) : splitTick;
    // The placed bar, beat, tick, string and pitch are added to the outcome afterwards, so the
    // caller can find the note again at its new position.
    EditOutcome out = finish(work, edit.track, kind == PianoRollEdit::AddNote ? addLabel : moveLabel,
                             EditCursor{edit.track, targetBar, edit.voice, k, choice->string});
    out.placedBar = targetBar;
    out.placedBeat = k;
    out.placedTick = placedTick;
    out.placedString = choice->string;
    out.placedPitch = pitch;
    return out;
}

namespace {

// One note to be placed, separated from its source so that all sources can be removed before the
// first placement. String and fret are filled in by applyEditList; the drum path leaves them at 0
// and picks a string at the moment of placing.
struct Placement
{
    PianoRollEdit edit;
    json note;
    int string = 0;
    int fret = 0;
};

// The first normal note carrying placement mark `index` in voice `voice`.
bool findPlaced(json& measure, int voice, int index, int& beat, int& note)
{
    // Splitting beats and adding ties shift beat indexes, so a stored index would go stale; the
    // mark stays with the note. Notes that are not normal are passed over, so a tied piece with
    // the same mark is not taken for the start.
    json* beats = beatsOf(measure, voice);
    for (size_t b = 0; beats && b < beats->size(); ++b) {
        json* notes = notesOf((*beats)[b]);
        for (size_t n = 0; notes && n < notes->size(); ++n) {
            const json& candidate = (*notes)[n];
            const auto mark = candidate.find(doc::note::pianoRollPlacement);
            if (mark != candidate.end() && mark->is_number_integer() && mark->get<int>() == index &&
                noteTypeOf(candidate) == noteNormal) {
                beat = int(b);
                note = int(n);
                return true;
            }
        }
    }
    return false;
}

// The marks are working data and must be gone before finish, or they would be saved with the score
// and make measures differ that are otherwise equal.
void eraseMarks(MeasureMap& changed)
{
    for (auto& [bar, measure] : changed) {
        for (int voice = 0; voice < 2; ++voice) {
            json* beats = beatsOf(measure, voice);
            for (size_t b = 0; beats && b < beats->size(); ++b) {
                json* notes = notesOf((*beats)[b]);
                for (size_t n = 0; notes && n < notes->size(); ++n)
                    (*notes)[n].erase(doc::note::pianoRollPlacement);
            }
        }
    }
}

} // namespace

// Pastes or moves a group of notes as one edit: if any note cannot be placed, none is. The first
// edit sets track, voice and kind, and a list that mixes them is not carried out. Notes are first
// all placed, then all given strings, then all given their lengths.
EditOutcome applyEditList(const zoza::Score& score, const QList<PianoRollEdit>& edits, const EditCursor& cursor)
{
    EditOutcome none;
    if (edits.isEmpty())
        return none;
    const PianoRollEdit& first = edits.front();
    if (!validTrackAndVoice(score, first.track, first.voice))
        return none;
    const int kind = first.kind;
    if (kind != PianoRollEdit::AddNote && kind != PianoRollEdit::MoveNote)
        return none;
    const bool paste = kind == PianoRollEdit::AddNote;
    // Starts from the current end, so the score is lengthened only if some note really reaches
    // beyond it.
    std::int64_t needed = trackEnd(score.tracks[size_t(first.track)]);
    for (const PianoRollEdit& edit : edits)
        needed = std::max(needed, std::int64_t(edit.targetTick) + std::max(edit.length, 1));
    Working work;
    if (!prepareWorking(work, score, first.track, needed))
        return refused();
    const zoza::Track& track = work.track(first.track);
    const json& measures = work.measures(first.track);
    const int fretCount = trackFretCount(trackObject(work.document(), first.track), 1);

    std::vector<Placement> placements;
    // Taken by value because the target bar is worked out from the tick here and overwrites
    // whatever the caller stored.
    for (PianoRollEdit edit : edits) {
        edit.targetBar = barAtTick(track, edit.targetTick);
        if (edit.track != first.track || edit.voice != first.voice || edit.kind != kind || edit.bar < 0 ||
            size_t(edit.bar) >= track.bars.size() || !tickInBar(track.bars[size_t(edit.targetBar)], edit.targetTick))
            return none;
        json note = edit.noteJson.is_object() ? edit.noteJson : defaultNote();
        if (!paste) {
            const json* source = noteAt(measures[size_t(edit.bar)], edit.voice, edit.beat, edit.note);
            if (!source)
                return none;
            note = *source;
        }
        if (track.stringCount < 1)
            return refused();
        // Strings and frets are chosen for every note before anything is changed, so an unplayable
        // pitch is found early.
        const std::optional<StringChoice> choice = chooseString(track, fretCount, edit.targetPitch, valueString(note, 1));
        if (!choice)
            return refused();
        placements.push_back({edit, std::move(note), choice->string, choice->fret});
    }
    // All sources are removed before any note is placed, so a note can land where another selected
    // note was. All positions refer to the untouched measures and stay valid while they are
    // collected.
    if (!paste) {
        std::set<NotePosition> removal;
        for (const Placement& p : placements)
            addChain(measures, removal, p.edit.bar, p.edit.voice, p.edit.beat, p.edit.note);
        removeNotes(measures, work.changed, first.voice, removal);
    }
    // Notes go in by start tick, then from low to high pitch; the stable sort keeps the list order
    // for exact duplicates. The index in this order becomes the placement mark, so the list must
    // not be reordered afterwards.
    std::stable_sort(placements.begin(), placements.end(), [](const Placement& a, const Placement& b) {
        return std::pair(a.edit.targetTick, a.edit.targetPitch) < std::pair(b.edit.targetTick, b.edit.targetPitch);
    });

    const int voice = first.voice;
    for (size_t i = 0; i < placements.size(); ++i) {
        Placement& p = placements[i];
        const zoza::Bar& bar = track.bars[size_t(p.edit.targetBar)];
        json& copy = cachedMeasureCopy(measures, work.changed, p.edit.targetBar);
        // A later split in the same bar can move the beats of notes placed earlier, so the index k
        // is not kept beyond this pass.
        const int k = splitBeatAt(copy, voice, bar.start, p.edit.targetTick, std::max(p.edit.gridTicks, 1));
        json* beats = beatsOf(copy, voice);
        if (!beats || k < 0 || size_t(k) >= beats->size() ||
            noteCount((*beats)[size_t(k)]) >= size_t(maxNotesPerBeat))
            return refused();
        json& beat = (*beats)[size_t(k)];
        json note = p.note;
        note[doc::note::pianoRollPlacement] = int(i);
        appendPlacedNote(beat, std::move(note), p.string, p.fret,
                         double(std::max(p.edit.length, 1)) / double(std::max(beatTicks(beat), 1)));
    }
    // Runs after every note is in its beat, so the assignment works on the complete group. The
    // lookup by at cannot fail, since the first pass made a copy of each target bar.
    for (size_t i = 0; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        int beat = 0, note = 0, assigned = 0;
        if (!findPlaced(work.changed.at(p.edit.targetBar), voice, int(i), beat, note))
            return refused();
        if (!assignStringsForDuration(measures, work.changed, p.edit.targetBar, voice, beat, note, track, fretCount,
                                      assigned))
            return refused();
    }
    // Lengths come last because placePianoRollNote swallows plain rests: by now the beats where
    // other notes start hold notes and are kept. Each note is looked up again, as ties written for
    // an earlier note can shift those after it.
    for (size_t i = 0; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        int beat = 0, note = 0;
        if (!findPlaced(work.changed.at(p.edit.targetBar), voice, int(i), beat, note))
            return refused();
        const int length = std::max(p.edit.length, 1);
        placePianoRollNote(measures, work.changed, track, p.edit.targetBar, voice, beat, note, length);
        if (!resizePianoRollNote(measures, work.changed, track, p.edit.targetBar, voice, beat, note, length))
            return refused();
    }
    eraseMarks(work.changed);
    return finish(work, first.track, paste ? pasteLabel : moveListLabel,
                  EditCursor{first.track, placements.front().edit.targetBar, voice, cursor.beat, cursor.string});
}

// Applies a list that may mix adds, moves, resizes and deletes on a percussion track. The drum's
// pitch is stored directly as the fret value and the string is only a free slot to hold it.
// Lengths are expressed through the duration percent alone, without rewriting beats or adding
// ties.
EditOutcome applyDrumEdits(const zoza::Score& score, const QList<PianoRollEdit>& edits, const EditCursor& cursor,
                           const PadStrings& pads)
{
    EditOutcome none;
    if (edits.isEmpty())
        return none;
    const PianoRollEdit& first = edits.front();
    if (!validTrackAndVoice(score, first.track, first.voice))
        return none;
    const zoza::Track& current = score.tracks[size_t(first.track)];
    if (!current.isPercussionTrack || current.bars.empty())
        return none;
    // Every edit is checked against the score as it is now, before any bars are appended.
    std::int64_t needed = trackEnd(current);
    for (const PianoRollEdit& edit : edits) {
        if (edit.track != first.track || edit.voice != first.voice || edit.bar < 0 ||
            size_t(edit.bar) >= current.bars.size())
            return none;
        if (edit.kind == PianoRollEdit::AddNote || edit.kind == PianoRollEdit::MoveNote)
            needed = std::max(needed, std::int64_t(edit.targetTick) + std::max(edit.length, 1));
        else if (edit.kind == PianoRollEdit::ResizeNote)
            needed = std::max<std::int64_t>(needed, edit.targetTick);
    }
    Working work;
    if (!prepareWorking(work, score, first.track, needed))
        return refused();
    const zoza::Track& track = work.track(first.track);
    const json& measures = work.measures(first.track);
    const int voice = first.voice;

    std::set<NotePosition> removal;
    std::vector<Placement> placements;
    for (const PianoRollEdit& edit : edits) {
        if (edit.kind == PianoRollEdit::AddNote) {
            placements.push_back({edit, edit.noteJson.is_object() ? edit.noteJson : defaultNote()});
            continue;
        }
        // Sources are read from the untouched measures, because the edits' indexes refer to the
        // state before this list.
        const json* source = noteAt(measures[size_t(edit.bar)], voice, edit.beat, edit.note);
        if (!source)
            return none;
        if (edit.kind == PianoRollEdit::DeleteNote) {
            addChain(measures, removal, edit.bar, voice, edit.beat, edit.note);
        } else if (edit.kind == PianoRollEdit::MoveNote) {
            addChain(measures, removal, edit.bar, voice, edit.beat, edit.note);
            placements.push_back({edit, *source});
        } else if (edit.kind == PianoRollEdit::ResizeNote) {
            json& copy = cachedMeasureCopy(measures, work.changed, edit.bar);
            const json& beat = *beatAt(copy, voice, edit.beat);
            // Changes no beat: ending a hit 240 ticks after its start in a beat of 480 gives 0.5.
            // As positions stay the same, this can happen while removals are still being
            // collected.
            const double percent = double(std::max(edit.targetTick - edit.tick, 1)) / double(std::max(beatTicks(beat), 1));
            (*noteAt(copy, voice, edit.beat, edit.note))[doc::note::durationPercent] = clampedPercent(percent);
        }
    }
    // Removal waits until the whole list has been read, so it cannot disturb the indexes of later
    // edits, and it runs before placement so that freed strings can be used again.
    if (!removal.empty())
        removeNotes(measures, work.changed, voice, removal);
    std::stable_sort(placements.begin(), placements.end(),
                     [](const Placement& a, const Placement& b) { return a.edit.targetTick < b.edit.targetTick; });

    // Stays at the first edit's bar if nothing is placed; otherwise it ends up as the bar of the
    // latest placement, which is where the cursor goes.
    int lastBar = first.bar;
    for (Placement& p : placements) {
        const PianoRollEdit& edit = p.edit;
        if (edit.targetPitch < 0 || edit.targetPitch > 127)
            return refused();
        const int targetBar = barAtTick(track, edit.targetTick);
        const zoza::Bar& bar = track.bars[size_t(targetBar)];
        if (!tickInBar(bar, edit.targetTick))
            return refused();
        json& copy = cachedMeasureCopy(measures, work.changed, targetBar);
        const int k = splitBeatAt(copy, voice, bar.start, edit.targetTick, std::max(edit.gridTicks, 1));
        json* beats = beatsOf(copy, voice);
        if (!beats || k < 0 || size_t(k) >= beats->size() ||
            noteCount((*beats)[size_t(k)]) >= size_t(maxNotesPerBeat))
            return refused();
        // The string to aim for is the note's own one, unless the pad list names one for this
        // pitch; the first matching pad wins.
        int preferred = valueString(p.note, 1);
        for (const auto& [padNote, padString] : pads) {
            if (padNote == edit.targetPitch) {
                preferred = padString;
                break;
            }
        }
        // Strings already taken by notes in beats that start at this tick. Hits placed earlier
        // from the same list are included, since they are in the copy by now.
        std::set<int> used;
        for (const json& b : *beats) {
            if (valueStart(b, -1) != edit.targetTick)
                continue;
            const json* notes = notesOf(const_cast<json&>(b));
            for (size_t n = 0; notes && n < notes->size(); ++n)
                used.insert(valueString((*notes)[n], 0));
        }
        int chosen = 0;
        for (int s = 1; s <= track.stringCount; ++s) {
            if (used.count(s))
                continue;
            // The free string nearest to the preferred one. The strict comparison lets the lower
            // number win a tie: with string 3 preferred but taken, 2 and 4 are equally near and 2
            // is chosen.
            if (chosen == 0 || std::abs(s - preferred) < std::abs(chosen - preferred))
                chosen = s;
        }
        // Every string is occupied at this tick, or the track has none.
        if (chosen == 0)
            return refused();
        json& beat = (*beats)[size_t(k)];
        appendPlacedNote(beat, std::move(p.note), chosen, edit.targetPitch,
                         double(std::max(edit.length, 1)) / double(std::max(beatTicks(beat), 1)));
        lastBar = targetBar;
    }
    // Indexed by the kind of the first edit, so the order must match the numbering of the edit
    // kinds. A kind outside 0 to 3 gets an empty label.
    static const QLatin1String labels[] = {QLatin1String("Piano roll: add drum notes"),
                                           QLatin1String("Piano roll: move drum notes"),
                                           QLatin1String("Piano roll: resize drum note"),
                                           QLatin1String("Piano roll: delete drum notes")};
    const QString label = first.kind >= 0 && first.kind <= 3 ? QString(labels[first.kind]) : QString();
    lastBar = std::clamp(lastBar, 0, int(track.bars.size()) - 1);
    return finish(work, first.track, label, EditCursor{first.track, lastBar, voice, cursor.beat, cursor.string});
}

// Deletes the listed notes with their ties in one edit. Entries of another kind, track or voice
// are skipped rather than failing the list, unlike the other list edits.
EditOutcome deleteNotes(const zoza::Score& score, const QList<PianoRollEdit>& edits, const EditCursor& cursor)
{
    EditOutcome none;
    if (edits.isEmpty())
        return none;
    const PianoRollEdit& first = edits.front();
    if (!validTrackAndVoice(score, first.track, first.voice))
        return none;
    Working work;
    // Deleting never needs more bars, so the score is used directly without prepareWorking.
    work.score = &score;
    const json& measures = work.measures(first.track);
    const size_t barCount = score.tracks[size_t(first.track)].bars.size();
    std::set<NotePosition> removal;
    for (const PianoRollEdit& edit : edits) {
        if (edit.kind != PianoRollEdit::DeleteNote || edit.track != first.track || edit.voice != first.voice ||
            edit.bar < 0 || size_t(edit.bar) >= barCount)
            continue;
        addChain(measures, removal, edit.bar, edit.voice, edit.beat, edit.note);
    }
    removeNotes(measures, work.changed, first.voice, removal);
    return finish(work, first.track, deleteListLabel, cursor);
}

// ---------------------------------------------------------------------------
// Effects over selected notes

namespace {

// The tremolo ids are not listed one by one: whatever follows this prefix is accepted, and a final
// digit sets the speed.
const QLatin1String tremoloPrefix("NoteEffect_TremoloPicking_");

const QStringList& dialogIds()
{
    static const QStringList ids = {"NoteEffect_GraceNote",  "NoteEffect_Trill",      "NoteEffect_Harmonic_Artificial",
                                    "NoteEffect_Bend",       "Note_SoundDuration",    "BeatEffect_TremoloBar",
                                    "BeatEffect_Downstroke", "BeatEffect_Upstroke"};
    return ids;
}

const QStringList& toggleIds()
{
    static const QStringList ids = {
        "NoteEffect_DeadNote",     "NoteEffect_GhostNote",       "NoteEffect_Accent",
        "NoteEffect_HeavyAccent",  "NoteEffect_LetRing",         "NoteEffect_HammerOnPullOff",
        "NoteEffect_PalmMute",     "NoteEffect_Staccato",        "NoteEffect_Vibrato",
        "NoteEffect_Harmonic_Natural", "NoteEffect_ShiftSlide",  "NoteEffect_LegatoSlide",
        "NoteEffect_SlideIntoBelow", "NoteEffect_SlideIntoAbove", "NoteEffect_SlideOutDown",
        "NoteEffect_SlideOutUp",   "BeatEffect_WideVibrato",     "BeatEffect_FadeIn",
        "BeatEffect_PickStroke_Up", "BeatEffect_PickStroke_Down", "BeatEffect_Tapping",
        "BeatEffect_Slap",         "BeatEffect_Pop"};
    return ids;
}

// Holds exactly the ids of dialogIds and toggleIds together. A new effect must be added here as
// well as to one of those, or isEffectApplicable rejects it.
const QStringList& applicableIds()
{
    static const QStringList ids = {
        "NoteEffect_DeadNote",      "NoteEffect_GhostNote",       "NoteEffect_Accent",
        "NoteEffect_HeavyAccent",   "NoteEffect_LetRing",         "NoteEffect_PalmMute",
        "NoteEffect_Staccato",      "NoteEffect_HammerOnPullOff", "NoteEffect_Vibrato",
        "NoteEffect_Bend",          "NoteEffect_Trill",           "NoteEffect_GraceNote",
        "NoteEffect_Harmonic_Natural", "NoteEffect_Harmonic_Artificial", "NoteEffect_LegatoSlide",
        "NoteEffect_ShiftSlide",    "NoteEffect_SlideIntoBelow",  "NoteEffect_SlideIntoAbove",
        "NoteEffect_SlideOutDown",  "NoteEffect_SlideOutUp",      "Note_SoundDuration",
        "BeatEffect_WideVibrato",   "BeatEffect_FadeIn",          "BeatEffect_Upstroke",
        "BeatEffect_Downstroke",    "BeatEffect_PickStroke_Up",   "BeatEffect_PickStroke_Down",
        "BeatEffect_Tapping",       "BeatEffect_Slap",            "BeatEffect_Pop",
        "BeatEffect_TremoloBar"};
    return ids;
}

// Decides by note type, and for some effects by beat status, whether a note effect may be applied.
// Ids that match no group are rejected, so a new note effect needs a branch here. A note without a
// type counts as 0, which no type test accepts.
bool noteTypePasses(const QString& id, int type, int status)
{
    auto in = [type](std::initializer_list<int> types) { return std::find(types.begin(), types.end(), type) != types.end(); };
    if (id == QLatin1String("NoteEffect_DeadNote") || id.startsWith(QLatin1String("NoteEffect_SlideInto")) ||
        id.startsWith(QLatin1String("NoteEffect_SlideOut")))
        return in({1, 2, 3});
    if (id == QLatin1String("NoteEffect_GhostNote") || id == QLatin1String("NoteEffect_Accent") ||
        id == QLatin1String("NoteEffect_HeavyAccent"))
        return in({1, 3});
    if (id == QLatin1String("NoteEffect_LetRing") || id == QLatin1String("NoteEffect_Staccato") ||
        id.startsWith(tremoloPrefix) || id.startsWith(QLatin1String("NoteEffect_Harmonic_")))
        return type == 1;
    if (id == QLatin1String("NoteEffect_PalmMute") || id == QLatin1String("Note_SoundDuration") ||
        id == QLatin1String("NoteEffect_HammerOnPullOff") || id == QLatin1String("NoteEffect_Bend") ||
        id == QLatin1String("NoteEffect_Trill") || id == QLatin1String("NoteEffect_LegatoSlide") ||
        id == QLatin1String("NoteEffect_ShiftSlide"))
        return in({1, 2});
    // Vibrato looks at the status of the beat alone, whatever the type of the note.
    if (id == QLatin1String("NoteEffect_Vibrato"))
        return status == 1;
    if (id == QLatin1String("NoteEffect_GraceNote"))
        return in({1, 3}) && status == 1;
    return false;
}

// Gives the number stored in the slides list. The last return serves NoteEffect_SlideOutUp and
// also any unknown id, so callers first make sure that the id names a slide.
int slideType(const QString& id)
{
    if (id == QLatin1String("NoteEffect_LegatoSlide"))
        return 2;
    if (id == QLatin1String("NoteEffect_ShiftSlide"))
        return 1;
    if (id == QLatin1String("NoteEffect_SlideIntoBelow"))
        return -1;
    if (id == QLatin1String("NoteEffect_SlideIntoAbove"))
        return -2;
    if (id == QLatin1String("NoteEffect_SlideOutDown"))
        return 3;
    return 4;
}

// Maps an id to the boolean member that records it. The final fallback is the fade-in key, which
// is also what ids without a boolean get; toggleEffect handles those in earlier branches and does
// not use the key for them.
const char* booleanKey(const QString& id)
{
    if (id == QLatin1String("NoteEffect_HammerOnPullOff"))
        return doc::noteEffect::hammer;
    if (id == QLatin1String("NoteEffect_PalmMute"))
        return doc::noteEffect::palmMute;
    if (id == QLatin1String("NoteEffect_Staccato"))
        return doc::noteEffect::staccato;
    // Both ids share one key: the note id applies it to the note's effect object and the beat id
    // to the beat's.
    if (id == QLatin1String("NoteEffect_Vibrato") || id == QLatin1String("BeatEffect_WideVibrato"))
        return doc::noteEffect::vibrato;
    if (id == QLatin1String("NoteEffect_LetRing"))
        return doc::noteEffect::letRing;
    if (id == QLatin1String("NoteEffect_GhostNote"))
        return doc::noteEffect::ghostNote;
    if (id == QLatin1String("NoteEffect_Accent"))
        return doc::noteEffect::accentuatedNote;
    if (id == QLatin1String("NoteEffect_HeavyAccent"))
        return doc::noteEffect::heavyAccentuatedNote;
    return doc::beatEffect::fadeIn;
}

// Missing members, wrong types and a non-object all read as false, so effects never written count
// as off.
bool boolMember(const json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

int enumMember(const json& object, const char* key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    return it == object.end() ? 0 : enumValueOr(*it, 0);
}

// The effect object of a beat or note, made from its default when missing.
json& effectOf(json& owner, bool beat)
{
    json& member = owner[beat ? doc::beat::effect : doc::note::effect];
    if (!member.is_object())
        member = templateFor(beat ? "BeatEffect" : "NoteEffect");
    return member;
}

} // namespace

bool isDialogEffect(const QString& id)
{
    return dialogIds().contains(id);
}

bool isToggleEffect(const QString& id)
{
    return toggleIds().contains(id) || id.startsWith(tremoloPrefix);
}

// True only if the effect suits every selected note; a single unsuitable or missing one makes it
// false, as does an empty selection. Percussion tracks take none of these effects.
bool isEffectApplicable(const zoza::Score& score, const QString& id, const QList<PianoRollEdit>& selection)
{
    if (selection.isEmpty())
        return false;
    if (!applicableIds().contains(id) && !id.startsWith(tremoloPrefix))
        return false;
    const json& tracks = score.document.at(doc::document::song).at(doc::song::tracks);
    for (const PianoRollEdit& entry : selection) {
        if (entry.track < 0 || size_t(entry.track) >= score.tracks.size() ||
            score.tracks[size_t(entry.track)].isPercussionTrack || (entry.voice != 0 && entry.voice != 1))
            return false;
        const json& measures = tracks[size_t(entry.track)].at(doc::track::measures);
        if (entry.bar < 0 || size_t(entry.bar) >= measures.size())
            return false;
        const json* note = noteAt(measures[size_t(entry.bar)], entry.voice, entry.beat, entry.note);
        if (!note)
            return false;
        const json& beat = *beatAt(const_cast<json&>(measures[size_t(entry.bar)]), entry.voice, entry.beat);
        const int status = beatStatusOf(beat);
        // Beat effects depend on the beat, so the note's type does not matter here; the beat has
        // to be a normal one with at least one note.
        if (id.startsWith(QLatin1String("BeatEffect_"))) {
            if (status != beatNormal || noteCount(beat) == 0)
                return false;
            continue;
        }
        if (!noteTypePasses(id, noteTypeOf(*note), status))
            return false;
    }
    return true;
}

// Switches an effect on or off for the selected notes or their beats. Entries are first resolved
// to pointers into the copied measures, then one common direction is decided, then it is applied
// to all of them.
EditOutcome toggleEffect(const zoza::Score& score, const QString& id, const QList<PianoRollEdit>& selection,
                         const EditCursor& cursor)
{
    EditOutcome none;
    if (selection.isEmpty())
        return none;
    const PianoRollEdit& first = selection.front();
    if (!validTrackAndVoice(score, first.track, first.voice))
        return none;
    const bool beatEffect = id.startsWith(QLatin1String("BeatEffect_"));
    const bool tremolo = id.startsWith(tremoloPrefix);
    const bool natural = id == QLatin1String("NoteEffect_Harmonic_Natural");
    const bool dead = id == QLatin1String("NoteEffect_DeadNote");
    const bool pickStroke = id.startsWith(QLatin1String("BeatEffect_PickStroke_"));
    const int direction = id.endsWith(QLatin1String("_Up")) ? 1 : 2;
    const int slap = id == QLatin1String("BeatEffect_Tapping") ? 1
                     : id == QLatin1String("BeatEffect_Slap")  ? 2
                     : id == QLatin1String("BeatEffect_Pop")   ? 3
                                                               : 0;
    const bool slide = id.contains(QLatin1String("Slide"));
    const int slideKind = slide ? slideType(id) : 0;
    const bool accent = id == QLatin1String("NoteEffect_Accent") || id == QLatin1String("NoteEffect_HeavyAccent");
    const char* key = booleanKey(id);

    Working work;
    work.score = &score;
    const json& measures = work.measures(first.track);
    std::vector<std::pair<json*, json*>> targets; // (note, beat)
    std::set<std::pair<int, int>> beatsTaken;
    // Copies first, so that pointers into the map stay valid afterwards.
    for (const PianoRollEdit& entry : selection) {
        // Entries on another track or voice, or without a note, are left out, so a stale selection
        // does not stop the rest.
        if (entry.track == first.track && entry.voice == first.voice && entry.bar >= 0 &&
            size_t(entry.bar) < measures.size() && noteAt(measures[size_t(entry.bar)], entry.voice, entry.beat, entry.note))
            cachedMeasureCopy(measures, work.changed, entry.bar);
    }
    for (const PianoRollEdit& entry : selection) {
        if (entry.track != first.track || entry.voice != first.voice || !work.changed.count(entry.bar))
            continue;
        json& copy = work.changed.at(entry.bar);
        json* note = noteAt(copy, entry.voice, entry.beat, entry.note);
        if (!note)
            continue;
        // Several selected notes can share a beat; a beat effect then lists that beat once.
        if (beatEffect && !beatsTaken.insert({entry.bar, entry.beat}).second)
            continue;
        targets.push_back({note, beatAt(copy, entry.voice, entry.beat)});
    }
    if (targets.empty())
        return none;

    // Tells whether one target already has the effect. Each family stores it differently: note
    // type, harmonic, tremolo, slide list, number or boolean.
    auto has = [&](json& note, json& beat) {
        const json effect = (beatEffect ? beat : note).value(beatEffect ? doc::beat::effect : doc::note::effect, json());
        if (dead)
            return noteTypeOf(note) == zoza::editing::noteDead;
        if (natural) {
            const json harmonic = effect.is_object() ? effect.value(doc::noteEffect::harmonic, json()) : json();
            return harmonic.is_object() && harmonic.value(doc::naturalHarmonic::type, 0) == 1;
        }
        // Any tremolo counts as present, whatever speed the id asks for.
        if (tremolo)
            return effect.is_object() && !effect.value(doc::noteEffect::tremoloPicking, json()).is_null();
        if (slide) {
            const json slides = effect.is_object() ? effect.value(doc::noteEffect::slides, json()) : json();
            for (size_t i = 0; slides.is_array() && i < slides.size(); ++i) {
                if (enumValueOr(slides[i], 0) == slideKind)
                    return true;
            }
            return false;
        }
        if (pickStroke)
            return enumMember(effect, doc::beatEffect::pickStroke) == direction;
        if (slap)
            return enumMember(effect, doc::beatEffect::slapEffect) == slap;
        return boolMember(effect, key);
    };
    bool set = false;
    // The effect is set if at least one target lacks it and cleared only when all have it. With
    // palm mute on two of three notes, the first toggle adds it to the third and the next one
    // clears all three.
    for (auto& [note, beat] : targets)
        set = set || !has(*note, *beat);

    for (auto& [notePtr, beatPtr] : targets) {
        json& note = *notePtr;
        json& beat = *beatPtr;
        // A dead note is a note type and not an effect, so no effect object is created. Switching
        // it off makes the note normal.
        if (dead) {
            zoza::editing::setNoteType(note, set ? zoza::editing::noteDead : noteNormal);
            continue;
        }
        json& effect = beatEffect ? effectOf(beat, true) : effectOf(note, false);
        if (natural) {
            effect[doc::noteEffect::harmonic] =
                set ? json{{"$type", "NaturalHarmonic"}, {doc::naturalHarmonic::type, 1}} : json();
        } else if (tremolo) {
            if (!set) {
                effect[doc::noteEffect::tremoloPicking] = json();
            } else {
                json picking = templateFor("TremoloPickingEffect");
                const QChar last = id.isEmpty() ? QChar() : id.back();
                const int d = last.isDigit() ? last.digitValue() : 0;
                // The last digit d of the id gives 4 times 2 to the power d: 1 gives 8, 2 gives 16
                // and 3 gives 32. Without a digit the value is 4.
                picking[doc::tremoloPickingEffect::duration][doc::duration::value] = 4 * (1 << std::clamp(d, 0, 9));
                effect[doc::noteEffect::tremoloPicking] = std::move(picking);
            }
        } else if (slide) {
            // The list is rebuilt without this kind of slide and the kind is added back if wanted,
            // so slides of other kinds survive and none of this kind appears twice.
            json kept = json::array();
            const json slides = effect.value(doc::noteEffect::slides, json());
            for (size_t i = 0; slides.is_array() && i < slides.size(); ++i) {
                if (enumValueOr(slides[i], 0) != slideKind)
                    kept.push_back(slides[i]);
            }
            if (set)
                kept.push_back(json{{"$enum", "SlideType"}, {doc::enumeration::value, slideKind}});
            effect[doc::noteEffect::slides] = std::move(kept);
        } else if (pickStroke) {
            // Zero stands for no stroke, so clearing overwrites the number instead of removing the
            // member.
            effect[doc::beatEffect::pickStroke][doc::enumeration::value] = set ? direction : 0;
        } else if (slap) {
            effect[doc::beatEffect::slapEffect][doc::enumeration::value] = set ? slap : 0;
        } else if (accent) {
            const bool heavy = id == QLatin1String("NoteEffect_HeavyAccent");
            // An accent is also baked into the velocity, so the share of the present accent is
            // taken off first. From 95, an accent gives 111; changing to a heavy one goes back to
            // 95 and up to 127; clearing that returns to 95.
            const int weight = boolMember(effect, doc::noteEffect::heavyAccentuatedNote) ? 32
                               : boolMember(effect, doc::noteEffect::accentuatedNote)    ? 16
                                                                                        : 0;
            const int base = std::clamp(velocityOf(note) - weight, 15, 127);
            note[doc::note::velocity] = set ? std::min(base + (heavy ? 32 : 16), 127) : base;
            // Both flags are cleared before one is set, so a note has at most one kind of accent.
            effect[doc::noteEffect::accentuatedNote] = false;
            effect[doc::noteEffect::heavyAccentuatedNote] = false;
            if (set)
                effect[key] = true;
        } else {
            effect[key] = set;
            // A ringing note also gets its duration percent reset, so that it fills its beat.
            if (set && id == QLatin1String("NoteEffect_LetRing"))
                note[doc::note::durationPercent] = 1.0;
        }
    }
    return finish(work, first.track, effectsLabel,
                  EditCursor{first.track, first.bar, first.voice, cursor.beat, cursor.string});
}

// Moves the selected notes to the neighbouring string at the same pitch, or shifts them by one
// semitone on their string. Every target is computed and checked for collisions against the
// unchanged measures first, so one blocked note refuses the whole move.
EditOutcome moveSelectedNotes(const zoza::Score& score, const QString& id, const QList<PianoRollEdit>& selection,
                              const EditCursor& cursor, const QString& label)
{
    EditOutcome none;
    if (selection.isEmpty())
        return none;
    const PianoRollEdit& first = selection.front();
    if (!validTrackAndVoice(score, first.track, first.voice))
        return none;
    const bool move = id == QLatin1String("Note_MoveUp") || id == QLatin1String("Note_MoveDown");
    // String numbers fall when moving up, so that is -1, as is transposing down. Any other id
    // gives +1.
    const int step = id == QLatin1String("Note_MoveUp") || id == QLatin1String("Note_TransposeDownSemitone") ? -1 : 1;
    const zoza::Track& track = score.tracks[size_t(first.track)];
    const json& measures = trackMeasures(score.document, first.track);
    const int fretCount = trackFretCount(trackObject(score.document, first.track), 0);

    // New string and fret for each position. Whole tie chains are entered, so a held note does not
    // end up split between two strings.
    std::map<NotePosition, std::pair<int, int>> targets;
    for (const PianoRollEdit& entry : selection) {
        if (entry.track != first.track || entry.voice != first.voice || entry.bar < 0 ||
            size_t(entry.bar) >= measures.size())
            return none;
        const std::vector<NotePosition> chain = tieChain(measures, entry.bar, entry.voice, entry.beat, entry.note);
        if (chain.empty())
            continue;
        const json* note = noteAt(measures[size_t(entry.bar)], entry.voice, entry.beat, entry.note);
        if (!note)
            return none;
        const int string = valueString(*note, 0);
        const int fret = valueValue(*note, -1);
        if (string < 1 || string > track.stringCount || fret < 0)
            return none;
        const int newString = move ? string + step : string;
        if (newString < 1 || newString > track.stringCount)
            return refused();
        int newFret = fret;
        // Percussion values do not depend on the tuning: a string move keeps the value, and a
        // semitone step changes it within 0 to 127.
        if (track.isPercussionTrack) {
            if (!move)
                newFret = fret + step;
            if (newFret < 0 || newFret > 127)
                return refused();
        } else {
            // A move subtracts the difference in tuning to keep the pitch: fret 5 on a string
            // tuned to 59 becomes 5 + 59 - 64 = 0 on one tuned to 64.
            newFret = move ? fret + track.tuning[size_t(string - 1)] - track.tuning[size_t(newString - 1)] : fret + step;
            // The fret must exist on the track and the resulting pitch must also stay within 0 to
            // 127.
            if (newFret < 0 || newFret > fretCount || newFret + track.tuning[size_t(newString - 1)] > 127 ||
                newFret + track.tuning[size_t(newString - 1)] < 0)
                return refused();
        }
        for (const NotePosition& position : chain)
            targets[position] = {newString, newFret};
    }

    std::set<std::pair<int, int>> occupied;
    for (const auto& [position, change] : targets) {
        const json* beat = beatAt(const_cast<json&>(measures[size_t(position.measure)]), first.voice, position.beat);
        if (!beat)
            return none;
        const int tick = valueStart(*beat, 0);
        // Two moved notes may not meet on the same string at the same tick.
        if (!occupied.insert({tick, change.first}).second)
            return refused();
        // Both voices are searched, because a note of the other voice also occupies its string.
        // Beats are compared by start tick alone.
        for (int v = 0; v < 2; ++v) {
            const json* beats = beatsOf(measures[size_t(position.measure)], v);
            for (size_t b = 0; beats && b < beats->size(); ++b) {
                const json& other = (*beats)[b];
                if (valueStart(other, -1) != tick)
                    continue;
                const json* notes = notesOf(const_cast<json&>(other));
                for (size_t n = 0; notes && n < notes->size(); ++n) {
                    const json& candidate = (*notes)[n];
                    if (noteTypeOf(candidate) == 0 || valueString(candidate, 0) != change.first)
                        continue;
                    // A note that moves as well will leave its string, so it does not block.
                    // Positions carry no voice, hence the check that this is the voice being
                    // edited.
                    if (v == first.voice && targets.count(NotePosition{position.measure, int(b), int(n)}))
                        continue;
                    return refused();
                }
            }
        }
    }

    Working work;
    work.score = &score;
    // The first writes of the move. Beats and note order stay the same, so every position in
    // targets remains valid during the loop.
    for (const auto& [position, change] : targets) {
        json& copy = cachedMeasureCopy(measures, work.changed, position.measure);
        json* note = noteAt(copy, first.voice, position.beat, position.note);
        if (!note)
            continue;
        (*note)[doc::note::string] = change.first;
        (*note)[doc::note::value] = change.second;
    }
    const int bar = std::clamp(first.bar, 0, std::max(score.barCount - 1, 0));
    return finish(work, first.track, label, EditCursor{first.track, bar, first.voice, cursor.beat, cursor.string});
}

} // namespace zoza::pianoRoll
