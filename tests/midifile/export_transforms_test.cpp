#include "export_transforms.h"
#include "midi_to_score.h"
#include "sequence.h"
#include "compile_score.h"
#include "new_score.h"
#include "default_objects.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zoza::midiExport;
using zoza::midi::Event;
using zoza::midi::Sequence;
using zoza::midi::shortMessage;
using json = zoza::Json;

namespace {

Event ev(long long tick, int status, int a, int b, int source, int port = 0)
{
    return Event{tick, shortMessage(status, a, b, port), 0, source};
}

int key(const Event& e) { return zoza::midi::messageData1(e.message); }

zoza::Score plainScore(std::initializer_list<std::tuple<const char*, int, int, bool>> tracks) // name, channel, program, drum
{
    zoza::Score score;
    for (const auto& [name, channel, program, drum] : tracks) {
        zoza::Track t;
        t.name = name;
        t.channel = channel;
        t.instrument = program;
        t.isPercussionTrack = drum;
        score.tracks.push_back(t);
    }
    return score;
}

// A compiled score made through the MIDI conversion: one guitar track of
// `barEnd` ticks with the given time signatures and tempo changes.
zoza::Score compiledScore(int barEnd, std::vector<zoza::midiImport::TimeSignatureChange> signatures,
                          std::vector<zoza::midiImport::TempoChange> tempos, int rampAt = -1, int ramp = 0)
{
    zoza::midiImport::MidiFile file;
    zoza::midiImport::MidiTrack track;
    track.name = "Gtr";
    track.notes.push_back({0, barEnd, 64, 100, 0, 0});
    file.tracks.push_back(track);
    file.timeSignatures = std::move(signatures);
    file.tempos = std::move(tempos);
    zoza::midiImport::ImportTrackSettings settings;
    settings.import = true;
    settings.tuning = {64, 59, 55, 50, 45, 40};
    json doc = zoza::midiImport::midiToScore(file, {settings}, 960, 960, zoza::newScoreDocument());
    for (json& measure : doc["song"]["tracks"][0]["measures"])
        for (json& beat : measure["voices"][0]["beats"])
            if (beat["start"] == rampAt)
                beat["effect"]["mixTableChange"]["tempo"]["duration"] = ramp;
    json& headers = doc["song"]["measureHeaders"];
    json marker = zoza::typeTemplates().at("Marker");
    marker["title"] = "Verse";
    headers[1]["marker"] = marker;
    marker["title"] = "";
    headers[2]["marker"] = marker;
    return zoza::compileScore(std::move(doc));
}

std::map<long long, int> tempoMap(const Sequence& s)
{
    std::map<long long, int> out;
    for (const auto& p : s.tempoPoints)
        out[p.tick] = p.bpm;
    return out;
}

} // namespace

TEST(ExportTransforms, ZororoOctave)
{
    const std::vector<TrackExportFlags> flags{{true, false, false}, {false, false, false}};
    const struct {
        Event event;
        bool removed;
        int key;
    } cases[] = {
        {ev(0, 0x90, 100, 90, 0), false, 112},
        {ev(0, 0x83, 115, 0, 0), false, 127},
        {ev(0, 0x90, 116, 90, 0), true, 116},
        {ev(0, 0x80, 127, 0, 0), true, 127},
        {ev(0, 0xB0, 100, 1, 0), false, 100}, // a controller of the track
        {ev(0, 0x90, 100, 90, 1), false, 100}, // a track without the option
        {ev(0, 0x90, 100, 90, -1), false, 100},
        {ev(0, 0x90, 100, 90, 5), false, 100},
    };
    for (const auto& c : cases) {
        Event e = c.event;
        EXPECT_EQ(raiseZororoOctave(flags, e), c.removed);
        if (!c.removed) {
            EXPECT_EQ(key(e), c.key);
            EXPECT_EQ(e.message & ~0xFF00u, c.event.message & ~0xFF00u);
        }
    }
}

TEST(ExportTransforms, SplitCleanAndSelect)
{
    const zoza::Score score = plainScore({{"Gtr", 0, 24, false}, {"Kit", 3, 0, true}, {"Keys", 1, 0, false}});
    Sequence s;
    s.trackNames = {"Gtr", "Kit", "Keys"};
    s.events = {
        ev(0, 0xB0, 7, 100, -1),
        ev(0, 0xC0, 24, 0, 0),        // tick 0: never splits
        ev(0, 0xB0, 7, 90, 0),
        ev(960, 0x90, 60, 100, 0),    // starts before the change...
        ev(1000, 0xC1, 30, 0, 0),     // another channel: no split
        ev(3840, 0xC0, 27, 0, 0),     // -> "Gtr (Program 28)"
        ev(3840, 0x90, 62, 100, 0),
        ev(4000, 0x80, 60, 0, 0),     // ...and ends where it started
        ev(4000, 0xE0, 0, 64, 0),
        ev(4800, 0x90, 62, 0, 0),
        ev(7680, 0xC0, 24, 0, 0),     // -> "Gtr (Program 25)"
        ev(7680, 0xB0, 10, 64, 0),
        ev(100, 0xC3, 5, 0, 1),       // a drum track listens to channel 10 only
        ev(200, 0xC9, 5, 0, 1),
        ev(200, 0x99, 36, 100, 1),
        ev(300, 0xC1, 3, 0, 2),
    };
    const std::vector<TrackExportFlags> flags{{false, true, true}, {false, true, false}, {false, false, true}};
    std::vector<int> origins = splitByProgram(s, score, flags);
    // New tracks are numbered in the order the events are visited.
    EXPECT_EQ(s.trackNames, (std::vector<std::string>{"Gtr", "Kit", "Keys", "Gtr (Program 28)", "Gtr (Program 25)",
                                                      "Kit (Program 6)"}));
    EXPECT_EQ(origins, (std::vector<int>{0, 1, 2, 0, 0, 1}));
    const std::vector<int> sources{-1, 0, 0, 0, 0, 3, 3, 0, 3, 3, 4, 4, 1, 5, 5, 2};
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(s.events[i].source, sources[i]) << i;

    auto& events = s.events;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const Event& e) { return isCleanedControlEvent(origins, flags, e); }),
                 events.end());
    // Gtr and its split tracks lose controllers and program changes; the
    // set-up event, pitch bend and the other tracks' program changes stay.
    std::vector<int> statuses;
    for (const Event& e : events)
        statuses.push_back(zoza::midi::messageStatus(e.message));
    EXPECT_EQ(statuses, (std::vector<int>{0xB0, 0x90, 0x90, 0x80, 0xE0, 0x90, 0xC3, 0xC9, 0x99}));
    EXPECT_FALSE(isCleanedControlEvent(origins, flags, ev(0, 0xB0, 1, 1, 9)));

    // Unticking Gtr drops it with its split tracks; the others renumber.
    selectExportTracks(s, origins, {false, true, true});
    EXPECT_EQ(s.trackNames, (std::vector<std::string>{"Kit", "Keys", "Kit (Program 6)"}));
    std::vector<int> kept;
    for (const Event& e : s.events)
        kept.push_back(e.source);
    EXPECT_EQ(kept, (std::vector<int>{-1, 0, 2, 2}));
}

TEST(ExportTransforms, TempoRampsInSteps)
{
    // 120 at the start, a ramp to 60 over four quarters from bar 2.
    const zoza::Score score = compiledScore(4 * 3840, {}, {{0, 120}, {3840, 60}}, 960 + 3840, 4);
    Sequence s;
    s.scoreTickOffset = 960;
    s.tempoPoints = {{0, 33}};
    exportTempoMap(s, score, true);
    const auto map = tempoMap(s);
    ASSERT_EQ(map.size(), 61u);
    EXPECT_EQ(map.at(0), 120);
    EXPECT_EQ(map.at(3840 + 64), 119);
    EXPECT_EQ(map.at(3840 + 128), 118);
    EXPECT_EQ(map.at(3840 + 64 * 59), 61);
    EXPECT_EQ(map.at(7680), 60);

    // A later change cuts the ramp short.
    const zoza::Score cut = compiledScore(4 * 3840, {}, {{0, 120}, {3840, 60}, {5760, 100}}, 960 + 3840, 4);
    exportTempoMap(s, cut, true);
    const auto cutMap = tempoMap(s);
    EXPECT_EQ(cutMap.rbegin()->first, 5760);
    EXPECT_EQ(cutMap.at(5760), 100);
    EXPECT_EQ(std::prev(cutMap.end(), 2)->first, 3840 + 64 * 29);
    EXPECT_EQ(std::prev(cutMap.end(), 2)->second, 91);

    // Without tracks the compiled tempo stays; meta items always go.
    s.tempoPoints = {{0, 33}};
    s.metaEvents = {{0, 6, {'x'}}};
    exportTempoMap(s, zoza::Score{}, true);
    EXPECT_EQ(tempoMap(s), (std::map<long long, int>{{0, 33}}));
    EXPECT_TRUE(s.metaEvents.empty());
}

TEST(ExportTransforms, TimeSignaturesAndMarkersFollowThePlayedBars)
{
    // Three 4/4 bars then one 6/8 bar; "Verse" on bar 2, an empty marker on bar 3.
    const zoza::Score score =
        compiledScore(3 * 3840 + 2880, {{0, 4, 4}, {3 * 3840, 6, 8}}, {{0, 120}, {3840, 60}}, 960 + 3840, 4);
    Sequence s;
    s.scoreTickOffset = 960;
    exportTempoMap(s, score, true);
    using Meta = std::tuple<long long, int, std::vector<uint8_t>>;
    auto metas = [&] {
        std::vector<Meta> out;
        for (const auto& m : s.metaEvents)
            out.emplace_back(m.tick, m.type, m.data);
        return out;
    };
    EXPECT_EQ(metas(), (std::vector<Meta>{{0, 0x58, {4, 2, 24, 8}},
                                          {3840, 0x06, {'V', 'e', 'r', 's', 'e'}},
                                          {11520, 0x58, {6, 3, 24, 8}}}));
    exportTempoMap(s, score, false);
    EXPECT_EQ(metas().size(), 2u);

    // Bar 2 played twice: its tempo ramp and marker come at both passes, the
    // time signature only where it changes.
    s.segments = {{0, 960, 3840, 0},
                  {3840, 4800, 3840, 1},
                  {7680, 4800, 3840, 1},
                  {11520, 8640, 3840, 2},
                  {15360, 12480, 2880, 3},
                  {18240, 0, 0, 99}}; // no such bar: skipped
    exportTempoMap(s, score, true);
    EXPECT_EQ(metas(), (std::vector<Meta>{{0, 0x58, {4, 2, 24, 8}},
                                          {3840, 0x06, {'V', 'e', 'r', 's', 'e'}},
                                          {7680, 0x06, {'V', 'e', 'r', 's', 'e'}},
                                          {15360, 0x58, {6, 3, 24, 8}}}));
    const auto map = tempoMap(s);
    EXPECT_EQ(map.at(3840 + 64), 119);
    EXPECT_EQ(map.at(7680 - 64), 61);
    EXPECT_EQ(map.at(7680), 120);
    EXPECT_EQ(map.at(7680 + 64), 119);
    EXPECT_EQ(map.at(11520), 60);
    EXPECT_EQ(map.rbegin()->first, 11520); // equal tempos after it add no points
    for (size_t i = 1; i < s.tempoPoints.size(); ++i)
        EXPECT_NE(s.tempoPoints[i].bpm, s.tempoPoints[i - 1].bpm);
}

TEST(ExportTransforms, TheInexactMeterNoticeNamesRunsOfBarsAndCountsTheRest)
{
    EXPECT_EQ(inexactMeterNotice({}), "");
    // Bars 1-2 in 7/6, then eleven bars alternating 5/12 and 7/6 (one run each).
    std::vector<InexactMeter> meters = {{0, 7, 6, 7, 8}, {1, 7, 6, 7, 8}};
    for (int bar = 2; bar < 13; ++bar)
        meters.push_back(bar % 2 ? InexactMeter{bar, 7, 6, 7, 8} : InexactMeter{bar, 5, 12, 5, 16});
    EXPECT_EQ(inexactMeterNotice(meters),
              "A MIDI file cannot hold every time signature of this score exactly. Bars 1-2 are in 7/6, written "
              "as 7/8; bar 3 is in 5/12, written as 5/16; bar 4 is in 7/6, written as 7/8; bar 5 is in 5/12, "
              "written as 5/16; bar 6 is in 7/6, written as 7/8; bar 7 is in 5/12, written as 5/16; bar 8 is in "
              "7/6, written as 7/8; bar 9 is in 5/12, written as 5/16; and 4 more bars. Every note keeps its "
              "time; other programs may draw these bar lines elsewhere.");
}
