#include "score_generator.h"

#include "new_score.h"
#include "default_objects.h"
#include "timeline.h"

namespace zoza::bench {

using json = zoza::Json;

namespace {

void addEffects(json& note, long serial)
{
    json& effect = note["effect"];
    switch (serial % 5) {
    case 0:
        effect["bend"] = templateFor("BendEffect");
        effect["bend"]["value"] = 100;
        for (const auto& [position, value] : {std::pair{0, 0}, std::pair{6, 4}, std::pair{12, 4}}) {
            json point = templateFor("BendPoint");
            point["position"] = position;
            point["value"] = value;
            effect["bend"]["points"].push_back(std::move(point));
        }
        break;
    case 1:
        effect["slides"] = json::array({{{"$enum", "SlideType"}, {"value", 1}}});
        effect["hammer"] = true;
        break;
    case 2:
        effect["harmonic"] = templateFor("NaturalHarmonic");
        effect["letRing"] = true;
        break;
    case 3:
        effect["grace"] = templateFor("GraceEffect");
        break;
    default:
        effect["tremoloPicking"] = templateFor("TremoloPickingEffect");
        effect["tremoloPicking"]["duration"]["value"] = 16;
        effect["palmMute"] = true;
        break;
    }
}

} // namespace

json generateScore(const ScoreShape& shape)
{
    json doc = newScoreDocument();
    json& song = doc["song"];
    const json header = templateFor("MeasureHeader");
    song["measureHeaders"] = json::array();
    for (int b = 0; b < shape.bars; ++b)
        song["measureHeaders"].push_back(header);

    json beat = templateFor("Beat");
    beat["status"]["value"] = 1;
    beat["duration"]["value"] = shape.beatsPerBar;
    beat["start"] = 0;

    const json trackTemplate = song["tracks"][0];
    song["tracks"] = json::array();
    long serial = 0;
    for (int t = 0; t < shape.tracks; ++t) {
        json track = trackTemplate;
        track["number"] = t + 1;
        json& measures = track["measures"] = json::array();
        for (int b = 0; b < shape.bars; ++b) {
            json measure = templateFor("Measure");
            json& beats = measure["voices"][0]["beats"];
            for (int i = 0; i < shape.beatsPerBar; ++i) {
                json& added = beats.emplace_back(beat);
                for (int n = 0; n < shape.notesPerBeat; ++n) {
                    json note = templateFor("Note");
                    note["string"] = n + 1;
                    note["value"] = (i + n) % 13;
                    note["type"]["value"] = 1;
                    if (shape.effectEveryNth > 0 && serial % shape.effectEveryNth == 0)
                        addEffects(note, serial / shape.effectEveryNth);
                    ++serial;
                    added["notes"].push_back(std::move(note));
                }
            }
            measures.push_back(std::move(measure));
        }
        song["tracks"].push_back(std::move(track));
    }
    recomputeTimeline(doc);
    return doc;
}

} // namespace zoza::bench
