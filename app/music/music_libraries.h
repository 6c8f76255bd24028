#pragma once

// The scale library and the tuning presets: two read-only tables loaded once
// per process from the data files "Scales.dat" and "Tunings.dat" of the
// assets folder, and the twelve note names the scale choices use for roots.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include "zoza_json.h"

namespace zoza {

struct ScaleDefinition {
    QString name;
    QString category;
    std::vector<int> degrees; // semitones above the root, 0..11, in file order
};

struct TuningPreset {
    std::vector<int> values; // open-string MIDI pitches, string 1 first
    QString scoreLabel;      // may be empty
    QString name;            // never empty
    int instrument = 0;      // MIDI program
};

// The built-in scale text, in Latin-1: the same bytes as the shipped
// "Scales.dat". Scales are addressed by their index, so its order is data.
const char* builtInScalesText();

// Reads scale text (Latin-1): the "[Scales]" section's category headers and
// scale lines. Malformed lines and degrees are skipped one by one.
std::vector<ScaleDefinition> parseScales(const QByteArray& text);

// The scale library read from "Scales.dat" in the assets folder; the
// built-in text when there is no application object or the file cannot be
// read or is empty.
std::vector<ScaleDefinition> loadScales();

// The process-wide scale library, loaded by loadScales on first use.
const std::vector<ScaleDefinition>& scaleLibrary();

// "C", "C#", ... "B": index = pitch class.
QStringList noteNames();

// Reads tuning text (Latin-1): one preset per line,
// "<ignored>=<pitches, last string first>|<program>|<score label>|<name>".
std::vector<TuningPreset> parseTunings(const QByteArray& text);

// The presets of a tunings file; none when the file cannot be opened.
std::vector<TuningPreset> readTuningPresets(const QString& path);

// The process-wide stock presets, read once from "Tunings.dat" in the assets
// folder (none without an application object or without the file).
const std::vector<TuningPreset>& loadTunings();

// The presets as a JSON array of {"name", "values", "instrument"}, with
// "banjo": true for a name starting "Banjo - ".
zoza::Json tuningPresetsJson(const std::vector<TuningPreset>& presets);

// tuningPresetsJson of the stock presets.
zoza::Json tuningPresets();

} // namespace zoza
