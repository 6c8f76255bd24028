/*
 * Turns the note lists of a read MIDI file into a score document of headers, tracks, measures and
 * beats, in two passes over the same bars. midiToScore rounds the notes to the grids, lays out
 * bars from the time signatures, then plans each ticked track: strings are chosen, cut positions
 * collected, and the coming beats counted against ImportBudget. Only when every plan fits does
 * TrackWriter write the tracks. Both passes go through forEachBeat with the same cut positions, so
 * what is counted is what is written. Positions count from 0 inside; firstBarTick is added only to
 * the start values written out.
 */
#include "midi_to_score.h"

#include "default_objects.h"
#include "fingering.h"
#include "score_limits.h"
#include "shown_text.h"
#include "timeline.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <stdexcept>

namespace zoza::midiImport {

using json = zoza::Json;

namespace {

// The limit is tested before a bar is added, so a song of exactly 20,000 bars is accepted and the
// next bar throws.
constexpr int kMaxBars = 20000;
constexpr int kUnit = 20; // every catalogue length used is a multiple of 20 ticks

const char* const kGridMessage =
    "The selected quantization grids create unsupported durations. Use matching straight or "
    "triplet grids.";

// Rounds to the nearest multiple of the grid, a half going up: on a grid of 240, tick 119 gives 0
// and tick 120 gives 240. The grid must be above zero, which the callers check first, and a
// negative result becomes 0.
int64_t roundToGrid(int64_t tick, int grid)
{
    return std::max<int64_t>(0, grid * ((grid / 2 + tick) / grid));
}

// Rounds a velocity to the nearest of the eight levels 15, 31, and so on up to 127: 22 gives 15,
// 23 gives 31 and 64 gives 63. Integer division truncates towards zero, so velocities below 7 also
// end at 15, while the cap keeps larger ones at 127.
int dynamicLevel(int velocity)
{
    return std::min((velocity - 7) / 16, 7) * 16 + 15;
}

// Returns a fresh copy of the Beat template with status 2, which stands for a rest; TrackWriter
// changes the status to 1 once the beat holds notes.
json restBeat(const json& duration)
{
    json beat = typeTemplates().at("Beat");
    beat["duration"] = duration;
    beat["status"]["value"] = 2;
    return beat;
}

// Splits a segment into the fewest catalogue durations; among equally few the
// longest first. Results are cached per length: most bars repeat the same cuts.
class SegmentSplitter {
  public:
    // Keeps a reference, so the catalogue must outlive the splitter. It must also be sorted
    // longest first, because split settles ties by the order of the entries.
    explicit SegmentSplitter(const std::vector<ImportDuration>& catalogue) : catalogue_(catalogue) {}

    // Returns indexes into the catalogue, in playing order. The reference stays valid while other
    // lengths are added, since a map does not move its elements. A length of 0 gives an empty
    // list.
    const std::vector<int>& split(int64_t length)
    {
        if (length % kUnit != 0)
            throw std::runtime_error(kGridMessage);
        auto cached = cache_.find(length);
        if (cached != cache_.end())
            return cached->second;
        // Works in units of 20 ticks: best[k] is the fewest durations that fill k units, and
        // choice[k] is the first one to take. A greedy cut could get stuck or use more pieces than
        // needed, so every smaller length is solved first.
        const auto n = size_t(length / kUnit);
        constexpr int unreachable = std::numeric_limits<int>::max();
        std::vector<int> best(n + 1, unreachable);
        std::vector<int> choice(n + 1, -1);
        best[0] = 0;
        for (size_t k = 1; k <= n; ++k) {
            for (size_t e = 0; e < catalogue_.size(); ++e) {
                const int ticks = catalogue_[e].first;
                // Skips entries that do not fall on the unit, such as the dotted 64th of 90 ticks,
                // since dividing them would lose ticks.
                if (ticks % kUnit != 0 || size_t(ticks / kUnit) > k)
                    continue;
                const size_t rest = k - size_t(ticks / kUnit);
                // The strict comparison keeps the earliest, and so longest, entry among equally
                // short answers. For 4800 ticks both 3840 + 960 and 2880 + 1920 take two pieces;
                // the whole note comes first in the catalogue and wins.
                if (best[rest] != unreachable && best[rest] + 1 < best[k]) {
                    best[k] = best[rest] + 1;
                    choice[k] = int(e);
                }
            }
        }
        // Being a multiple of 20 is not enough: 20 ticks itself is shorter than the shortest
        // catalogue entry, the 64th triplet of 40 ticks, and cannot be filled.
        if (best[n] == unreachable)
            throw std::runtime_error(kGridMessage);
        std::vector<int> entries;
        // Follows the recorded choices from the full length down to 0. A reachable length has only
        // reachable rests, so no choice of -1 is met on the way.
        for (size_t k = n; k > 0; k -= size_t(catalogue_[size_t(choice[k])].first / kUnit))
            entries.push_back(choice[k]);
        return cache_.emplace(length, std::move(entries)).first->second;
    }

  private:
    const std::vector<ImportDuration>& catalogue_;
    std::map<int64_t, std::vector<int>> cache_;
};

// A bar from start up to, but not including, end, in ticks counted from 0; the end of one bar is
// the start of the next.
struct BarSpan {
    int64_t start = 0;
    int64_t end = 0;
};

// Writes the beats of one track, bar by bar, keeping the sounding notes and
// the notes of the previous beat across bars.
class TrackWriter {
  public:
    // Keeps references and pointers to all but the drum flag, so these objects must outlive the
    // writer. The notes must be ordered by start, and tempoChanges is null for every track but the
    // first, so that tempo is written once.
    TrackWriter(const std::vector<Note>& notes, const std::map<int, int>& fingering,
                const std::vector<int>& tuning, bool drum, const std::map<int64_t, int>* tempoChanges,
                json* song)
        : notes_(notes), fingering_(fingering), tuning_(tuning), drum_(drum), tempoChanges_(tempoChanges),
          song_(song)
    {
    }

    // Appends one beat at `position`. Calls must come in rising position over the whole track,
    // because next_ only moves forward and notes that have ended are dropped for good.
    void beat(json& beats, const ImportDuration& duration, int64_t position)
    {
        json beat = restBeat(duration.second);
        beat["start"] = position + firstBarTick;

        // Ended notes leave before new ones enter. A note ending exactly at this position no
        // longer sounds, so a repeated pitch is struck again instead of overlapping itself.
        for (auto it = sounding_.begin(); it != sounding_.end();)
            it = it->second->end <= position ? sounding_.erase(it) : std::next(it);
        while (next_ < notes_.size() && notes_[next_].start <= position) {
            const Note& note = notes_[next_++];
            if (note.end > position)
                sounding_[note.index] = &note;
        }

        json& out = beat["notes"];
        std::set<int> current;
        for (const auto& [index, note] : sounding_) {
            // Strings count from 0 in the fingering and the tuning, but from 1 in the score. The
            // lookup throws if a note has no string, so the fingering must cover every note of the
            // track.
            const int string = fingering_.at(index);
            json n = typeTemplates().at("Note");
            n["string"] = string + 1;
            // For pitched tracks the value is the fret: pitch 64 on a string tuned to 59 gives 5.
            // Drum notes keep the pitch itself, to match the drum strings that midiToScore writes
            // with the value 0.
            n["value"] = drum_ ? note->pitch : note->pitch - tuning_[size_t(string)];
            n["velocity"] = dynamicLevel(note->velocity);
            // A note already present in the previous beat is a continuation and gets type 2, a
            // tie; otherwise it gets type 1. A note held over a bar line or a tempo cut is thus
            // struck once and tied onwards.
            n["type"]["value"] = previous_.count(index) ? 2 : 1;
            out.push_back(std::move(n));
            current.insert(index);
        }
        // The sounding notes are visited by index, so they have to be put in string order here.
        std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) {
            return a.at("string").get<int>() < b.at("string").get<int>();
        });
        beat["status"]["value"] = out.empty() ? 2 : 1;

        if (tempoChanges_)
            applyTempo(beat, position);

        // Replaced only after all notes are written, since their tie test still needs the set of
        // the beat before. A rest leaves it empty.
        previous_ = std::move(current);
        beats.push_back(std::move(beat));
    }

  private:
    // Takes the first beat apart from the rest: at position 0 the tempo goes to the song itself,
    // later it becomes a mix table change on the beat that starts exactly at the change.
    void applyTempo(json& beat, int64_t position)
    {
        if (position == 0) {
            // The last change at or before the start sets the song's tempo.
            auto start = tempoChanges_->upper_bound(0);
            // Without a change at tick 0 the song keeps the 120 that midiToScore has set.
            if (start != tempoChanges_->begin())
                (*song_)["tempo"] = std::prev(start)->second;
            return;
        }
        // An exact match is enough because midiToScore adds each tempo tick to the first track's
        // boundaries, so a beat begins there even in the middle of a held note.
        auto change = tempoChanges_->find(position);
        if (change == tempoChanges_->end())
            return;
        json mix = typeTemplates().at("MixTableChange");
        json item = typeTemplates().at("MixTableItem");
        item["value"] = change->second;
        item["duration"] = 0;
        mix["tempo"] = std::move(item);
        mix["hideTempo"] = false;
        mix["wah"] = typeTemplates().at("WahEffect");
        beat["effect"]["mixTableChange"] = std::move(mix);
    }

    const std::vector<Note>& notes_;
    const std::map<int, int>& fingering_;
    const std::vector<int>& tuning_;
    const bool drum_;
    const std::map<int64_t, int>* tempoChanges_;
    json* song_;
    size_t next_ = 0;
    // Sounding notes by their index; the pointers lead into notes_, which must not change while
    // the writer is in use.
    std::map<int, const Note*> sounding_;
    std::set<int> previous_;
};

// Walks the beats of one track: every bar cut at the track's boundaries, each
// segment split into catalogue durations. `startBar` runs before the beats of
// each bar, `beat` for each beat with its catalogue entry and position.
void forEachBeat(const std::vector<BarSpan>& bars, const std::set<int64_t>& boundaries,
                 SegmentSplitter& splitter, const std::vector<ImportDuration>& catalogue,
                 const std::function<void(size_t)>& startBar,
                 const std::function<void(const ImportDuration&, int64_t)>& beat)
{
    // Holds the cut positions of the current bar, its start and end included; reused from bar to
    // bar.
    std::vector<int64_t> cuts;
    for (size_t j = 0; j < bars.size(); ++j) {
        const BarSpan& bar = bars[j];
        startBar(j);
        cuts.assign(1, bar.start);
        // Both bar edges are left out here because they are added separately; a repeated cut would
        // only make an empty segment. For a bar from 0 to 3840 and boundaries 0, 960 and 3840, the
        // cuts are 0, 960, 3840: a quarter and a dotted half.
        for (auto it = boundaries.upper_bound(bar.start); it != boundaries.end() && *it < bar.end; ++it)
            cuts.push_back(*it);
        cuts.push_back(bar.end);
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            int64_t position = cuts[c];
            for (int entry : splitter.split(cuts[c + 1] - cuts[c])) {
                const ImportDuration& duration = catalogue[size_t(entry)];
                beat(duration, position);
                position += durationTicks(duration.second);
            }
        }
    }
}

// The JSON values of a default object with everything in it.
int64_t valueCount(const json& value)
{
    // The container counts as one value besides its contents: an object holding a number and an
    // array of two numbers counts 5.
    int64_t count = 1;
    if (value.is_structured())
        for (const json& child : value)
            count += valueCount(child);
    return count;
}

// What the converted tracks will hold, counted before any of them is built,
// so that a small file asking for an enormous score is refused at once
// instead of after minutes and gigabytes. Besides the overall bound, the
// score may hold a fixed amount (a score of that size takes some 350 MB in
// the window) plus so much per note of the ticked tracks: a file describes a
// note held over a thousand bars in a few bytes, and the score writes it out
// as a tied beat in each of those bars, with rests on every other track. A
// score of nine tracks and 2,000 bars, imported from its own MIDI file, needs
// under 100 values per note; 170 bytes of held drum notes asked for 15
// million values, gigabytes once the window holds the score.
class ImportBudget {
  public:
    // The headers are counted at once, as they are shared by all tracks. `notes` is the number of
    // imported notes before any are split into ties: 1,000 notes allow 2,500,000 values.
    ImportBudget(size_t bars, size_t notes)
        : values_(int64_t(bars) * valueCount(typeTemplates().at("MeasureHeader"))),
          allowed_(valuesWithoutNotes + valuesPerNote * int64_t(notes))
    {
    }

    // Called once per track before its beats. It charges the track and all its empty measures, so
    // many silent tracks over a long song are refused without walking their bars.
    void addTrack(size_t bars)
    {
        // The template sizes do not change, so each is counted once and kept for later calls and
        // imports.
        static const int64_t trackValues = valueCount(typeTemplates().at("Track"));
        static const int64_t measureValues = valueCount(typeTemplates().at("Measure"));
        if (++tracks_ > maxTrackCount)
            throw std::runtime_error("MIDI import exceeds 256 tracks. Untick some tracks.");
        values_ += trackValues + int64_t(bars) * measureValues;
        check();
    }

    // Charges one beat with the notes sounding in it. A held note is charged again in each beat it
    // reaches, just as it is written again there as a tie.
    void addBeat(size_t notes)
    {
        static const int64_t beatValues = valueCount(typeTemplates().at("Beat"));
        static const int64_t noteValues = valueCount(typeTemplates().at("Note"));
        if (++beatsInBar_ > maxBeatsPerVoice)
            throw std::runtime_error("MIDI import needs more than 4,096 beats in one bar. Choose coarser "
                                     "quantization grids.");
        beats_ += 1;
        notes_ += notes;
        values_ += beatValues + int64_t(notes) * noteValues;
        if (beats_ > maxScoreBeats || notes_ > maxScoreNotes)
            throw std::runtime_error(tooLarge);
        check();
    }

    // Must run before the beats of each bar, or the limit per bar would count beats of earlier
    // bars too.
    void startBar() { beatsInBar_ = 0; }

  private:
    static constexpr const char* tooLarge =
        "The imported score would be too large. Untick some tracks, or choose coarser quantization grids.";
    static constexpr int64_t valuesWithoutNotes = 2000000;
    static constexpr int64_t valuesPerNote = 500;

    // Tests the absolute bound first, so the message about held notes appears only for a score
    // that would fit but is out of proportion to its notes.
    void check() const
    {
        if (values_ > maxImportedDocumentValues)
            throw std::runtime_error(tooLarge);
        if (values_ > allowed_)
            throw std::runtime_error(
                "The imported score would be far larger than its notes need: they are held, "
                "or silent, over thousands of bars. Untick the tracks that hold such notes.");
    }

    int tracks_ = 0;
    int beatsInBar_ = 0;
    unsigned long long beats_ = 0;
    unsigned long long notes_ = 0;
    int64_t values_ = 0;
    const int64_t allowed_;
};

// The notes sounding at each beat of a track, for the budget: notes that
// start at or before the beat and end after it, as TrackWriter writes them.
class SoundingCount {
  public:
    explicit SoundingCount(const std::vector<Note>& notes) : notes_(notes) {}

    // Positions must not fall from one call to the next, and the notes must be ordered by start.
    // For notes 0 to 960 and 0 to 1920 it gives 2 at position 0 and 1 at position 960.
    size_t at(int64_t position)
    {
        while (next_ < notes_.size() && notes_[next_].start <= position) {
            if (notes_[next_].end > position)
                ends_.push(notes_[next_].end);
            ++next_;
        }
        while (!ends_.empty() && ends_.top() <= position)
            ends_.pop();
        return ends_.size();
    }

  private:
    const std::vector<Note>& notes_;
    size_t next_ = 0;
    // A heap with the earliest end on top, so ended notes can be removed without searching. Only
    // the number of notes matters here, so their identity is not kept.
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> ends_;
};

} // namespace

// Builds 28 entries: seven note values, each plain or dotted, straight or triplet, paired with
// their length in ticks.
std::vector<ImportDuration> importDurations()
{
    std::vector<ImportDuration> entries;
    for (int value : {1, 2, 4, 8, 16, 32, 64}) {
        for (bool dotted : {false, true}) {
            for (bool triplet : {false, true}) {
                const int enters = triplet ? 3 : 1;
                const int times = triplet ? 2 : 1;
                const int l = ticksPerWhole / value;
                // Multiplies before dividing by three. A quarter of 960 ticks gives 640 as a
                // triplet, 1440 dotted, and 960 again as a dotted triplet.
                const int ticks = times * (dotted ? l + l / 2 : l) / enters;
                json duration = typeTemplates().at("Duration");
                duration["value"] = value;
                duration["isDotted"] = dotted;
                duration["tuplet"]["enters"] = enters;
                duration["tuplet"]["times"] = times;
                entries.emplace_back(ticks, std::move(duration));
            }
        }
    }
    // A dotted triplet is as long as the plain note of the same value. The stable sort keeps the
    // plain one in front, as it was added first, and the splitter therefore picks it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ImportDuration& a, const ImportDuration& b) { return a.first > b.first; });
    return entries;
}

// Works on a copy and leaves the order and the indexes alone. Rounding never swaps two starts, so
// a list sorted by start stays sorted, as the later walks need.
std::vector<Note> quantizeTrackNotes(const MidiTrack& track, const ImportTrackSettings& settings,
                                     int positionGrid, int lengthGrid)
{
    if (positionGrid <= 0 || lengthGrid <= 0)
        throw std::runtime_error(kGridMessage);
    std::vector<Note> notes = track.notes;
    for (Note& note : notes) {
        note.pitch += 12 * settings.octaveShift;
        // Start and length are rounded separately, and the length from the unrounded ticks. With
        // both grids at 240, a note from 130 to 300 starts at 240, and its length of 170 becomes
        // 240, so it ends at 480. A very short note still gets one full length step.
        const int64_t start = roundToGrid(note.start, positionGrid);
        const int64_t length =
            int64_t(lengthGrid) * ((lengthGrid / 2 + int64_t(note.end) - note.start) / lengthGrid);
        // A note at the very end of the timeline may round past the 32-bit
        // range; it is kept at the range's end, which no bar can reach.
        const int64_t end = std::min<int64_t>(start + std::max<int64_t>(length, lengthGrid),
                                              std::numeric_limits<int32_t>::max());
        note.start = int32_t(start);
        note.end = int32_t(end);
    }
    return notes;
}

// Takes the base document by value and fills that copy, so an exception leaves the caller's
// document as it was. Throws std::runtime_error with a message for the user, or ImportCancelled
// when progress returns false.
json midiToScore(const MidiFile& file, const std::vector<ImportTrackSettings>& settings, int positionGrid,
                 int lengthGrid, json baseDocument, const ImportProgress& progress)
{
    static const std::vector<ImportDuration> catalogue = importDurations();
    if (positionGrid <= 0 || lengthGrid <= 0)
        throw std::runtime_error(kGridMessage);

    json& song = baseDocument["song"];
    const json* firstTrack = nullptr;
    if (song.contains("tracks") && song["tracks"].is_array() && !song["tracks"].empty())
        firstTrack = &song["tracks"][0];
    // The templates are copied here, before the arrays are emptied below, because the pointers
    // lead into those arrays. New tracks and bars thus take over the settings of the first ones in
    // the base document.
    const json trackTemplate = firstTrack ? *firstTrack : typeTemplates().at("Track");
    const json* firstHeader = nullptr;
    if (song.contains("measureHeaders") && song["measureHeaders"].is_array() &&
        !song["measureHeaders"].empty())
        firstHeader = &song["measureHeaders"][0];
    const json headerTemplate = firstHeader ? *firstHeader : typeTemplates().at("MeasureHeader");
    song["tracks"] = json::array();
    song["measureHeaders"] = json::array();
    json& lyrics = song["lyrics"];
    // The lyric lines stay but lose their text, which belonged to the tracks just removed.
    if (lyrics.is_object()) {
        lyrics["trackChoice"] = 0;
        if (lyrics.contains("lines") && lyrics["lines"].is_array())
            for (json& line : lyrics["lines"])
                if (line.is_object())
                    line["lyrics"] = "";
    }
    song["tempo"] = 120;
    song["tempoName"] = "";

    // Settings and tracks are matched by position; whatever one list has beyond the other is left
    // out. Unticked tracks keep an empty note list, so the indexes still agree.
    const size_t trackCount = std::min(settings.size(), file.tracks.size());
    std::vector<std::vector<Note>> quantized(trackCount);
    int64_t songEnd = 0;
    for (size_t k = 0; k < trackCount; ++k) {
        if (!settings[k].import)
            continue;
        quantized[k] = quantizeTrackNotes(file.tracks[k], settings[k], positionGrid, lengthGrid);
        for (const Note& note : quantized[k])
            songEnd = std::max<int64_t>(songEnd, note.end);
    }
    // Every rounded note is at least one length step long and so ends above 0. An end of 0
    // therefore means that no ticked track has a note.
    if (songEnd == 0)
        throw std::runtime_error("Select at least one track containing notes.");

    // Bars from the time signatures.
    std::vector<BarSpan> bars;
    {
        int numerator = 4;
        int denominator = 4;
        size_t nextSignature = 0;
        const auto& signatures = file.timeSignatures;
        int64_t b = 0;
        while (true) {
            // Takes over all signatures at or before the bar's start; when several round to the
            // same place, the last one counts. Without any, bars are in 4/4.
            while (nextSignature < signatures.size() &&
                   roundToGrid(signatures[nextSignature].tick, positionGrid) <= b) {
                numerator = signatures[nextSignature].numerator;
                denominator = signatures[nextSignature].denominator;
                ++nextSignature;
            }
            // The numerator is multiplied first: 7/8 gives 7 * 3840 / 8 = 3360 ticks.
            const int64_t e = b + int64_t(numerator) * ticksPerWhole / denominator;
            if (nextSignature < signatures.size()) {
                const int64_t t = roundToGrid(signatures[nextSignature].tick, positionGrid);
                // A change exactly at the bar's end is fine and is picked up when the next bar
                // starts. Only one strictly inside is refused, as the bar could not keep its
                // length.
                if (t > b && t < e)
                    throw std::runtime_error(
                        "A MIDI time-signature change occurs inside a bar. Adjust the MIDI "
                        "time signatures to bar boundaries before importing.");
            }
            if (bars.size() >= size_t(kMaxBars))
                throw std::runtime_error("MIDI import exceeds 20,000 bars.");
            json header = headerTemplate;
            header["number"] = bars.size() + 1;
            header["start"] = b + firstBarTick;
            header["timeSignature"]["numerator"] = numerator;
            header["timeSignature"]["denominator"]["value"] = denominator;
            // The header may be a copy of a real bar, whose marker, double bar and repeats would
            // otherwise appear on every bar.
            header["marker"] = nullptr;
            header["hasDoubleBar"] = false;
            header["isRepeatOpen"] = false;
            header["repeatClose"] = -1;
            song["measureHeaders"].push_back(std::move(header));
            bars.push_back({b, e});
            // The last bar is the one that reaches the end of the last note, so every note fits
            // into the bars; later signatures are not used.
            if (e >= songEnd)
                break;
            b = e;
        }
    }

    // Tempo changes by their tick on the position grid; a later change at the
    // same rounded tick replaces an earlier one.
    std::map<int64_t, int> tempoChanges;
    for (const TempoChange& change : file.tempos)
        tempoChanges[roundToGrid(change.tick, positionGrid)] = change.bpm;

    // Every track is placed and counted before any is built.
    struct TrackPlan {
        size_t source = 0;
        std::map<int, int> fingering;
        std::set<int64_t> boundaries;
    };
    std::vector<TrackPlan> plans;
    SegmentSplitter splitter(catalogue);
    size_t noteCount = 0;
    for (const std::vector<Note>& notes : quantized)
        noteCount += notes.size();
    ImportBudget budget(bars.size(), noteCount);
    // Progress in bars: the planning of all tracks counts as one track's
    // bars, then each track's bars as they are written. Cancel is honoured
    // at every bar of both walks.
    const auto ticked = (long long)std::count_if(settings.begin(), settings.begin() + ptrdiff_t(trackCount),
                                                 [](const ImportTrackSettings& s) { return s.import; });
    const long long barCount = (long long)bars.size();
    const long long totalSteps = (ticked + 1) * barCount;
    const auto report = [&](long long done) {
        // An empty progress function means nobody is listening, and the import runs through. The
        // exception leaves through forEachBeat and ends the whole import.
        if (progress && !progress(done, totalSteps))
            throw ImportCancelled();
    };
    for (size_t k = 0; k < trackCount; ++k) {
        if (!settings[k].import)
            continue;
        // Planning walks the bars of every ticked track but may fill only one track's share. With
        // two tracks of 100 bars, bar 50 of the second reports (100 + 50) / 2 = 75 of 300 steps.
        const long long planned = (long long)plans.size() * barCount;
        report(planned / ticked);
        const std::vector<Note>& notes = quantized[k];
        TrackPlan plan;
        plan.source = k;
        // Channels count from 0, so 9 is the General MIDI percussion channel; the same test
        // decides below how the track is written.
        if (!findFingering(notes, settings[k].tuning, file.tracks[k].channel == 9, plan.fingering))
            throw std::runtime_error("Selected tuning cannot display every note of " +
                                     zoza::shownText(file.tracks[k].name).toStdString() +
                                     ". Change tuning or octave, or untick the track.");
        for (const Note& note : notes) {
            plan.boundaries.insert(note.start);
            plan.boundaries.insert(note.end);
        }
        // Only the first ticked track is cut at the tempo changes, as it alone carries them. Plans
        // are written in this order, so it is also the track that gets the tempo map below.
        if (plans.empty())
            for (const auto& [tick, bpm] : tempoChanges)
                plan.boundaries.insert(tick);
        budget.addTrack(bars.size());
        SoundingCount sounding(notes);
        forEachBeat(
            bars, plan.boundaries, splitter, catalogue,
            [&](size_t j) {
                report((planned + (long long)j) / ticked);
                budget.startBar();
            },
            [&](const ImportDuration&, int64_t position) { budget.addBeat(sounding.at(position)); });
        plans.push_back(std::move(plan));
    }

    long long stepsDone = barCount;
    // Called once per bar written, before its beats; with two tracks of 100 bars the count runs
    // from 100 to 300.
    const auto step = [&] { report(++stepsDone); };
    report(stepsDone);

    for (const TrackPlan& plan : plans) {
        const size_t k = plan.source;
        const ImportTrackSettings& choice = settings[k];
        const MidiTrack& source = file.tracks[k];
        const std::vector<Note>& notes = quantized[k];
        const bool drum = source.channel == 9;
        const bool first = song["tracks"].empty();

        // A track object in the settings is used with its own clef and colour. Otherwise the
        // template is taken, and both are set from the kind of track and the number of strings.
        const bool fromTemplate = !choice.track.is_object();
        json track = fromTemplate ? trackTemplate : choice.track;
        if (!track.contains("name") || !track["name"].is_string() || track["name"].get<std::string>().empty())
            track["name"] = source.name.toStdString();
        track["number"] = song["tracks"].size() + 1;
        track["isPercussionTrack"] = drum;
        const bool smallTuning = choice.tuning.size() <= 5;
        if (fromTemplate)
            track["clefTranspose"] = drum ? 0 : (smallTuning ? 12 : 0);
        track["port"] = choice.port;
        track["channel"]["channel"] = choice.channel;
        track["channel"]["effectChannel"] = choice.effectChannel;
        track["channel"]["instrument"] = choice.program;
        json strings = json::array();
        for (size_t i = 0; i < choice.tuning.size(); ++i) {
            json string = typeTemplates().at("ZororoString");
            string["number"] = i + 1;
            // Drum strings have no pitch of their own, so that the value of a drum note can be the
            // full MIDI pitch.
            string["value"] = drum ? 0 : choice.tuning[i];
            strings.push_back(std::move(string));
        }
        track["strings"] = std::move(strings);
        if (fromTemplate) {
            json& color = track["color"];
            color["r"] = 255;
            color["g"] = !drum && smallTuning ? 255 : 0;
            color["b"] = drum ? 255 : 0;
        }
        // Drops the measures that came along with the copied track, before the new ones are added.
        track["measures"] = json::array();

        TrackWriter writer(notes, plan.fingering, choice.tuning, drum, first ? &tempoChanges : nullptr,
                           &song);
        // This reference is used by both callbacks, so the track may be moved into the song only
        // after the walk has ended.
        json& measures = track["measures"];
        forEachBeat(
            bars, plan.boundaries, splitter, catalogue,
            [&](size_t j) {
                step();
                json measure = typeTemplates().at("Measure");
                measure["headerIndex"] = j;
                measures.push_back(std::move(measure));
            },
            [&](const ImportDuration& duration, int64_t position) {
                // The last measure is the current one, since the bar callback has added it before
                // any of its beats. All beats go into the first voice.
                writer.beat(measures.back()["voices"][0]["beats"], duration, position);
            });
        song["tracks"].push_back(std::move(track));
    }

    // Runs last, when all headers, tracks and beats are in place.
    recomputeTimeline(baseDocument);
    return baseDocument;
}

} // namespace zoza::midiImport
