// Finishing of output tracks: the drum-hit limit, string fitting, the merge
// of a GPIF track's staves and voice groups, and the level adjustment of files
// of the eighth generation.

#include "internal/gpif_stages.h"
#include "field_readers.h"
#include "load_stops.h"
#include "open_gp_archive.h"
#include "retuning.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>

namespace zoza::gp {

namespace {

const QString kLoweredNotice =
    QStringLiteral("The lowest string was lowered to preserve notes below the source tuning.");
const QString kNegativeFretNotice =
    QStringLiteral("Notes with negative source frets were moved to playable strings without changing their pitches.");
const QString kDrumHitNotice =
    QStringLiteral("Simultaneous drum hits beyond six were reduced by removing the highest-numbered sounds.");
const QString kSharedChannelNotice =
    QStringLiteral("A track shares its MIDI channel with a track of another sound and no free channel was left for "
                   "it: both play with one channel's sound, and saving as GP5 needs them on channels of their own.");

template <typename Visit>
void forEachBeat(json& track, Visit visit)
{
    for (json& measure : track["measures"]) {
        loads::safePoint();
        for (json& voice : measure["voices"])
            for (json& beat : voice["beats"])
                visit(beat);
    }
}

// What the re-fingering reads of a track that notes are read on: its strings
// and capo, without the bars, which a copy of the whole track would double.
json tuningOf(const json& track)
{
    return json{{"strings", track.at("strings")}, {"offset", valueOffset(track, 0)}};
}

int stringValue(const json& track, std::size_t index)
{
    return track.at("strings").at(index).at("value").get<int>();
}

// Where a track sounds: its port (1..4) and the channel values of its main
// and effect channel. Within a port the MIDI channel is the value modulo 16;
// the value itself numbers the channel's record in a GP5 file.
struct ChannelUse
{
    int port;
    int values[2];
};

ChannelUse channelUseOf(const json& track)
{
    const json& channel = track.at("channel");
    return {std::clamp(valuePort(track, 1), 1, 4),
            {channel.at("channel").get<int>(), channel.at("effectChannel").get<int>()}};
}

// Whether two tracks meet on a channel: in playback (one port and MIDI
// channel) or in a GP5 file (one channel record).
bool meetOnAChannel(const ChannelUse& a, const ChannelUse& b)
{
    for (const int x : a.values) {
        for (const int y : b.values) {
            if (x == y || (a.port == b.port && x % 16 == y % 16))
                return true;
        }
    }
    return false;
}

// Gives the track at index a main and effect channel that no other track
// uses, on its own port when one is free there, else on the first port
// with one: MIDI channels 0..15 without the drum channel 9 (a drum track
// only 9), numbered across the ports as a new track's channels are. False,
// with the track unchanged, when no channel is free.
bool moveToFreeChannels(json& tracks, std::size_t index)
{
    json& track = tracks[index];
    const bool drums = track.value("isPercussionTrack", false);
    const int ownPort = channelUseOf(track).port;
    auto isFree = [&](int port, int midiChannel) {
        const ChannelUse candidate{port, {(port - 1) * 16 + midiChannel, (port - 1) * 16 + midiChannel}};
        for (std::size_t other = 0; other < tracks.size(); ++other) {
            if (other != index && meetOnAChannel(candidate, channelUseOf(tracks[other])))
                return false;
        }
        return true;
    };
    auto firstFree = [&](int port, int from) {
        for (int m = from; m < 16; ++m) {
            if ((m == 9) == drums && isFree(port, m))
                return m;
        }
        return -1;
    };
    for (const int port : {ownPort, 1, 2, 3, 4}) {
        const int main = firstFree(port, 0);
        if (main < 0)
            continue;
        const int effect = drums ? main : firstFree(port, main + 1);
        track["port"] = port;
        track["channel"]["channel"] = (port - 1) * 16 + main;
        track["channel"]["effectChannel"] = (port - 1) * 16 + (effect < 0 ? main : effect);
        return true;
    }
    return false;
}

} // namespace

void separateSharedChannels(GpifDocument& document, json& song)
{
    json& tracks = song["tracks"];
    for (std::size_t later = 1; later < tracks.size(); ++later) {
        const ChannelUse use = channelUseOf(tracks[later]);
        bool clash = false;
        for (std::size_t earlier = 0; earlier < later && !clash; ++earlier)
            clash = meetOnAChannel(use, channelUseOf(tracks[earlier]))
                    && tracks[earlier]["channel"] != tracks[later]["channel"];
        if (clash && !moveToFreeChannels(tracks, later))
            document.notices.insert(kSharedChannelNotice);
    }
}

void limitSimultaneousDrumHits(GpifDocument& document, json& track)
{
    for (json& measure : track["measures"]) {
        loads::safePoint();
        std::map<int, std::vector<json*>> groups;
        for (json& voice : measure["voices"])
            for (json& beat : voice["beats"])
                for (json& note : beat["notes"])
                    groups[beat["start"].get<int>()].push_back(&note);

        for (auto& [tick, notes] : groups) {
            std::stable_sort(notes.begin(), notes.end(), [](const json* a, const json* b) {
                return (*a)["value"].get<int>() < (*b)["value"].get<int>();
            });
            std::set<int> used;
            for (std::size_t position = 0; position < notes.size(); ++position) {
                json& note = *notes[position];
                if (position >= 6) {
                    note["_drop"] = true;
                    document.notices.insert(kDrumHitNotice);
                    continue;
                }
                const std::int64_t wanted = note["string"].get<int>();
                int chosen = 0;
                for (int k = 1; k <= 6; ++k) {
                    if (used.count(k))
                        continue;
                    if (chosen == 0 || std::llabs(k - wanted) < std::llabs(chosen - wanted))
                        chosen = k;
                }
                used.insert(chosen);
                note["string"] = chosen;
            }
        }

        for (json& voice : measure["voices"]) {
            for (json& beat : voice["beats"]) {
                json& notes = beat["notes"];
                if (notes.is_array()) {
                    json kept = json::array();
                    for (json& note : notes)
                        if (!note.value("_drop", false))
                            kept.push_back(std::move(note));
                    notes = std::move(kept);
                    sortNotesByString(notes);
                }
                if (notes.empty())
                    beat["status"]["value"] = 2;
            }
        }
    }
}

void fitTrackStrings(GpifDocument& document, json& track)
{
    bool refit = false;
    forEachBeat(track, [&](json& beat) {
        std::set<int> strings;
        for (const json& note : beat["notes"])
            if (!strings.insert(note["string"].get<int>()).second)
                refit = true;
    });
    const std::size_t stringCount = track["strings"].size();
    const int last = stringValue(track, stringCount - 1);
    std::int64_t minPitch = last;
    forEachBeat(track, [&](json& beat) {
        for (const json& note : beat["notes"]) {
            const std::int64_t fret = note["value"].get<int>();
            if (fret < 0)
                refit = true;
            const std::int64_t pitch = stringValue(track, std::size_t(note["string"].get<int>() - 1)) + fret;
            minPitch = std::min(minPitch, pitch);
        }
    });
    if (!refit && minPitch == last)
        return;

    const json old = tuningOf(track);
    require(minPitch >= 0, ReadFailureKind::Unsupported, "GPIF note is below the MIDI pitch range");
    track["strings"][stringCount - 1]["value"] = int(minPitch);
    require(zoza::editing::preserveTuningPitches(old, track, false, false), ReadFailureKind::Unsupported,
            "GPIF notes cannot fit on the imported strings");
    document.notices.insert(minPitch < last ? kLoweredNotice : kNegativeFretNotice);
}

namespace {

std::atomic<void (*)(bool)> staffMergeHook{nullptr};

// A voice as it was, without its beats.
json withoutBeats(const json& voice)
{
    json shell = json::object();
    for (auto member = voice.begin(); member != voice.end(); ++member)
        shell[member.key()] = member.key() == "beats" ? json::array() : member.value();
    return shell;
}

} // namespace

void setStaffMergeHook(void (*hook)(bool beginning))
{
    staffMergeHook = hook;
}

void mergeStaffTracks(json& tracks, std::size_t first, const GpifNode& gpifTrack)
{
    const std::size_t count = tracks.size();
    if (count <= first + 1)
        return;
    void (*const hook)(bool) = staffMergeHook.load();
    if (hook)
        hook(true);

    // The first output track becomes the merged one: the voices with notes of
    // every output track are moved into its voice slots, and each other
    // track is freed once its voices are taken. The pool is the tuning the
    // notes are read on: the strings of all the tracks, one after another.
    json& merged = tracks[first];
    json pool = tuningOf(merged);
    const int poolOffset = valueOffset(pool, 0);
    const int mergedOffset = valueOffset(merged, 0);
    json& measures = merged["measures"];
    // The first track's own voices are taken out, their slots left without
    // beats: a slot that receives no voice stays empty, where the first
    // track's voice would play and show its notes twice.
    std::vector<json> firstVoices;
    firstVoices.reserve(2 * measures.size());
    for (json& measure : measures) {
        loads::safePoint();
        for (std::size_t v = 0; v < 2; ++v) {
            json& slot = measure["voices"][v];
            firstVoices.push_back(std::move(slot));
            slot = withoutBeats(firstVoices.back());
        }
    }

    int used = 0;
    for (std::size_t k = first; k < count; ++k) {
        json& source = tracks[k];
        auto voiceOf = [&](std::size_t m, std::size_t v) -> json& {
            return k == first ? firstVoices[2 * m + v] : source["measures"][m]["voices"][v];
        };
        int base = 0;
        if (k != first) {
            base = int(pool["strings"].size());
            const int offset = valueOffset(source, 0);
            for (const json& string : source["strings"]) {
                json copy = string;
                copy["number"] = int(pool["strings"].size()) + 1;
                copy["value"] = string["value"].get<int>() + offset - poolOffset;
                pool["strings"].push_back(std::move(copy));
            }
        }
        for (std::size_t v = 0; v < 2; ++v) {
            bool hasNotes = false;
            for (std::size_t m = 0; m < measures.size() && !hasNotes; ++m) {
                loads::safePoint();
                for (const json& beat : voiceOf(m, v)["beats"])
                    hasNotes = hasNotes || !beat["notes"].empty();
            }
            if (!hasNotes)
                continue;
            require(used <= 1, ReadFailureKind::Unsupported, gpifTooManyVoices);
            for (std::size_t m = 0; m < measures.size(); ++m) {
                loads::safePoint();
                json voice = std::move(voiceOf(m, v));
                for (json& beat : voice["beats"])
                    for (json& note : beat["notes"])
                        note["string"] = note["string"].get<int>() + base;
                measures[m]["voices"][std::size_t(used)] = std::move(voice);
            }
            ++used;
        }
        if (k == first)
            continue;
        // The merged strings go down as far as the aligned bottom strings of
        // each track.
        json& mergedStrings = merged["strings"];
        const json& sourceStrings = source["strings"];
        const std::size_t n = std::min(mergedStrings.size(), sourceStrings.size());
        const int offset = valueOffset(source, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            json& target = mergedStrings[mergedStrings.size() - i];
            const int lowered = sourceStrings[sourceStrings.size() - i]["value"].get<int>() + offset - mergedOffset;
            target["value"] = std::min(target["value"].get<int>(), lowered);
        }
        source = json();
    }
    firstVoices = {};

    require(zoza::editing::preserveTuningPitches(pool, merged, false, false), ReadFailureKind::Unsupported,
            "The combined GPIF staves cannot fit on this track's strings");
    merged["name"] = toUtf8String(gpifTrack.child(QStringLiteral("Name")).trimmed());
    tracks.erase(tracks.begin() + std::ptrdiff_t(first + 1), tracks.end());
    if (hook)
        hook(false);
}

void adjustGp8Levels(const GpifDocument& document, json& song)
{
    const bool quiet = document.velocityCount != 0
                       && document.velocitySum <= std::int64_t(79 * document.velocityCount);
    int loudest = 0;
    for (const json& track : song["tracks"])
        loudest = std::max(loudest, track["channel"]["volume"].get<int>());
    const int raise = std::max(0, 104 - loudest);
    for (json& track : song["tracks"]) {
        json& volume = track["channel"]["volume"];
        volume = volume.get<int>() + raise;
        if (!quiet)
            continue;
        forEachBeat(track, [](json& beat) {
            for (json& note : beat["notes"]) {
                note["velocity"] = std::min(note["velocity"].get<int>() + 16, 127);
                json& grace = note["effect"]["grace"];
                if (grace.is_object())
                    grace["velocity"] = std::min(grace["velocity"].get<int>() + 16, 127);
            }
        });
    }
}

} // namespace zoza::gp
