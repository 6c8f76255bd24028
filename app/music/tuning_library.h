#pragma once

// The user tuning library kept in the settings file, and the label under
// which the score shows a track's tuning.

#include <QString>

#include <vector>

#include "compiled_score.h"
#include "music_libraries.h"
#include "zoza_json.h"

namespace zoza {

// The user tuning library of an INI settings file: the array stored as JSON
// text under "Tunings/Library" ("[]" when absent). Only objects with a string
// "name" and a "values" array of 1..16 integers, each 0..127, are kept, in
// stored order. An empty path, or a library that is unreadable (see below),
// gives an empty array. Read once and kept until the settings file changes
// (stored_library.h). Never throws.
zoza::Json loadTuningLibrary(const QString& settingsPath);

// True when the settings file holds library text that is not a JSON array,
// is too long or nests too deeply, or the file is too large to read. Such a
// library loads as empty, and must not be written over: the user's tunings
// are still in it.
bool tuningLibraryUnreadable(const QString& settingsPath);

// The settings file the user library is read from by default: the editor's
// "DazeRurodi.ini" in the per-user application-data folder. Only read here,
// never created.
QString defaultTuningLibraryFile();

// The label of a tuning (open-string pitches, string 1 first): the first
// stock preset with exactly these pitches gives its score label when that is
// not empty (later presets are not looked at); otherwise the first library
// entry whose "values" equal the pitches gives its "scoreLabel", or its
// "name" when it has none. Empty when nothing matches.
QString tuningScoreLabel(const std::vector<int>& tuning, const std::vector<TuningPreset>& presets,
                         const zoza::Json& library);

// The label of the track's tuning among the stock presets ("Tunings.dat")
// and the user library of defaultTuningLibraryFile().
QString tuningScoreLabel(const Track& track);

} // namespace zoza
