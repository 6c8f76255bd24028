/*
 * Reshapes a compiled sequence before it is written as a MIDI file: it shifts and splits tracks,
 * picks out control events, drops unselected tracks and builds the tempo and time signature
 * events. splitByProgram creates origins, the table from sequence track to score track, which
 * isCleanedControlEvent and selectExportTracks then read. Selection renumbers the event sources
 * without touching origins, so lookups through origins have to come before it. The tempo map works
 * from the score and the sequence's segments, and the inexact meters it returns are what
 * inexactMeterNotice puts into words.
 */
#include "export_transforms.h"

#include "sequence.h"
#include "compiled_score.h"
#include "midi_reader.h"
#include "mix_automation.h"
#include "tick_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace zoza::midiExport {

using zoza::midi::Event;
using zoza::midi::Sequence;

namespace {

// Matches note-off (0x80) and note-on (0x90) on any channel, because the mask ignores the bit in
// which the two differ.
bool isNoteEvent(uint32_t message) { return (message & 0xE0u) == 0x80u; }

int tempoValue(double value)
{
    // Rounds to whole quarter notes per minute and keeps the result within 1 to 1000, so 0.3
    // becomes 1 and never zero.
    return int(std::clamp(std::round(value), 1.0, 1000.0));
}

// The MIDI time signature of a bar, as numerator and denominator exponent:
// the bar's own when its denominator is a whole note down to a 32nd, else the
// one of exactly the bar's length whose denominator is nearest to the bar's,
// the next larger one first (3/3 is written 4/4, 9/12 12/16, 4/64 2/32). None
// when no time signature a MIDI file is read with has the bar's length: the
// bar lines of every other program would fall elsewhere.
std::optional<std::pair<int, int>> midiTimeSignature(const zoza::Bar& bar)
{
    // Finds the smallest power of two not below the denominator: 6 gives exponent 3 (an eighth), 8
    // gives 3 as well. A bar whose denominator is already a power of two is therefore tried with
    // its own first, and 6/8 does not turn into 3/4.
    int upward = 0;
    while (upward < zoza::midiImport::kMaxTimeSignatureExponent && (1 << upward) < bar.denominator)
        ++upward;
    std::vector<int> exponents;
    for (int e = upward; e >= 0; --e)
        exponents.push_back(e);
    for (int e = upward + 1; e <= zoza::midiImport::kMaxTimeSignatureExponent; ++e)
        exponents.push_back(e);
    for (const int e : exponents) {
        // The bar's length is measured in notes of 1/2^e and must come out whole. A bar seven
        // sixths of a whole note long fails for every exponent, since no power of two removes the
        // factor 3, and ends as nullopt.
        const long long scaled = static_cast<long long>(bar.length) << e;
        const long long numerator = scaled / zoza::ticksPerWhole;
        if (scaled % zoza::ticksPerWhole == 0 && numerator >= 1 && numerator <= zoza::midiImport::kMaxTimeSignatureNumerator)
            return std::pair<int, int>{int(numerator), e};
    }
    return std::nullopt;
}

// The time signature of a bar that no MIDI time signature matches in length:
// its numerator over the next power of two, capped at a 32nd, the smallest
// note value a MIDI time signature is read with.
std::pair<int, int> nearestTimeSignature(const zoza::Bar& bar)
{
    int exponent = 0;
    while (exponent < zoza::midiImport::kMaxTimeSignatureExponent && (1 << exponent) < bar.denominator)
        ++exponent;
    // For 7/6 this gives 7 and exponent 3, written 7/8: the numerator is kept and the bar's length
    // changes.
    return {std::clamp(bar.numerator, 1, zoza::midiImport::kMaxTimeSignatureNumerator), exponent};
}

std::string meterText(int numerator, int denominator)
{
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

} // namespace

// Raises a note of a guitar track by twelve semitones in place. Returns true only for a note that
// has no room to go up, which is left unchanged; events that are not concerned return false just
// like raised ones. flags is indexed by event.source itself, not through origins, so the sources
// must still be score track indexes here.
bool raiseZororoOctave(const std::vector<TrackExportFlags>& flags, Event& event)
{
    const int source = event.source;
    if (source < 0 || size_t(source) >= flags.size() || !flags[size_t(source)].guitar)
        return false;
    if (!isNoteEvent(event.message))
        return false;
    const uint32_t key = (event.message >> 8) & 0xFFu;
    // 115 + 12 = 127 is the highest MIDI key; anything above would overflow the 7-bit range.
    if (key > 115)
        return true;
    event.message = (event.message & ~0xFF00u) | ((key + 12) << 8);
    return false;
}

// Gives a track flagged for splitting a new sequence track at each program change after tick 0,
// and returns the score track behind each sequence track. The events must be in playing order,
// because the current program and output are carried along from one event to the next. On entry
// the sequence must have one track name per score track, or the appended names and origins would
// not share an index.
std::vector<int> splitByProgram(Sequence& sequence, const zoza::Score& score,
                                const std::vector<TrackExportFlags>& flags)
{
    const size_t n = score.tracks.size();
    std::vector<int> origins(n);
    struct TrackState {
        int output = 0;
        int program = 0;
        int channel = 0;
        // Outputs of the notes still sounding, so that a note-off can follow its note-on into the
        // track where it began.
        std::map<std::pair<uint32_t, uint32_t>, std::vector<int>> open; // (port|channel, key) -> outputs
    };
    std::vector<TrackState> states(n);
    for (size_t t = 0; t < n; ++t) {
        origins[t] = int(t);
        const zoza::Track& track = score.tracks[t];
        states[t].output = int(t);
        states[t].program = track.instrument;
        states[t].channel = track.isPercussionTrack ? 9 : track.channel % 16;
    }

    for (Event& event : sequence.events) {
        const int t = event.source;
        if (t < 0 || size_t(t) >= n || size_t(t) >= flags.size() || !flags[size_t(t)].split)
            continue;
        TrackState& state = states[size_t(t)];
        const uint32_t status = event.message & 0xFFu;
        // Program changes on another channel than the track's own do not split; they fall through
        // to the last branch and stay with the current output.
        if ((status & 0xF0u) == 0xC0u && int(status & 0x0Fu) == state.channel) {
            const int program = int((event.message >> 8) & 0xFFu);
            // A change at tick 0 only sets the starting program, and repeating the current program
            // is no split. Going back to an earlier program opens yet another track; the old one
            // is not reused.
            if (event.tick > 0 && program != state.program) {
                state.output = int(sequence.trackNames.size());
                sequence.trackNames.push_back(score.tracks[size_t(t)].name + " (Program "
                                              + std::to_string(program + 1) + ")");
                origins.push_back(t);
            }
            state.program = program;
            event.source = state.output;
        } else if (isNoteEvent(event.message)) {
            // Port and channel share one number, port 1 with channel 2 giving 0x12, so equal keys
            // on different ports are not confused.
            const std::pair<uint32_t, uint32_t> key{((event.message >> 24) & 0x3u) << 4 | (status & 0x0Fu),
                                                    (event.message >> 8) & 0xFFu};
            // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
            const bool noteOn = (status & 0xF0u) == 0x90u && ((event.message >> 16) & 0xFFu) > 0;
            if (noteOn) {
                state.open[key].push_back(state.output);
                event.source = state.output;
            } else {
                auto found = state.open.find(key);
                // If a key was struck twice, the latest note-on is closed first. A note-off
                // without an open note goes to the current output.
                if (found != state.open.end() && !found->second.empty()) {
                    event.source = found->second.back();
                    found->second.pop_back();
                } else {
                    event.source = state.output;
                }
            }
        } else {
            event.source = state.output;
        }
    }
    return origins;
}

// True for control changes (0xB0) and program changes (0xC0) of a track flagged clean. The flag is
// looked up through origins, so tracks split off a score track share its setting. Sources outside
// either table give false.
bool isCleanedControlEvent(const std::vector<int>& origins, const std::vector<TrackExportFlags>& flags,
                           const Event& event)
{
    const int source = event.source;
    if (source < 0 || size_t(source) >= origins.size())
        return false;
    const int origin = origins[size_t(source)];
    if (origin < 0 || size_t(origin) >= flags.size())
        return false;
    const uint32_t kind = event.message & 0xF0u;
    return flags[size_t(origin)].clean && (kind == 0xB0u || kind == 0xC0u);
}

void selectExportTracks(Sequence& sequence, const std::vector<int>& origins,
                        const std::vector<bool>& exportTicks)
{
    const size_t count = sequence.trackNames.size();
    // Old track index to new one, -1 for a dropped track: with the second of three tracks
    // deselected it holds 0, -1, 1. Split tracks follow the choice made for their score track.
    std::vector<int> newIndex(count, -1);
    std::vector<std::string> kept;
    for (size_t i = 0; i < count; ++i) {
        if (i >= origins.size())
            continue;
        const int origin = origins[i];
        if (origin < 0 || size_t(origin) >= exportTicks.size() || !exportTicks[size_t(origin)])
            continue;
        newIndex[i] = int(kept.size());
        kept.push_back(sequence.trackNames[i]);
    }
    auto& events = sequence.events;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](Event& event) {
                                    // Events with a negative source belong to no track and are
                                    // kept whatever the selection.
                                    if (event.source < 0)
                                        return false;
                                    if (size_t(event.source) >= count || newIndex[size_t(event.source)] < 0)
                                        return true;
                                    event.source = newIndex[size_t(event.source)];
                                    return false;
                                }),
                 events.end());
    sequence.trackNames = std::move(kept);
}

// Rebuilds the tempo points and meta events on the playback timeline and returns the bars whose
// meter had to be approximated, in bar order. Bars are taken from the first track alone. Without
// tracks or bars the meta events are cleared but the tempo points stay as they were.
std::vector<InexactMeter> exportTempoMap(Sequence& sequence, const zoza::Score& score, bool includeMarkers)
{
    sequence.metaEvents.clear();
    if (score.tracks.empty() || score.tracks[0].bars.empty())
        return {};
    const std::vector<zoza::Bar>& bars = score.tracks[0].bars;

    std::vector<zoza::midi::Segment> segments = sequence.segments;
    // Without segments the score is taken as played straight through, one segment per bar, shifted
    // by the sequence's score offset.
    if (segments.empty()) {
        for (size_t i = 0; i < bars.size(); ++i)
            segments.push_back({bars[i].start - sequence.scoreTickOffset, bars[i].start, bars[i].length,
                                int32_t(i)});
    }

    // Tempo changes in score time, ramps broken into steps of at most one
    // quarter note per minute.
    const zoza::MixAutomation automation = zoza::buildMixAutomation(score);
    const zoza::AutomationLane& lane = automation.tempo;
    const long long end = static_cast<long long>(bars.back().start) + bars.back().length;
    std::map<long long, int> scoreTempo;
    for (auto it = lane.points.begin(); it != lane.points.end(); ++it) {
        const long long k = it->first;
        if (k > end)
            break;
        const double v = it->second.value;
        const long long d = it->second.duration;
        // A ramp ends early where the next tempo point begins; the last one is bounded by the end
        // of the score.
        const long long next = std::next(it) != lane.points.end() ? std::next(it)->first : end + 1;
        if (d <= 0) {
            scoreTempo[k] = tempoValue(v);
            continue;
        }
        const double s = lane.valueAt(k);
        scoreTempo[k] = tempoValue(s);
        // A ramp from 120 to 123 over two quarters takes three steps: 121 after a third of the
        // way, 122 after two thirds and 123 at the end. The minimum of 1 avoids dividing by zero
        // when both tempos are equal.
        const long long steps = std::max<long long>(1, static_cast<long long>(std::ceil(std::fabs(v - s))));
        for (long long i = 1; i <= steps; ++i) {
            const long long t = k + (d * ticksPerQuarter * i) / steps;
            if (t >= next || t > end)
                break;
            scoreTempo[t] = tempoValue(s + double(i) * (v - s) / double(steps));
        }
    }

    std::map<long long, int> timelineTempo;
    timelineTempo[0] = tempoValue(lane.valueAt(bars.front().start));
    int lastNumerator = -1;
    int lastDenominator = -1;
    std::map<int, InexactMeter> inexact;
    for (const zoza::midi::Segment& segment : segments) {
        if (segment.barIndex < 0 || size_t(segment.barIndex) >= bars.size())
            continue;
        const zoza::Bar& bar = bars[size_t(segment.barIndex)];
        // The tempo is set anew at each segment start, because a repeat or jump can enter the
        // score where another tempo holds. A change exactly at that tick overwrites it in the loop
        // below.
        timelineTempo[segment.timelineStart] = tempoValue(lane.valueAt(segment.scoreStart));
        for (auto it = scoreTempo.lower_bound(segment.scoreStart);
             it != scoreTempo.end() && it->first < segment.scoreStart + segment.length; ++it)
            timelineTempo[segment.timelineStart + it->first - segment.scoreStart] = it->second;

        // Note times are ticks and stay exact whatever signature is written:
        // a meter without a MIDI form is written as the nearest one and
        // reported, never a reason to fail the export.
        const std::optional<std::pair<int, int>> exact = midiTimeSignature(bar);
        const std::pair<int, int> signature = exact ? *exact : nearestTimeSignature(bar);
        // Keyed by bar, so a bar played several times is reported once, and the map's order
        // supplies the ascending bars that the notice needs.
        if (!exact)
            inexact.try_emplace(segment.barIndex, InexactMeter{segment.barIndex, bar.numerator, bar.denominator,
                                                               signature.first, 1 << signature.second});
        // The score's own meters are compared, not the written ones, so 3/3 after 4/4 writes a
        // second 4/4. The denominator goes out as an exponent: 6/8 is stored as 6 and 3.
        if (bar.numerator != lastNumerator || bar.denominator != lastDenominator) {
            sequence.metaEvents.push_back({segment.timelineStart, 0x58,
                                           {uint8_t(signature.first), uint8_t(signature.second), 24, 8}});
            lastNumerator = bar.numerator;
            lastDenominator = bar.denominator;
        }
        if (includeMarkers && bar.hasMarker && !bar.markerTitle.empty())
            sequence.metaEvents.push_back({segment.timelineStart, 0x06,
                                           std::vector<uint8_t>(bar.markerTitle.begin(), bar.markerTitle.end())});
    }

    sequence.tempoPoints.clear();
    // Consecutive points with the same rounded tempo are merged, which removes the many repeats
    // set at segment starts.
    for (const auto& [tick, bpm] : timelineTempo)
        if (sequence.tempoPoints.empty() || sequence.tempoPoints.back().bpm != bpm)
            sequence.tempoPoints.push_back({tick, bpm});

    // Stability keeps a bar's time signature ahead of its marker when both fall on the same tick.
    std::stable_sort(sequence.metaEvents.begin(), sequence.metaEvents.end(),
                     [](const zoza::midi::MetaEvent& a, const zoza::midi::MetaEvent& b) { return a.tick < b.tick; });

    std::vector<InexactMeter> written;
    written.reserve(inexact.size());
    for (const auto& entry : inexact)
        written.push_back(entry.second);
    return written;
}

// Builds the message for the user from the result of exportTempoMap; no inexact meters give an
// empty string. Bars must arrive in ascending order, since only adjacent entries are joined into
// runs.
std::string inexactMeterNotice(const std::vector<InexactMeter>& meters)
{
    if (meters.empty())
        return {};
    // Neighbouring bars of one meter make one run: "bars 4-7 are in 7/6".
    struct Run {
        InexactMeter first;
        int lastBar;
    };
    std::vector<Run> runs;
    for (const InexactMeter& meter : meters) {
        if (!runs.empty() && runs.back().lastBar + 1 == meter.bar && runs.back().first.numerator == meter.numerator
            && runs.back().first.denominator == meter.denominator)
            runs.back().lastBar = meter.bar;
        else
            runs.push_back({meter, meter.bar});
    }
    constexpr size_t shownRuns = 8;
    std::string text = "A MIDI file cannot hold every time signature of this score exactly. ";
    int barsLeftOut = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        if (i >= shownRuns) {
            // Beyond eight runs only the bars are counted, not the runs, so one long run left out
            // may add many.
            barsLeftOut += run.lastBar - run.first.bar + 1;
            continue;
        }
        const bool single = run.lastBar == run.first.bar;
        text += i == 0 ? (single ? "Bar " : "Bars ") : (single ? "; bar " : "; bars ");
        // Bar indexes start at 0 and are shown from 1: indexes 3 to 6 in 7/6 read "Bars 4-7 are in
        // 7/6, written as 7/8".
        text += std::to_string(run.first.bar + 1);
        if (!single)
            text += "-" + std::to_string(run.lastBar + 1);
        text += (single ? " is in " : " are in ") + meterText(run.first.numerator, run.first.denominator)
                + ", written as " + meterText(run.first.writtenNumerator, run.first.writtenDenominator);
    }
    if (barsLeftOut > 0)
        text += "; and " + std::to_string(barsLeftOut) + (barsLeftOut == 1 ? " more bar" : " more bars");
    text += ". Every note keeps its time; other programs may draw these bar lines elsewhere.";
    return text;
}

} // namespace zoza::midiExport
