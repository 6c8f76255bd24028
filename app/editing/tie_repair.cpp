#include "tie_repair.h"

#include "editing_targets.h"
#include "internal/editing_json.h"

#include "document_access.h"
#include "timeline.h"

#include <cmath>
#include <vector>

namespace zoza::editing {

using json = zoza::Json;

namespace {

// What sounds on one string: its fret and the tick at which it stops.
struct Sounding
{
    int fret = -1;
    long long end = -1;
};

constexpr int statusEmpty = 0;
constexpr int statusRest = 2;
constexpr int typeNormal = 1;
constexpr int typeTie = 2;

void repairVoice(json& measures, int voice, int stringCount)
{
    std::vector<Sounding> strings(size_t(stringCount) + 1);
    for (json& measure : measures) {
        if (!measure.is_object())
            continue;
        json& voices = measure.at(doc::measure::voices);
        if (size_t(voice) >= voices.size())
            continue;
        json& beats = voices[size_t(voice)][doc::voice::beats];
        if (!beats.is_array())
            continue;
        for (json& beat : beats) {
            const int status = enumValue(beat.at(doc::beat::status));
            if (status == statusRest) {
                std::fill(strings.begin(), strings.end(), Sounding{});
                continue;
            }
            if (status == statusEmpty)
                continue;
            const long long start = valueStart(beat, 0);
            json& notes = beat[doc::beat::notes];
            if (!notes.is_array())
                continue;
            for (json& note : notes) {
                if (!note.is_object())
                    continue;
                const int string = valueString(note, 0);
                if (string < 1 || string > stringCount)
                    continue;
                Sounding& record = strings[size_t(string)];
                const int fret = valueValue(note, -1);
                json& type = note.at(doc::note::type);
                if (enumValue(type) == typeTie && (record.end < start || record.fret != fret))
                    type[doc::enumeration::value] = typeNormal;
                const int kind = enumValue(type);
                if (kind == typeNormal || kind == typeTie) {
                    const double sounding =
                        valueDurationPercent(note, 1.0) * durationTicks(beat.at(doc::beat::duration));
                    record.fret = fret;
                    record.end = start + std::max<long long>(1, std::llround(sounding));
                } else {
                    record = Sounding{};
                }
            }
        }
    }
}

} // namespace

void repairOrphanTies(json& document, int track)
{
    json& tracks = document.at(doc::document::song).at(doc::song::tracks);
    if (track < 0 || size_t(track) >= tracks.size())
        return;
    json& trackObject = tracks[size_t(track)];
    const int stringCount = int(trackObject.at(doc::track::strings).size());
    json& measures = trackObject.at(doc::track::measures);
    for (int voice = 0; voice < 2; ++voice)
        repairVoice(measures, voice, stringCount);
}

json replaceMeasureRepairingTies(const json& document, int track, int bar, json measure)
{
    json work = trackWorkDocument(document, track);
    workTrack(work, track)[doc::track::measures][size_t(bar)] = std::move(measure);
    repairOrphanTies(work, track);
    return changedMeasuresDocument(document, track, workTrack(work, track));
}

} // namespace zoza::editing
