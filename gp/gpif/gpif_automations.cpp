// Sound changes of a GPIF track and tempo changes of the master track.

#include "gp/gpif/gpif_stages.h"
#include "gp/shared/default_objects.h"

#include <algorithm>

namespace zoza::gp {

namespace {

QString childText(const GpifNode& node, const char* name)
{
    return node.child(QLatin1String(name)).trimmed();
}

int barTicks(const json& header)
{
    const json& time = header["timeSignature"];
    return time["numerator"].get<int>() * 3840 / time["denominator"]["value"].get<int>();
}

} // namespace

json newMixTableChange()
{
    json change = templateFor("MixTableChange");
    change["wah"] = templateFor("WahEffect");
    return change;
}

void importInstrumentAutomations(const GpifNode& gpifTrack, const json& measureHeaders, json& outputTrack)
{
    const GpifNode& sounds = gpifTrack.child(QStringLiteral("Sounds"));
    for (const GpifNode& automation : gpifTrack.child(QStringLiteral("Automations")).children) {
        if (childText(automation, "Type") != QLatin1String("Sound"))
            continue;
        const QString value = childText(automation, "Value");
        const GpifNode* sound = nullptr;
        for (const GpifNode& candidate : sounds.children) {
            const QString key = childText(candidate, "Path") + QLatin1Char(';') + childText(candidate, "Name")
                                + QLatin1Char(';') + childText(candidate, "Role");
            if (key == value)
                sound = &candidate;
        }
        if (!sound)
            continue;

        const int bar = toIntOr(childText(automation, "Bar"), 0);
        const GpifNode& midi = sound->child(QStringLiteral("MIDI"));
        const int program = std::clamp(toIntOr(childText(midi, "Program"), 0), 0, 127);
        const double position = gpifDouble(childText(automation, "Position"));
        requireText(bar >= 0 && std::size_t(bar) < measureHeaders.size(), QStringLiteral("Invalid GPIF instrument event"));

        if (bar == 0 && position == 0) {
            outputTrack["channel"]["instrument"] = program;
            outputTrack["channel"]["bank"] = std::clamp(toIntOr(childText(midi, "MSB"), 0), 0, 127);
            continue;
        }
        const json& header = measureHeaders[std::size_t(bar)];
        const std::int64_t tick = std::int64_t(header["start"].get<int>()) + roundHalfAway(barTicks(header) * position);
        json* target = nullptr;
        for (json& beat : outputTrack["measures"][std::size_t(bar)]["voices"][0]["beats"]) {
            if (beat["start"].get<std::int64_t>() == tick) {
                target = &beat;
                break;
            }
        }
        requireText(target != nullptr,
                    QStringLiteral("A GPIF instrument change falls between beats and cannot yet be imported faithfully"));
        json& change = (*target)["effect"]["mixTableChange"];
        if (change.is_null())
            change = newMixTableChange();
        json item = templateFor("MixTableItem");
        item["value"] = program;
        change["instrument"] = std::move(item);
    }
}

json::iterator findBeatForOnBeatGrace(json::iterator first, json::iterator last, int tick)
{
    for (auto it = first; it != last; ++it) {
        for (const json& note : (*it)["notes"]) {
            const json& grace = note["effect"]["grace"];
            if (!grace.is_object() || !grace.value("isOnBeat", false))
                continue;
            const std::int64_t start = (*it)["start"].get<int>();
            const int graceTicks = 3840 / grace["duration"].get<int>();
            const int halfBeat = gpifDurationTicks((*it)["duration"]) / 2;
            if (tick == start + std::min(graceTicks, halfBeat))
                return it;
        }
    }
    return last;
}

void importTempoAutomations(const GpifNode& root, json& song)
{
    static constexpr double unitFactors[] = {0.5, 1.0, 1.5, 2.0, 3.0};
    json& headers = song["measureHeaders"];
    for (const GpifNode& automation :
         root.child(QStringLiteral("MasterTrack")).child(QStringLiteral("Automations")).children) {
        if (childText(automation, "Type") != QLatin1String("Tempo"))
            continue;
        const int bar = toIntOr(childText(automation, "Bar"), 0);
        requireText(bar >= 0 && std::size_t(bar) < headers.size(),
                    QStringLiteral("GPIF tempo change refers to an invalid bar"));
        const double position = gpifDouble(childText(automation, "Position"));
        const QStringList fields = splitWhitespace(childText(automation, "Value"));
        const int unit = fields.size() > 1 ? toIntOr(fields[1], 2) : 2;
        double bpm = 120;
        if (!fields.isEmpty()) {
            bool ok = false;
            const double read = fields[0].toDouble(&ok);
            if (ok && std::isfinite(read))
                bpm = read;
        }
        const double exact = bpm * unitFactors[std::clamp(unit, 1, 5) - 1];
        // Checked before rounding so that huge values cannot wrap into range.
        requireText(exact > -1e9 && exact < 1e9, QStringLiteral("GPIF tempo exceeds supported range"));
        const int tempo = roundHalfAway(exact);
        requireText(tempo >= 1 && tempo <= 1000, QStringLiteral("GPIF tempo exceeds supported range"));
        const std::string tempoName = toUtf8String(childText(automation, "Text"));
        const bool hidden = childText(automation, "Visible") == QLatin1String("false");

        if (bar == 0 && position == 0) {
            song["tempo"] = tempo;
            song["tempoName"] = tempoName;
            song["hideTempo"] = hidden;
            continue;
        }

        const json& header = headers[std::size_t(bar)];
        const double exactTick = header["start"].get<int>() + double(barTicks(header)) * position;
        requireText(exactTick > -2147483648.0 && exactTick < 2147483647.0,
                    QStringLiteral("A GPIF tempo event has no beat to attach to"));
        // The whole tick is rounded, not the distance into the bar: half a
        // tick before the bar's start still lands on it.
        const int tick = roundHalfAway(exactTick);

        json& beats = song["tracks"][0]["measures"][std::size_t(bar)]["voices"][0]["beats"];
        auto target = std::find_if(beats.begin(), beats.end(),
                                   [&](const json& beat) { return beat["start"].get<int>() == tick; });
        bool between = false;
        if (target == beats.end())
            target = findBeatForOnBeatGrace(beats.begin(), beats.end(), tick);
        if (target == beats.end()) {
            for (auto it = beats.begin(); it != beats.end(); ++it)
                if ((*it)["start"].get<int>() <= tick)
                    target = it;
            between = target != beats.end();
        }
        requireText(target != beats.end(), QStringLiteral("A GPIF tempo event has no beat to attach to"));

        json& slot = (*target)["effect"]["mixTableChange"];
        json change = slot.is_object() ? slot : newMixTableChange();
        const int beatStart = (*target)["start"].get<int>();
        if (between && tick != beatStart)
            change["_gpifOffset"] = tick - beatStart;
        json item = templateFor("MixTableItem");
        item["value"] = tempo;
        change["tempo"] = std::move(item);
        change["tempoName"] = tempoName;
        change["hideTempo"] = hidden;
        slot = std::move(change);
    }
}

} // namespace zoza::gp
