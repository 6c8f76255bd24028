#pragma once

// Estimates which roots and scales of the scale library fit the notes of a
// part of a song: every counted note weighs by its written length, and the
// root gains from notes in the low register, from the notes at the end of the
// analysed bars and from its fifth.

#include <QString>

#include <cstdint>
#include <vector>

#include "music_libraries.h"
#include "zoza_json.h"

namespace zoza {

enum class ScaleDetectionScope { BarRange, Selection, WholeTrack };

// A range selection of the score view.
struct ScaleDetectionSelection {
    int firstBar = -1; // -1: none
    int lastBar = 0;
    int voice = 0;
    std::int64_t firstTick = 0; // both ends included
    std::int64_t lastTick = 0;
    bool wholeBars = false;
};

struct ScaleDetectionOptions {
    ScaleDetectionScope scope = ScaleDetectionScope::WholeTrack;
    int firstBar = 1; // 1-based, for BarRange
    int lastBar = 1;
    int track = 0;
    bool includeAllTracks = true;
    bool diatonicModesOnly = true; // only the seven modes of the major scale
    std::vector<int> pitchOffsets; // semitones added to track i's pitches
    ScaleDetectionSelection selection;
};

struct ScaleDetectionResult {
    double score = 0;
    double inScaleShare = 0;   // 0..1
    double rootConfidence = 0; // 0..1
    QString displayName;       // "A Aeolian Mode"
    QString noteList;          // "A, B, C, D, E, F, G"
    int root = 0;              // pitch class
    int scaleIndex = 0;        // position in the scale library
};

struct ScaleDetectionAnalysis {
    bool noPitchedNotes = false;              // nothing to weigh in the range
    std::vector<ScaleDetectionResult> ranked; // best first, at most rankedLimit
};

inline constexpr std::size_t rankedScaleLimit = 25;

// Ranks every root with every scale of `library` (of 5 to 9 degrees) for the
// notes of `song` that the options select. Malformed song data surfaces as
// the JSON library's exceptions.
ScaleDetectionAnalysis analyzeScales(const zoza::Json& song, const ScaleDetectionOptions& options,
                                     const std::vector<ScaleDefinition>& library);

} // namespace zoza
