// Sound changes of a GPIF track and tempo changes of the master track.

#include "internal/gpif_stages.h"
#include "default_objects.h"
#include "load_stops.h"
#include "tick_grid.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace zoza::gp {

namespace {

int barTicks(const json& header)
{
    const json& time = header["timeSignature"];
    return time["numerator"].get<int>() * ticksPerWhole / time["denominator"]["value"].get<int>();
}

// Where the note's on-beat grace note ends: the beat's start plus the grace's
// length, cut to half the beat; nothing when the note has no on-beat grace.
std::optional<std::int64_t> onBeatGraceEnd(const json& beat, const json& note)
{
    const json& grace = note["effect"]["grace"];
    if (!grace.is_object() || !grace.value("isOnBeat", false))
        return std::nullopt;
    const std::int64_t start = beat["start"].get<int>();
    const int graceTicks = ticksPerWhole / grace["duration"].get<int>();
    const int halfBeat = gpifDurationTicks(beat["duration"]) / 2;
    return start + std::min(graceTicks, halfBeat);
}

// The beats of one voice of one bar, found by tick. A file may hold very many
// automations and a bar very many beats, so no look-up walks the voice.
class BeatIndex
{
public:
    explicit BeatIndex(json& beats) : beats_(beats)
    {
        for (std::size_t i = 0; i < beats.size(); ++i) {
            const json& beat = beats[i];
            const std::int64_t start = beat["start"].get<std::int64_t>();
            firstStarting_.emplace(start, i);
            byStart_.emplace_back(start, i);
            for (const json& note : beat["notes"])
                if (const auto end = onBeatGraceEnd(beat, note))
                    firstGraceEnding_.emplace(*end, i);
        }
        std::stable_sort(byStart_.begin(), byStart_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Each entry now holds the latest array position among the beats
        // starting at or before its start.
        for (std::size_t k = 1; k < byStart_.size(); ++k)
            byStart_[k].second = std::max(byStart_[k].second, byStart_[k - 1].second);
    }

    json::iterator end() const { return beats_.end(); }

    // The first beat whose start is the tick.
    json::iterator startingAt(std::int64_t tick) const { return at(firstStarting_, tick); }

    // The first beat with an on-beat grace note that ends at the tick.
    json::iterator graceEndingAt(std::int64_t tick) const { return at(firstGraceEnding_, tick); }

    // The last beat, in array order, whose start is at most the tick.
    json::iterator lastStartingBy(std::int64_t tick) const
    {
        const auto after = std::upper_bound(byStart_.begin(), byStart_.end(), tick,
                                            [](std::int64_t t, const auto& entry) { return t < entry.first; });
        if (after == byStart_.begin())
            return beats_.end();
        return beats_.begin() + std::ptrdiff_t(std::prev(after)->second);
    }

private:
    json::iterator at(const std::map<std::int64_t, std::size_t>& positions, std::int64_t tick) const
    {
        const auto it = positions.find(tick);
        return it == positions.end() ? beats_.end() : beats_.begin() + std::ptrdiff_t(it->second);
    }

    json& beats_;
    std::map<std::int64_t, std::size_t> firstStarting_;
    std::map<std::int64_t, std::size_t> firstGraceEnding_;
    std::vector<std::pair<std::int64_t, std::size_t>> byStart_;
};

// Indexes built on first use, one per bar; the beats arrays they refer to
// keep their size while the automations are placed.
class BarBeatIndexes
{
public:
    explicit BarBeatIndexes(json& track) : track_(track) {}

    const BeatIndex& voice0(std::size_t bar)
    {
        auto it = indexes_.find(bar);
        if (it == indexes_.end())
            it = indexes_.try_emplace(bar, track_["measures"][bar]["voices"][0]["beats"]).first;
        return it->second;
    }

private:
    json& track_;
    std::map<std::size_t, BeatIndex> indexes_;
};

} // namespace

json newMixTableChange()
{
    json change = templateFor("MixTableChange");
    change["wah"] = templateFor("WahEffect");
    return change;
}

std::vector<GpifSoundChange> readInstrumentAutomations(const GpifNode& gpifTrack, const json& measureHeaders)
{
    // Sounds by their key; when several share a key, the last one counts.
    std::map<QString, const GpifNode*> sounds;
    for (const GpifNode& candidate : gpifTrack.child(QStringLiteral("Sounds")).children) {
        loads::safePoint();
        const QString key = childText(candidate, "Path") + QLatin1Char(';') + childText(candidate, "Name")
                            + QLatin1Char(';') + childText(candidate, "Role");
        sounds[key] = &candidate;
    }
    std::vector<GpifSoundChange> changes;
    // Where the change of each place stands in the list: a later change of
    // the same place takes the earlier one's turn.
    std::map<std::tuple<int, bool, std::int64_t>, std::size_t> places;
    for (const GpifNode& automation : gpifTrack.child(QStringLiteral("Automations")).children) {
        loads::safePoint();
        if (childText(automation, "Type") != QLatin1String("Sound"))
            continue;
        const auto found = sounds.find(childText(automation, "Value"));
        if (found == sounds.end())
            continue;
        const GpifNode& midi = found->second->child(QStringLiteral("MIDI"));

        GpifSoundChange change;
        change.bar = toIntOr(childText(automation, "Bar"), 0);
        change.program = std::clamp(toIntOr(childText(midi, "Program"), 0), 0, 127);
        if (change.bar < 0 || std::size_t(change.bar) >= measureHeaders.size()) {
            // Refused when its turn comes; none after it is reached.
            change.bar = -1;
            changes.push_back(change);
            break;
        }
        const double position = gpifDouble(childText(automation, "Position"));
        change.atStart = change.bar == 0 && position == 0;
        if (change.atStart) {
            change.bank = std::clamp(toIntOr(childText(midi, "MSB"), 0), 0, 127);
        } else {
            const json& header = measureHeaders[std::size_t(change.bar)];
            change.tick =
                std::int64_t(header["start"].get<int>()) + roundHalfAway(barTicks(header) * position);
        }
        const auto [place, first] =
            places.try_emplace({change.bar, change.atStart, change.tick}, changes.size());
        if (first)
            changes.push_back(change);
        else
            changes[place->second] = change;
    }
    return changes;
}

void importInstrumentAutomations(const std::vector<GpifSoundChange>& changes, json& outputTrack)
{
    BarBeatIndexes indexes(outputTrack);
    for (const GpifSoundChange& change : changes) {
        require(change.bar >= 0, "Invalid GPIF instrument event");
        if (change.atStart) {
            outputTrack["channel"]["instrument"] = change.program;
            outputTrack["channel"]["bank"] = change.bank;
            continue;
        }
        const BeatIndex& beats = indexes.voice0(std::size_t(change.bar));
        const json::iterator target = beats.startingAt(change.tick);
        require(target != beats.end(), ReadFailureKind::Unsupported,
                "A GPIF instrument change falls between beats and cannot yet be imported faithfully");
        json& mix = (*target)["effect"]["mixTableChange"];
        if (mix.is_null())
            mix = newMixTableChange();
        json item = templateFor("MixTableItem");
        item["value"] = change.program;
        mix["instrument"] = std::move(item);
    }
}

json::iterator findBeatForOnBeatGrace(json::iterator first, json::iterator last, int tick)
{
    for (auto it = first; it != last; ++it)
        for (const json& note : (*it)["notes"])
            if (onBeatGraceEnd(*it, note) == std::optional<std::int64_t>(tick))
                return it;
    return last;
}

void importTempoAutomations(const GpifNode& root, json& song)
{
    static constexpr double unitFactors[] = {0.5, 1.0, 1.5, 2.0, 3.0};
    json& headers = song["measureHeaders"];
    std::optional<BarBeatIndexes> indexes; // the first voice of the first track
    for (const GpifNode& automation :
         root.child(QStringLiteral("MasterTrack")).child(QStringLiteral("Automations")).children) {
        if (childText(automation, "Type") != QLatin1String("Tempo"))
            continue;
        const int bar = toIntOr(childText(automation, "Bar"), 0);
        require(bar >= 0 && std::size_t(bar) < headers.size(),
                    "GPIF tempo change refers to an invalid bar");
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
        require(exact > -1e9 && exact < 1e9, ReadFailureKind::Unsupported,
                "GPIF tempo exceeds supported range");
        const int tempo = roundHalfAway(exact);
        require(tempo >= 1 && tempo <= 1000, ReadFailureKind::Unsupported,
                "GPIF tempo exceeds supported range");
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
        require(exactTick > -2147483648.0 && exactTick < 2147483647.0,
                    "A GPIF tempo event has no beat to attach to");
        // The whole tick is rounded, not the distance into the bar: half a
        // tick before the bar's start still lands on it.
        const int tick = roundHalfAway(exactTick);

        if (!indexes)
            indexes.emplace(song["tracks"][0]);
        const BeatIndex& beats = indexes->voice0(std::size_t(bar));
        auto target = beats.startingAt(tick);
        bool between = false;
        if (target == beats.end())
            target = beats.graceEndingAt(tick);
        if (target == beats.end()) {
            target = beats.lastStartingBy(tick);
            between = target != beats.end();
        }
        require(target != beats.end(), ReadFailureKind::Unsupported,
                "A GPIF tempo event has no beat to attach to");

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
