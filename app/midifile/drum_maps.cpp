/*
 * Turns lines such as 36=35 into a 128-entry note table and rewrites the percussion notes of an
 * export sequence with it. Files of a folder are loaded one by one, so a file that fails costs
 * only its own map. When a map is applied, each event is followed from its sequence track through
 * origins to a score track. Tracks added for unmapped notes go into the track names and origins
 * together, which keeps later lookups in step.
 */
#include "drum_maps.h"

#include "sequence.h"
#include "compiled_score.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zoza::midiExport {

DrumMap::DrumMap()
{
    // Notes start out mapped to themselves, so target is valid for every key; only mapped tells an
    // untouched note from an explicit 38=38.
    for (int i = 0; i < 128; ++i)
        target[size_t(i)] = i;
    mapped.fill(false);
}

DrumMap loadDrumMap(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(("Cannot open drum map: " + path).toStdString());
    DrumMap map;
    map.name = QFileInfo(path).fileName();
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int lineNumber = 0;
    QString line;
    while (in.readLineInto(&line)) {
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QStringList parts = trimmed.split(QLatin1Char('='));
        bool fromOk = false;
        bool toOk = false;
        // Exactly two parts are required: 36 and 36=35=2 both leave from and to at -1 and are
        // rejected below.
        const int from = parts.size() == 2 ? parts[0].trimmed().toInt(&fromOk, 10) : -1;
        const int to = parts.size() == 2 ? parts[1].trimmed().toInt(&toOk, 10) : -1;
        // The range checks must stay ahead of mapped[from], which they keep within bounds. A
        // second line for the same source note is an error and does not replace the first.
        if (!fromOk || !toOk || from < 0 || from > 127 || to < 0 || to > 127
            || map.mapped[size_t(from)])
            throw std::runtime_error(
                QStringLiteral("%1:%2: invalid MIDI mapping").arg(path).arg(lineNumber).toStdString());
        map.target[size_t(from)] = to;
        map.mapped[size_t(from)] = true;
        ++map.count;
    }
    return map;
}

std::vector<DrumMap> drumMapsIn(const QString& folder, QString* errors)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files);
    std::sort(names.begin(), names.end()); // by code unit: letter case counts
    std::vector<DrumMap> maps;
    for (const QString& name : names) {
        try {
            maps.push_back(loadDrumMap(QDir(folder).filePath(name)));
        } catch (const std::exception& e) {
            if (errors) {
                if (!errors->isEmpty())
                    errors->append(QLatin1Char('\n'));
                errors->append(QString::fromUtf8(e.what()));
            }
        }
    }
    return maps;
}

std::vector<DrumMap> drumMaps(QString* errors)
{
    return drumMapsIn(QCoreApplication::applicationDirPath() + QStringLiteral("/assets/drums"), errors);
}

bool isGeneralMidiFile(const QString& name)
{
    // The comparison is case-sensitive and drops one suffix only: "General MIDI.txt" matches,
    // "General MIDI.v2.txt" does not.
    return QFileInfo(name).completeBaseName() == QStringLiteral("General MIDI");
}

void applyDrumMap(zoza::midi::Sequence& sequence, const zoza::Score& score, std::vector<int>& origins,
                  const DrumMap& map, bool splitUnmapped)
{
    if (map.count <= 0)
        return;
    std::map<int, int> unmappedTrack; // source sequence track -> its "(Unmapped)" track
    for (zoza::midi::Event& event : sequence.events) {
        const int source = event.source;
        if (source < 0 || size_t(source) >= origins.size()
            || size_t(source) >= sequence.trackNames.size())
            continue;
        const int origin = origins[size_t(source)];
        if (origin < 0 || size_t(origin) >= score.tracks.size()
            || !score.tracks[size_t(origin)].isPercussionTrack)
            continue;
        // Accepts statuses 0x80 to 0x9F, note-off and note-on alike, so both ends of a note are
        // renumbered or moved the same way.
        if ((event.message & 0xE0u) != 0x80u)
            continue;
        const auto key = size_t((event.message >> 8) & 0x7Fu);
        if (map.mapped[key]) {
            // Only the key byte is replaced: with 36=35, message 0x642499 becomes 0x642399,
            // keeping velocity and channel.
            event.message = (event.message & ~0xFF00u) | (uint32_t(map.target[key]) << 8);
        } else if (splitUnmapped) {
            auto found = unmappedTrack.find(source);
            if (found == unmappedTrack.end()) {
                // The new track's index is the old size of trackNames, so origins must have the
                // same length on entry for its new entry to match.
                const int index = int(sequence.trackNames.size());
                sequence.trackNames.push_back(sequence.trackNames[size_t(source)] + " (Unmapped)");
                origins.push_back(origin);
                found = unmappedTrack.emplace(source, index).first;
            }
            event.source = found->second;
        }
    }
}

} // namespace zoza::midiExport
