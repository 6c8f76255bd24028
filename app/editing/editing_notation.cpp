// Beams, accidentals, stem directions, fingering and tapping / slap / pop.

#include "editing_notation.h"

#include "beaming.h"
#include "compiled_score.h"
#include "document_access.h"
#include "editing_effects.h"

#include <algorithm>
#include <set>

namespace zoza::editing {

namespace {

// 1.55 mm at 96 pixels per inch: the staff line gap with which the notation
// decides stem directions.
constexpr float directionStaffGap = float(1.55 * 96.0 / 25.4);

// Gives 0 when the beat has no duration object. That value fails the "greater than 7" test of the
// beam command, so such a beat is left out of beam pairs.
int durationValueOf(const json& beat)
{
    const auto duration = beat.find(doc::beat::duration);
    return duration == beat.end() || !duration->is_object() ? 0 : valueValue(*duration, 0);
}

// Logarithm to base 2, rounded down; 1, 0 and negative values give 0. Fed with a note value
// divided by 4 it yields the number of beams: 8 gives 2 and so 1, 16 gives 4 and so 2, 32 gives 8
// and so 3.
int whole2Log(int value)
{
    int log = 0;
    while (value > 1) {
        value /= 2;
        ++log;
    }
    return log;
}

// The non-const index operator creates the display entry when the beat has none, so callers can
// write through the reference without checking first.
json& beatDisplay(json& beat)
{
    return beat[doc::beat::display];
}

} // namespace

const NoteFilter accidentalTargets{normalNotes, normalNotes, false, VoiceWalk::ByScope};

bool applyBeamCommand(json& document, const EditScope& scope, const QString& id)
{
    if (!scope.range.active)
        return false;
    // One walk serves both voices. The loop below splits it by voice, so a pair never joins beats
    // of different voices.
    const std::vector<BeatTarget> walked = walkBeats(document, scope, VoiceWalk::ByScope);
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<json*> listed;
        for (const BeatTarget& target : walked) {
            // Beats with status 0 are dropped, so the beats on either side of one become
            // neighbours. Other beats that are not normal stay listed on purpose: a rest between
            // two eighths forms two pairs with them, both skipped below, and the eighths are not
            // treated as consecutive.
            if (target.voice == voice && beatStatusOf(*target.beat) != 0)
                listed.push_back(target.beat);
        }
        for (std::size_t i = 1; i < listed.size(); ++i) {
            const json& previous = *listed[i - 1];
            json& current = *listed[i];
            const int previousValue = durationValueOf(previous);
            const int currentValue = durationValueOf(current);
            if (beatStatusOf(previous) != 1 || beatStatusOf(current) != 1 || previousValue <= 7 || currentValue <= 7)
                continue;
            // Fetched only after the pair has passed the tests, so skipped beats do not gain an
            // empty display object.
            json& display = beatDisplay(current);
            if (id == QLatin1String("Note_BreakSecondaryBeam")) {
                // The pair can share no more beams than its longer note has: a sixteenth next to a
                // thirty-second gives min(2, 3) = 2. With a single beam there is no secondary beam
                // to break, so eighths stay unchanged.
                const int beams = std::min(whole2Log(previousValue / 4), whole2Log(currentValue / 4));
                if (beams > 1) {
                    const int kept = display.value(doc::beatDisplay::breakSecondary, 0);
                    // Repeating the command cycles through 0 to beams - 1. Two sixteenths
                    // alternate between 0 and 1; two thirty-seconds go 0, 1, 2 and back to 0.
                    display[doc::beatDisplay::breakSecondary] = (kept + 1) % beams;
                    display[doc::beatDisplay::breakSecondaryTuplet] = false;
                }
                continue;
            }
            // Both flags are written each time, so break and force exclude each other and the
            // automatic command clears both.
            display[doc::beatDisplay::breakBeam] = id == QLatin1String("Note_BreakLink");
            display[doc::beatDisplay::forceBeam] = id == QLatin1String("Note_ForceLink");
            if (id == QLatin1String("Note_AutoLink")) {
                display[doc::beatDisplay::breakSecondary] = 0;
                display[doc::beatDisplay::breakSecondaryTuplet] = false;
            }
        }
    }
    // True means that a range was active, even when no pair in it qualified.
    return true;
}

int swapAccidentals(json& document, const EditScope& scope)
{
    // The pointers lead into `document`, so flipping the flag here edits it directly. The result
    // counts toggled notes, and a second call on the same targets restores them.
    const std::vector<json*> targets = walkNotes(document, scope, accidentalTargets);
    for (json* note : targets)
        (*note)[doc::note::swapAccidentals] = !valueSwapAccidentals(*note, false);
    return int(targets.size());
}

// Selection, beam groups and current stem directions are read from the compiled track, while the
// result is written to the JSON measures. The two sides are matched by bar index, voice and beat
// start, so `track` must be compiled from the same state of `document`.
void setStemDirections(json& document, const zoza::Track& track, const EditScope& scope, bool invert)
{
    json& measures = trackMeasures(document, scope.cursor.track);
    const RangeSelection& range = scope.range;
    const int firstBar = range.active ? range.lowerBar() : scope.cursor.bar;
    const int lastBar = range.active ? range.upperBar() : scope.cursor.bar;
    for (int bar = std::max(firstBar, 0); bar <= lastBar && bar < int(track.bars.size()); ++bar) {
        if (std::size_t(bar) >= measures.size() || !measures[std::size_t(bar)].is_object())
            continue;
        const zoza::Bar& compiled = track.bars[std::size_t(bar)];

        std::vector<const zoza::Beat*> candidates;
        int indexInVoice[2] = {0, 0};
        for (const zoza::Beat& beat : compiled.beats) {
            // The cursor counts beats within its own voice, so each voice has its own index. It
            // must advance for every beat, including those rejected below, or the cursor would
            // point at a later beat than intended.
            const int index = beat.voice >= 0 && beat.voice < 2 ? indexInVoice[beat.voice]++ : -1;
            bool picked;
            if (range.active)
                picked = range.isSelected(bar, beat.start) && (range.wholeBars || beat.voice == scope.cursor.voice);
            else
                picked = beat.voice == scope.cursor.voice && index == scope.cursor.beat;
            if (picked && beat.status == zoza::BeatStatus::Normal && beat.durationValue > 1 && !beat.notes.empty())
                candidates.push_back(&beat);
        }
        if (candidates.empty())
            continue;

        const zoza::BeatGroups groups = zoza::beamGroups(compiled);
        // Several selected beats can belong to one group; this set makes the group get processed
        // once.
        std::set<const zoza::Beat*> handled;
        json& measure = measures[std::size_t(bar)];
        for (const zoza::Beat* candidate : candidates) {
            if (handled.count(candidate))
                continue;
            // A beat in no beam group, such as a quarter note, is treated as a group of its own.
            zoza::BeatGroup group{candidate};
            for (const zoza::BeatGroup& g : groups) {
                if (std::find(g.begin(), g.end(), candidate) != g.end()) {
                    group = g;
                    break;
                }
            }
            // 0 restores the automatic direction; 2 is written when the stems point up now and 1
            // when they point down. The question is put to the compiled bar, which this function
            // does not change, so earlier writes in the loop cannot influence the answer.
            const int direction = !invert ? 0 : zoza::stemsUp(track, compiled, group, directionStaffGap) ? 2 : 1;
            for (const zoza::Beat* member : group) {
                handled.insert(member);
                json* beats = voiceBeats(measure, member->voice);
                if (!beats)
                    continue;
                for (json& beat : *beats) {
                    // Compiled beats are found again in the JSON by their start tick. A beat
                    // without a start reads as -1.
                    if (valueStart(beat, -1) == member->start)
                        setEnumValue(beatDisplay(beat)[doc::beatDisplay::beamDirection], "VoiceDirection", direction);
                }
            }
        }
    }
}

bool applyNotationMark(json& measure, const Cursor& cursor, const QString& id)
{
    json* beats = voiceBeats(measure, cursor.voice);
    if (!beats || cursor.beat < 0 || std::size_t(cursor.beat) >= beats->size())
        return false;
    json& beat = (*beats)[std::size_t(cursor.beat)];

    if (id.startsWith(QLatin1String("Fingering_"))) {
        const char* key = id.startsWith(QLatin1String("Fingering_Left")) ? doc::noteEffect::leftHandFinger
                                                                         : doc::noteEffect::rightHandFinger;
        // Finger 0 is a real choice, which is why -1 and not 0 stands for "no finger" below.
        const int finger = lastDigit(id);
        const auto notes = beat.find(doc::beat::notes);
        // The beat exists, so this counts as success although there is no note to mark.
        if (notes == beat.end() || !notes->is_array())
            return true;
        for (json& note : *notes) {
            if (valueString(note, 0) != cursor.string)
                continue;
            json& fingering = note[doc::note::effect][key];
            // A missing value reads as -1. With finger 2 stored, choosing 2 again writes -1, while
            // choosing 3 replaces it.
            setEnumValue(fingering, "Fingering", enumValueOr(fingering, -1) == finger ? -1 : finger);
        }
        return true;
    }

    const int mark = id == QLatin1String("BeatEffect_Tapping") ? 1 : id == QLatin1String("BeatEffect_Slap") ? 2 : 3;
    json& slap = beat[doc::beat::effect][doc::beatEffect::slapEffect];
    // The three marks share one field, so setting one replaces another: slap (2) over tapping (1)
    // leaves 2, and slap again leaves 0.
    setEnumValue(slap, "SlapEffect", enumValueOr(slap, 0) == mark ? 0 : mark);
    return true;
}

} // namespace zoza::editing
