/*
 * Weighs the selected notes by written length and scores the library's scales on twelve roots
 * against the sums. The first pass fills three tables by pitch class: A with the full weight, B
 * with the weight at the end of the last bar, C with a share that shrinks as notes rise above
 * their track's lowest. The second pass reads only these tables, never the song, then sorts the
 * results and keeps the best.
 */
#include "scale_detection.h"

#include "internal/music_codes.h"

#include <QStringList>

#include <algorithm>
#include <climits>

namespace zoza {

namespace {

using json = zoza::Json;

using music::deadNote;
using music::pitchClass;
using music::tieNote;

const char* const diatonicModes[] = {"Ionian Mode",     "Dorian Mode",  "Phrygian Mode", "Lydian Mode",
                                     "Mixolydian Mode", "Aeolian Mode", "Locrian Mode"};

// A whole note weighs 4, a quarter 1; dots add half; 0.125..4.
double beatWeight(const json& duration)
{
    // A missing value counts as a quarter, and the lower bound of 1 prevents division by zero. A
    // dotted whole note reaches 6 and is cut to 4.
    double weight = 4.0 / std::max(duration.value("value", 4), 1);
    if (duration.value("isDotted", false))
        weight *= 1.5;
    return std::clamp(weight, 0.125, 4.0);
}

bool isDiatonicMode(const QString& name)
{
    return std::any_of(std::begin(diatonicModes), std::end(diatonicModes),
                       [&](const char* mode) { return name == QLatin1String(mode); });
}

} // namespace

ScaleDetectionAnalysis analyzeScales(const json& song, const ScaleDetectionOptions& options,
                                     const std::vector<ScaleDefinition>& library)
{
    int first = 0, last = -1;
    switch (options.scope) {
    case ScaleDetectionScope::WholeTrack:
        last = int(song.at("measureHeaders").size()) - 1;
        break;
    case ScaleDetectionScope::Selection:
        first = std::max(options.selection.firstBar, 0);
        last = options.selection.lastBar;
        break;
    case ScaleDetectionScope::BarRange:
        // Bars of a range count from 1 but index arrays from 0: bars 3 to 5 become 2 to 4. A
        // selection's bars are used as they are.
        first = std::max(options.firstBar - 1, 0);
        last = options.lastBar - 1;
        break;
    }
    const bool selectionOnly = options.scope == ScaleDetectionScope::Selection;
    const bool oneVoice = selectionOnly && !options.includeAllTracks && !options.selection.wholeBars;

    double A[12] = {}, B[12] = {}, C[12] = {};
    double totalC = 0;
    const json& tracks = song.at("tracks");
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (!options.includeAllTracks && int(t) != options.track)
            continue;
        const json& track = tracks[t];
        if (track.value("isPercussionTrack", false) || last < first)
            continue;
        const json& strings = track.at("strings");
        const int offset =
            track.value("offset", 0) + (t < options.pitchOffsets.size() ? options.pitchOffsets[t] : 0);
        const json& measures = track.at("measures");
        std::vector<std::pair<int, double>> counted;
        // Kept per track, so that a bass does not push a guitar's notes out of the low register.
        int lowest = INT_MAX;
        for (int bar = first; bar <= last && std::size_t(bar) < measures.size(); ++bar) {
            const json& voices = measures[std::size_t(bar)].at("voices");
            for (std::size_t voice = 0; voice < 2 && voice < voices.size(); ++voice) {
                if (oneVoice && int(voice) != options.selection.voice)
                    continue;
                const json& beats = voices[voice].at("beats");
                for (std::size_t b = 0; b < beats.size(); ++b) {
                    const json& beat = beats[b];
                    if (selectionOnly) {
                        const std::int64_t start = beat.value("start", std::int64_t(0));
                        if (start < options.selection.firstTick || start > options.selection.lastTick)
                            continue;
                    }
                    const double weight = beatWeight(beat.at("duration"));
                    // True for the last two beats of a voice in the last bar. Adding 2 to b,
                    // rather than subtracting it from the unsigned size, keeps a one-beat voice
                    // from wrapping.
                    const bool ending = bar == last && b + 2 >= beats.size();
                    for (const json& note : beat.at("notes")) {
                        const int type = note.at("type").value("value", 0);
                        // Tied notes add nothing, so a held note weighs only by the beat that
                        // starts it.
                        if (type == deadNote || type == tieNote || !note.contains("string"))
                            continue;
                        const int string = note.at("string").get<int>();
                        if (string < 1 || std::size_t(string) > strings.size())
                            continue;
                        const int pitch = note.value("value", 0) +
                                          strings[std::size_t(string - 1)].value("value", 0) + offset;
                        A[pitchClass(pitch)] += weight;
                        counted.push_back({pitch, weight});
                        lowest = std::min(lowest, pitch);
                        if (ending)
                            B[pitchClass(pitch)] += weight;
                    }
                }
            }
        }
        // Needs the track's final lowest pitch, so it waits until all its notes are read. The
        // factor falls from 1 at that pitch to 0 at 18 semitones above; 9 above counts half.
        for (const auto& [pitch, weight] : counted) {
            const double factor = std::max(0.0, 1.0 - double(pitch - lowest) / 18.0);
            C[pitchClass(pitch)] += weight * factor;
            totalC += weight * factor;
        }
    }

    ScaleDetectionAnalysis analysis;
    double total = 0;
    for (double a : A)
        total += a;
    // Each counted note weighs at least 0.125, so a zero sum means none was counted. Leaving here
    // also keeps the shares below from dividing by zero.
    if (!(total > 0)) {
        analysis.noPitchedNotes = true;
        return analysis;
    }

    const QStringList names = noteNames();
    std::vector<ScaleDetectionResult> results;
    for (std::size_t index = 0; index < library.size(); ++index) {
        const ScaleDefinition& scale = library[index];
        if (options.diatonicModesOnly && !isDiatonicMode(scale.name))
            continue;
        const int degrees = int(scale.degrees.size());
        if (degrees < 5 || degrees > 9)
            continue;
        for (int r = 0; r < 12; ++r) {
            int mask = 0;
            // Degrees wrap past the octave: root 9 with degree 3 sets bit 0.
            for (int degree : scale.degrees)
                mask |= 1 << pitchClass(r + degree);
            double in = 0, out = 0;
            int withNotes = 0;
            for (int pc = 0; pc < 12; ++pc) {
                if (mask >> pc & 1) {
                    in += A[pc];
                    withNotes += A[pc] > 0;
                } else {
                    out += A[pc];
                }
            }
            const int fifth = (r + 7) % 12;
            // Takes the smaller weight, so the fifth helps only when it and the root are both
            // played and the scale contains it.
            const double m = mask >> fifth & 1 ? std::min(A[r], A[fifth]) : 0.0;
            // With 8 of 10 weight units in the scale, the first two terms give 80 - 9 = 71. The
            // root terms separate scales with the same notes, such as C Ionian and A Aeolian.
            double score = 100 * in / total - 45 * out / total + 9 * A[r] / total + 5 * B[r] / total;
            if (totalC > 0)
                score += 12 * C[r] / totalC;
            score += 12 * m / total;
            score += 8.0 * withNotes / degrees;
            score -= 0.8 * (degrees - 5);
            // With total 10, A[r] 4, m 2, C[r] 3 and totalC 5 this is 7.5 / 20.5, about 0.37,
            // which doubles to a confidence of 0.73.
            const double support = (0.7 * C[r] + A[r] + 0.7 * m) / (0.7 * totalC + total + 0.7 * total);

            ScaleDetectionResult result;
            result.score = score;
            result.inScaleShare = in / total;
            result.rootConfidence = std::min(2 * support, 1.0);
            result.displayName = names[r] + QLatin1Char(' ') + scale.name;
            QStringList notes;
            for (int k = 0; k < 12; ++k)
                if (mask >> ((r + k) % 12) & 1)
                    notes.push_back(names[(r + k) % 12]);
            result.noteList = notes.join(QStringLiteral(", "));
            result.root = r;
            result.scaleIndex = int(index);
            results.push_back(std::move(result));
        }
    }
    // Stable, so equal scores stay in library order, then by rising root.
    std::stable_sort(
        results.begin(), results.end(),
        [](const ScaleDetectionResult& a, const ScaleDetectionResult& b) { return a.score > b.score; });
    if (results.size() > rankedScaleLimit)
        results.resize(rankedScaleLimit);
    analysis.ranked = std::move(results);
    return analysis;
}

} // namespace zoza
