/*
 * Turns text tables of scales and instrument tunings into lists, and the tunings also into JSON.
 * The text comes from files in the assets folder beside the executable; scales fall back to a
 * built-in table, while tunings fall back to an empty list. Both parsers read the bytes as
 * Latin-1, line by line, and skip what they cannot use instead of reporting errors. Each library
 * is loaded on first use and kept for the life of the process, so the application object must
 * exist by then for the files to be read.
 */
#include "music_libraries.h"

#include "document_access.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace zoza {

namespace {

QString assetsFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/");
}

// Indexed by the number in a group header minus one, so the order is part of the file format. The
// clamp in parseScales relies on there being seven entries.
const char* const scaleCategories[] = {"Major Scales", "Minor Scales", "Symmetric Scales", "Exotic Scales",
                                       "Major Modes",  "Minor Modes",  "Pentatonic Modes"};

// A decimal integer, or nothing.
bool readInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

// The name outranks the group it is listed under, and Blues is tested before Pentatonic. "Blues
// Mode" in group 7 therefore goes to Blues, and "Pentatonic Major Scale" in group 1 goes to
// Pentatonic Modes. The major and minor scale groups merge into one category; other groups pass
// through unchanged.
QString scaleCategory(const QString& name, const QString& current)
{
    if (name.contains(QLatin1String("Blues"), Qt::CaseInsensitive))
        return QStringLiteral("Blues");
    if (name.contains(QLatin1String("Pentatonic"), Qt::CaseInsensitive))
        return QStringLiteral("Pentatonic Modes");
    if (current == QLatin1String("Major Scales") || current == QLatin1String("Minor Scales"))
        return QStringLiteral("Major & Minor");
    return current;
}

} // namespace

// Uses the same format as the scale file and goes through the same parser. The escapes \xE9 and
// \xE8 are accented letters in Latin-1, the encoding parseScales decodes, so UTF-8 text must not
// be put here.
const char* builtInScalesText()
{
    return "[Scales]\n\n"
           "(majeure)=1\n\n"
           "Major Scale=1,3,5,6,8,10,12\n\n"
           "Pentatonic Major Scale =1,3,5,8,10\n\n"
           "Blues Major Scale=1,4,6,7,8,10\n\n"
           "(mineure)=2\n\n"
           "Minor Scale=1,3,4,6,8,9,11\n\n"
           "Melodic Minor Scale=1,3,4,6,8,10,12\n\n"
           "Harmonic Minor Scale=1,3,4,6,8,9,12\n\n"
           "Pentatonic Minor Scale=1,4,6,8,11\n\n"
           "Blues Minor Scale=1,4,6,7,8,11\n\n"
           "(Scales Sym\xE9"
           "triques)=3\n\n"
           "Augmented Scale=1,4,5,8,9,12\n\n"
           "Be-Bop Scale=1,3,5,6,8,10,11,12\n\n"
           "Chromatic Scale=1,2,3,4,5,6,7,8,9,10,11,12\n\n"
           "Whole-Half Scale=1,3,4,6,7,9,10,12\n\n"
           "Half-Whole Scale=1,2,4,5,7,8,10,11\n\n"
           "Whole Tone Scale=1,3,5,7,9,11\n\n"
           "Augmented fifth Scale=1,3,5,6,8,9,10,12\n\n"
           "(Scales Exotiques)=4\n\n"
           "Algerian Scale=1,3,4,7,8,9,12\n\n"
           "Arabian Scale=1,3,5,6,7,9,11\n\n"
           "Balinese Scale=1,2,4,8,9\n\n"
           "Bartok Scale=1,3,5,7,8,10,11\n\n"
           "Byzantine Scale=1,2,5,6,8,9,12\n\n"
           "Chinese Scale=1,3,5,8,10\n\n"
           "Egyptian Scale=1,3,6,8,11\n\n"
           "Enigmatic Scale=1,2,5,7,9,11,12\n\n"
           "Spanish Scale=1,2,5,6,8,9,11\n\n"
           "Spanish 8 Tone Scale=1,2,4,5,6,7,9,11\n\n"
           "Ethiopian Scale=1,3,4,6,8,9,11\n\n"
           "Gypsy Scale=1,2,5,6,8,10,11\n\n"
           "Hungarian Gypsy Scale=1,3,4,7,8,9,11\n\n"
           "Hindu Scale=1,3,5,6,8,9,11\n\n"
           "Iwato Scale=1,2,6,7,11\n\n"
           "Japanese Scale=1,2,6,8,9\n\n"
           "Javanese Scale=1,2,4,6,8,10,11\n\n"
           "Jewish Scale=1,2,5,6,8,9,11\n\n"
           "Hawaiian Scale=1,3,4,6,8,10,12\n\n"
           "Hirajoshi Scale=1,3,4,8,9\n\n"
           "Hungarian Minor Scale=1,3,4,7,8,9,12\n\n"
           "Hungarian Major Scale=1,4,5,7,8,10,11\n\n"
           "Kumoi Scale=1,2,6,8,9\n\n"
           "Leading Whole Tone Scale=1,3,5,7,9,11,12\n\n"
           "Mohammedan Scale=1,3,4,6,8,9,12\n\n"
           "Mongolian Scale=1,3,5,8,10\n\n"
           "Neapolitan Minor Scale=1,2,4,6,8,9,12\n\n"
           "Neapolitan Major Scale=1,2,4,6,8,10,12\n\n"
           "Oriental Scale=1,2,5,6,7,10,11\n\n"
           "Overtone Scale=1,3,5,7,8,10,11\n\n"
           "Pelog Scale=1,2,4,8,11\n\n"
           "Persian Scale=1,2,5,6,7,9,12\n\n"
           "(Modes Majeurs)=5\n\n"
           "Ionian Mode=1,3,5,6,8,10,12\n\n"
           "Dorian Mode=1,3,4,6,8,10,11\n\n"
           "Phrygian Mode=1,2,4,6,8,9,11\n\n"
           "Lydian Mode=1,3,5,7,8,10,12\n\n"
           "Mixolydian Mode=1,3,5,6,8,10,11\n\n"
           "Aeolian Mode=1,3,4,6,8,9,11\n\n"
           "Locrian Mode=1,2,4,6,7,9,11\n\n"
           "(Modes Mineurs)=6\n\n"
           "Ionian Harmonic Mode=1,3,4,6,8,9,12\n\n"
           "Locrian Nat 6 Mode=1,2,4,6,7,10,11\n\n"
           "Major Sharp 5 Mode=1,3,5,6,9,10,12\n\n"
           "Dorian Sharp 4 Mode=1,3,4,7,8,10,11\n\n"
           "Phrygian Major Mode=1,2,5,6,8,9,11\n\n"
           "Lydian Sharp 2 mode=1,4,5,7,8,10,12\n\n"
           "Superlocrian Double Flat 7 Mode=1,2,4,5,7,9,10\n\n"
           "Jazz Minor Mode=1,3,4,6,8,10,12\n\n"
           "Dorian b2 Minor Mode=1,2,4,6,8,10,12\n\n"
           "Lydian Augmented Minor Mode=1,3,5,7,9,10,12\n\n"
           "Lydian Flat 7 Minor Mode=1,3,5,7,8,10,11\n\n"
           "Mixolydian Flat 6 Minor Mode=1,3,5,6,8,9,11\n\n"
           "Locrian Sharp 2 Minor Mode=1,3,4,6,7,9,11\n\n"
           "Superlocrian Minor Mode=1,2,4,5,7,9,11\n\n"
           "(Modes Pentatoniques)=7\n\n"
           "Pentatonic Majeur Mode=1,3,5,8,10\n\n"
           "Pentatonic Mode 2=1,3,6,8,11\n\n"
           "Pentatonic Mode 3=1,4,6,9,11\n\n"
           "Pentatonic Mode 4=1,3,6,8,10\n\n"
           "Pentatonic Dominant Mode=1,3,5,8,11\n\n"
           "Pentatonic Minor Mode=1,4,6,8,11\n\n"
           "Altered Pentatonic Mode=1,2,5,8,10\n\n"
           "Blues Mode=1,4,6,7,8,10\n\n"
           "(Arp\xE8"
           "ges)=1\n\n"
           "Major Arpeggio=1,5,8\n\n"
           "Minor Arpeggio=1,4,8\n\n"
           "Major 7th Major Arpeggio=1,5,8,12\n\n"
           "Major 7th Minor Arpeggio=1,5,8,11\n\n"
           "Minor 7th Major Arpeggio=1,4,8,12\n\n"
           "Minor 7th Minor Arpeggio=1,4,8,11\n\n"
           "Major 9th Arpeggio=1,3,5,8,11\n\n"
           "Minor 9th Arpeggio=1,3,4,8,11\n\n"
           "Major 11th Arpeggio=1,3,5,6,8,11\n\n"
           "Minor 11th Arpeggio=1,3,4,6,8,11\n\n"
           "Major 13th Arpeggio=1,3,5,6,8,10,11\n\n"
           "Minor 13th Arpeggio=1,3,4,6,8,10,11\n\n"
           "Augmented Arpeggio=1,5,9\n\n"
           "Diminished Arpeggio=1,4,7,10\n";
}

// Reads the [Scales] section: a name in parentheses opens a group, and the other entries are
// scales listed as semitone positions counted from 1. They are stored from 0, so "1,3,5,6,8,10,12"
// becomes 0, 2, 4, 5, 7, 9, 11. File order is kept and duplicates are not removed.
std::vector<ScaleDefinition> parseScales(const QByteArray& bytes)
{
    std::vector<ScaleDefinition> scales;
    const QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    bool inSection = false;
    QString category;
    for (const QString& raw : lines) {
        // Trimming also removes the carriage return left by Windows line endings, which would
        // otherwise break the comparison with the section name.
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (line == QLatin1String("[Scales]"))
                inSection = true;
            else if (inSection)
                break;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1);
        if (name.startsWith(QLatin1Char('('))) {
            // Arpeggio groups are recognised by name because their number is no guide: the
            // built-in one carries 1, which would otherwise file it under Major Scales.
            if (name.contains(QLatin1String("Arp"), Qt::CaseInsensitive)) {
                category = QStringLiteral("Arpeggios");
            } else {
                int n = 0;
                if (!readInt(value.trimmed(), n))
                    n = 1;
                // Numbers out of range go to the nearest group: 0 gives the first and 99 the last.
                // An unreadable number counts as 1.
                category = QLatin1String(scaleCategories[std::clamp(n - 1, 0, 6)]);
            }
            continue;
        }
        ScaleDefinition scale;
        for (const QString& item : value.split(QLatin1Char(','))) {
            int degree = 0;
            // A bad or out-of-range position is dropped on its own, and the scale survives as long
            // as one valid position remains.
            if (readInt(item.trimmed(), degree) && degree >= 1 && degree <= 12)
                scale.degrees.push_back(degree - 1);
        }
        if (scale.degrees.empty())
            continue;
        // Only the exact name is replaced, so "Melodic Minor Scale" keeps its own.
        scale.name = name == QLatin1String("Minor Scale") ? QStringLiteral("Natural Minor") : name;
        scale.category = scaleCategory(name, category);
        scales.push_back(std::move(scale));
    }
    return scales;
}

// The built-in table is used when there is no application object, or when the file cannot be
// opened or is empty. A file that has text but no valid scale yields an empty list, not the
// built-in one.
std::vector<ScaleDefinition> loadScales()
{
    // The assets path is derived from the application's directory, which Qt can only supply once
    // the application object exists.
    if (QCoreApplication::instance()) {
        QFile file(assetsFolder() + QStringLiteral("Scales.dat"));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            if (!text.isEmpty())
                return parseScales(text);
        }
    }
    return parseScales(QByteArray(builtInScalesText()));
}

const std::vector<ScaleDefinition>& scaleLibrary()
{
    // Initialised once, even with concurrent first calls. If that first call comes before the
    // application object exists, the built-in scales stay for the whole run.
    static const std::vector<ScaleDefinition> library = loadScales();
    return library;
}

// The index is the pitch class, with C at 0 and B at 11; the black keys are spelled as sharps
// only.
QStringList noteNames()
{
    return {QStringLiteral("C"),  QStringLiteral("C#"), QStringLiteral("D"),  QStringLiteral("D#"),
            QStringLiteral("E"),  QStringLiteral("F"),  QStringLiteral("F#"), QStringLiteral("G"),
            QStringLiteral("G#"), QStringLiteral("A"),  QStringLiteral("A#"), QStringLiteral("B")};
}

// Each usable line reads key=pitches|instrument|label|name, and the key is ignored. For example,
// "a=40,45,50,55,59,64|25|E|Standard" gives the values 64, 59, 55, 50, 45, 40, instrument 25,
// label "E" and name "Standard". Unlike in parseScales, one bad number rejects the whole line.
std::vector<TuningPreset> parseTunings(const QByteArray& bytes)
{
    std::vector<TuningPreset> presets;
    const QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // Only the first equals sign separates, so a name may contain another; a further bar
        // character makes a fifth field and the line is skipped.
        const QStringList fields = line.mid(equals + 1).trimmed().split(QLatin1Char('|'));
        if (fields.size() != 4)
            continue;
        TuningPreset preset;
        const QStringList pitches = fields[0].split(QLatin1Char(','));
        // An empty pitch field still splits into one empty item, so it passes this test and is
        // rejected by readInt below.
        if (pitches.size() < 1 || pitches.size() > 16)
            continue;
        bool valid = true;
        for (const QString& item : pitches) {
            int pitch = 0;
            if (!readInt(item.trimmed(), pitch) || pitch < 0 || pitch > 127) {
                valid = false;
                break;
            }
            preset.values.push_back(pitch);
        }
        if (!valid || !readInt(fields[1].trimmed(), preset.instrument) || preset.instrument < 0 ||
            preset.instrument > 127)
            continue;
        // The file lists pitches in the opposite order to the preset: the last one listed becomes
        // the first entry.
        std::reverse(preset.values.begin(), preset.values.end());
        preset.scoreLabel = fields[2].trimmed();
        preset.name = fields[3].trimmed();
        if (preset.name.isEmpty())
            continue;
        presets.push_back(std::move(preset));
    }
    return presets;
}

// A file that cannot be opened gives the same empty list as one without valid lines, so callers
// cannot tell the two apart.
std::vector<TuningPreset> readTuningPresets(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseTunings(file.readAll());
}

const std::vector<TuningPreset>& loadTunings()
{
    // The outcome of the first call is kept, including an empty list when no application object
    // existed or the file could not be read; later calls do not try again.
    static const std::vector<TuningPreset> presets =
        QCoreApplication::instance() ? readTuningPresets(assetsFolder() + QStringLiteral("Tunings.dat"))
                                     : std::vector<TuningPreset>{};
    return presets;
}

// Keeps the order of the presets and leaves out scoreLabel.
zoza::Json tuningPresetsJson(const std::vector<TuningPreset>& presets)
{
    zoza::Json list = zoza::Json::array();
    for (const TuningPreset& preset : presets) {
        zoza::Json entry = {{doc::tuningPreset::name, preset.name.toStdString()},
                            {doc::tuningPreset::values, preset.values},
                            {doc::tuningPreset::instrument, preset.instrument}};
        // The banjo key is written only when true, so for other presets it is absent rather than
        // false. The match is case-sensitive and needs the full prefix, including the spaces
        // around the dash.
        if (preset.name.startsWith(QLatin1String("Banjo - ")))
            entry[doc::tuningPreset::banjo] = true;
        list.push_back(std::move(entry));
    }
    return list;
}

// Builds a fresh JSON array on each call from the cached presets, so a caller may change its copy
// without affecting the library.
zoza::Json tuningPresets()
{
    return tuningPresetsJson(loadTunings());
}

} // namespace zoza
