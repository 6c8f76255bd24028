/*
 * Makes input for playback tests along two routes and reads the results back. On the first route a
 * score document is edited as JSON, gets its timeline recomputed and goes through the score
 * compiler. On the second, compiled records are filled in by hand and the score compiler is not
 * involved. The readers at the end turn the packed messages of a sequence into note spans, tempo
 * lists and controller lists that a test can compare whole.
 */
#pragma once

// Small score documents for the playback compiler tests: a new score with
// bars, tracks, beats and notes added through the default objects, compiled
// with the score model's own compiler.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "zoza_json.h"

#include "sequence.h"
#include "bar_edit.h"
#include "compile_score.h"
#include "new_score.h"
#include "default_objects.h"
#include "timeline.h"

namespace fixtures {

using json = zoza::Json;

inline json object(const char* type) { return zoza::typeTemplates().at(type); }
inline json enumeration(const char* name, int value) { return json{{"$enum", name}, {"value", value}}; }

struct NoteSpec {
    int string = 1;
    int fret = 0;
    int type = 1; // 1 normal, 2 tie, 3 dead
};

// The accessors return references into doc, so a test can go on editing what it has just added.
// Use such a reference before adding another track, or another beat to the same voice, because a
// growing array may move its elements.
class ScoreBuilder {
public:
    explicit ScoreBuilder(int bars = 1)
    {
        // Starts at 1 because the new document already holds one bar; ScoreBuilder(2) therefore
        // inserts a single bar, at index 1.
        for (int i = 1; i < bars; ++i)
            zoza::insertBars(doc, i, 0, false);
    }

    json& song() { return doc["song"]; }
    json& header(int bar) { return song()["measureHeaders"][std::size_t(bar)]; }
    json& track(int t) { return song()["tracks"][std::size_t(t)]; }
    json& measure(int t, int bar) { return track(t)["measures"][std::size_t(bar)]; }

    // A copy of track 0 with no beats, on the given MIDI channel.
    int addTrack(int channel, int effectChannel)
    {
        json t = track(0);
        t["name"] = "Track " + std::to_string(song()["tracks"].size() + 1);
        t["channel"]["channel"] = channel;
        t["channel"]["effectChannel"] = effectChannel;
        // Emptying the voices but keeping the measures leaves the new track with as many bars as
        // track 0.
        for (json& m : t["measures"])
            for (json& v : m["voices"])
                v["beats"] = json::array();
        song()["tracks"].push_back(std::move(t));
        return int(song()["tracks"].size()) - 1;
    }

    // Appends a normal beat (or a rest when notes is empty and rest is true).
    json& beat(int t, int bar, int voice, int value, std::initializer_list<NoteSpec> notes = {},
               bool rest = false)
    {
        json b = object("Beat");
        b["duration"]["value"] = value;
        // A beat with no notes and no rest flag still gets status 1, which lets a test hang a mix
        // change on a beat that sounds nothing.
        b["status"] = enumeration("BeatStatus", rest ? 2 : 1);
        for (const NoteSpec& n : notes) {
            json note = object("Note");
            note["string"] = n.string;
            note["value"] = n.fret;
            note["type"] = enumeration("NoteType", n.type);
            b["notes"].push_back(std::move(note));
        }
        json& beats = measure(t, bar)["voices"][std::size_t(voice)]["beats"];
        beats.push_back(std::move(b));
        // Refers to the element inside the document, not to the moved-from local, so effects the
        // caller sets on it reach the compiled score.
        return beats.back();
    }
    json& rest(int t, int bar, int voice, int value) { return beat(t, bar, voice, value, {}, true); }

    zoza::Score compile() const
    {
        // The timeline step edits its argument and the compiler takes it over, so both work on a
        // copy and the builder can be changed and compiled again. The timeline comes first because
        // beat() gives its beats no start.
        json copy = doc;
        zoza::recomputeTimeline(copy);
        return zoza::compileScore(std::move(copy));
    }

    json doc = zoza::newScoreDocument();
};

inline json bend(std::initializer_list<std::pair<int, int>> points)
{
    json b = object("BendEffect");
    for (const auto& [position, value] : points) {
        json p = object("BendPoint");
        p["position"] = position;
        p["value"] = value;
        b["points"].push_back(std::move(p));
    }
    return b;
}

inline json grace(int fret, int duration, int transition, bool onBeat = false, bool dead = false)
{
    json g = object("GraceEffect");
    g["fret"] = fret;
    g["duration"] = duration;
    g["transition"] = enumeration("GraceEffectTransition", transition);
    g["isOnBeat"] = onBeat;
    g["isDead"] = dead;
    return g;
}

inline json slides(std::initializer_list<int> kinds)
{
    json list = json::array();
    for (int k : kinds)
        list.push_back(enumeration("SlideType", k));
    return list;
}

// A duration of 0 applies the value at once; a tempo item with duration 2 is spread over two
// quarters, 1920 ticks.
inline json mixItem(double value, int duration, bool allTracks = false)
{
    json item = object("MixTableItem");
    item["value"] = value;
    item["duration"] = duration;
    item["allTracks"] = allTracks;
    return item;
}

// The mix table change of a beat, made when it has none.
inline json& mixChange(json& beat)
{
    // Handed out by reference, so several items can be set on one change, and a second call keeps
    // those already there.
    json& change = beat["effect"]["mixTableChange"];
    if (change.is_null())
        change = object("MixTableChange");
    return change;
}

// Compiled records built directly, for cases that need exact control.
inline zoza::Note recordNote(int string, int fret, zoza::NoteType type = zoza::NoteType::Normal)
{
    zoza::Note n;
    n.string = string;
    n.fret = fret;
    n.type = type;
    n.velocity = 95;
    return n;
}

inline zoza::Beat recordBeat(int start, int ticks, std::vector<zoza::Note> notes = {},
                             zoza::BeatStatus status = zoza::BeatStatus::Normal,
                             int voice = 0)
{
    zoza::Beat b;
    b.voice = voice;
    b.start = start;
    b.durationTicks = ticks;
    // Works for plain note values: 960 ticks give 4 and 1920 give 2. The division drops
    // remainders, so 1440 ticks also give 2, and a length of 0 falls back to 4 instead of dividing
    // by zero.
    b.durationValue = ticks > 0 ? 3840 / ticks : 4;
    b.tupletEnters = 1;
    b.tupletTimes = 1;
    b.status = status;
    b.notes = std::move(notes);
    return b;
}

inline zoza::Bar recordBar(int start, std::vector<zoza::Beat> beats = {}, int length = 3840)
{
    zoza::Bar b;
    // Counts quarters, 3840 / 960 = 4, so other signatures must be set by the caller afterwards.
    b.numerator = length / 960;
    b.denominator = 4;
    b.start = start;
    b.length = length;
    // Means no repeat ends here; a test sets 1 to have the bar played twice.
    b.repeatClose = -1;
    b.beats = std::move(beats);
    return b;
}

inline zoza::Track recordGuitar(std::vector<zoza::Bar> bars, int channel = 0, int effectChannel = 1)
{
    zoza::Track t;
    t.name = "Guitar";
    t.stringCount = 6;
    // Highest string first: string 1 open is pitch 64 and string 6 open is 40.
    t.tuning = {64, 59, 55, 50, 45, 40};
    t.instrument = 25;
    t.channel = channel;
    t.effectChannel = effectChannel;
    t.bars = std::move(bars);
    return t;
}

// A score of the given tracks; the document holds one plain entry per track,
// optionally with extra members.
inline zoza::Score recordScore(std::vector<zoza::Track> tracks, std::vector<json> entries = {})
{
    zoza::Score s;
    // Read before the tracks are moved away below, and guarded because front() needs a track to
    // exist. The first track's bar count stands for the whole score.
    s.barCount = tracks.empty() ? 0 : int(tracks.front().bars.size());
    json list = json::array();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Tracks beyond the given entries get an empty object, and surplus entries are ignored.
        json entry = i < entries.size() ? entries[i] : json::object();
        if (!entry.contains("channel"))
            entry["channel"] = json::object();
        list.push_back(entry);
    }
    s.tracks = std::move(tracks);
    s.document = json{{"song", {{"tracks", list}}}};
    return s;
}

// Event helpers.
inline int status(const zoza::midi::Event& e) { return zoza::midi::messageStatus(e.message); }
inline int data1(const zoza::midi::Event& e) { return zoza::midi::messageData1(e.message); }
inline int data2(const zoza::midi::Event& e) { return zoza::midi::messageData2(e.message); }

// A sounding note found by noteSpans(). An off of -1 means that no closing event followed it.
struct NoteSpan {
    long long on = 0;
    long long off = 0;
    int channel = 0;
    int pitch = 0;
    int velocity = 0;
    bool operator==(const NoteSpan&) const = default;
};

// The tempo points of a sequence as (tick, beats per minute).
inline std::vector<std::pair<long long, int>> tempi(const zoza::midi::Sequence& s)
{
    std::vector<std::pair<long long, int>> result;
    for (const auto& p : s.tempoPoints)
        result.emplace_back(p.tick, p.bpm);
    return result;
}

// Note-on/note-off pairs in order of their note-ons.
inline std::vector<NoteSpan> noteSpans(const zoza::midi::Sequence& s)
{
    std::vector<NoteSpan> spans;
    for (std::size_t i = 0; i < s.events.size(); ++i) {
        const auto& e = s.events[i];
        // A note-on with velocity 0 is a note-off in MIDI, so it starts no span.
        if ((status(e) & 0xF0) != 0x90 || data2(e) == 0)
            continue;
        NoteSpan span{e.tick, -1, status(e) & 0x0F, data1(e), data2(e)};
        for (std::size_t j = i + 1; j < s.events.size(); ++j) {
            const auto& f = s.events[j];
            // Takes the first closing event later in the list with the same channel and pitch.
            // Overlapping notes of one pitch thus share an end: note-ons at 0 and 960 with the
            // first note-off at 1920 both end at 1920.
            if ((status(f) & 0x0F) == span.channel && data1(f) == span.pitch
                && ((status(f) & 0xF0) == 0x80 || ((status(f) & 0xF0) == 0x90 && data2(f) == 0))) {
                span.off = f.tick;
                break;
            }
        }
        spans.push_back(span);
    }
    return spans;
}

// The kind is a status with its channel bits zero, such as 0xC0; events of all channels match.
inline std::vector<zoza::midi::Event> eventsWithStatus(const zoza::midi::Sequence& s, int kind)
{
    std::vector<zoza::midi::Event> result;
    for (const auto& e : s.events)
        if ((status(e) & 0xF0) == kind)
            result.push_back(e);
    return result;
}

inline std::vector<zoza::midi::Event> controllers(const zoza::midi::Sequence& s, int channel, int number)
{
    std::vector<zoza::midi::Event> result;
    for (const auto& e : s.events)
        if (status(e) == (0xB0 | channel) && data1(e) == number)
            result.push_back(e);
    return result;
}

inline std::vector<std::pair<long long, int>> pitchBends(const zoza::midi::Sequence& s, int channel)
{
    std::vector<std::pair<long long, int>> result;
    // The bend is a 14-bit value sent low seven bits first, so data bytes 0 and 64 give 64 << 7 =
    // 8192, the centre.
    for (const auto& e : s.events)
        if (status(e) == (0xE0 | channel))
            result.emplace_back(e.tick, data1(e) | (data2(e) << 7));
    return result;
}

} // namespace fixtures
