/*
 * Checks how mix table changes on beats become automation: a start value, points and ramps for
 * each parameter of each track, plus one tempo lane for the score. Tests put JSON changes on
 * hand-built beats, then compare what buildMixAutomation(), mixTableEvents() and mixStateAt() make
 * of them. Start values come from two places, the compiled track for the instrument and the
 * document's channel for the rest, so score() fills in both. Item values for volume and balance
 * are on a scale one eighth of the lane's, and mixStateAt() converts back.
 */
#include "mix_automation.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "compile_score.h"
#include "compiled_score.h"
#include "new_score.h"
#include "default_objects.h"
#include "timeline.h"

namespace mix_automation_test {

namespace {

using json = zoza::Json;

json item(double value, int duration = 0, bool allTracks = false)
{
    json i = zoza::templateFor("MixTableItem");
    i["value"] = value;
    i["duration"] = duration;
    i["allTracks"] = allTracks;
    return i;
}

// Builds on the template, so parameters that are not named keep the template's value and the
// object has its full set of members.
json change(std::initializer_list<std::pair<const char*, json>> items)
{
    json c = zoza::templateFor("MixTableChange");
    for (const auto& [name, value] : items)
        c[name] = value;
    return c;
}

// A null mix stands for a beat without any change; the beat still counts when beats are numbered.
zoza::Beat beat(int start, json mix = nullptr, int voice = 0)
{
    zoza::Beat b;
    b.start = start;
    b.voice = voice;
    b.status = zoza::BeatStatus::Normal;
    b.mixTableChange = std::move(mix);
    return b;
}

// A score of `tracks` tracks with one 4/4 bar each, starting at 960, and the
// default channel (volume 104, balance 64). Beats are added by the tests.
zoza::Score score(int tracks = 2)
{
    zoza::Score s;
    s.tempo = 90;
    s.document = {{"song", {{"tracks", json::array()}}}};
    for (int t = 0; t < tracks; ++t) {
        json trackObject = zoza::templateFor("Track");
        // The bank differs from track to track, 3 and then 4, so that reading the wrong channel
        // would show in the state.
        trackObject["channel"]["bank"] = t + 3;
        s.document["song"]["tracks"].push_back(trackObject);
        zoza::Track track;
        track.instrument = 25 + t;
        zoza::Bar bar;
        bar.start = 960;
        bar.length = 3840;
        track.bars.push_back(bar);
        s.tracks.push_back(track);
    }
    return s;
}

// Returns a reference into the score, so beats pushed through it are seen by the calls that
// follow.
std::vector<zoza::Beat>& beatsOf(zoza::Score& s, int track = 0)
{
    return s.tracks[track].bars[0].beats;
}

// Points are keyed by tick: the key is the time and the mapped value the point itself.
const zoza::AutomationPoint& onlyPoint(const zoza::AutomationLane& lane)
{
    EXPECT_EQ(lane.points.size(), 1u);
    return lane.points.begin()->second;
}

TEST(MixAutomation, StartValuesAndNoChanges)
{
    zoza::Score s = score();
    // Replaces the whole channel, so every key but chorus is absent. Volume then starts at the
    // default 100 instead of the template's 104.
    s.document["song"]["tracks"][1]["channel"] = {{"chorus", 24}};
    beatsOf(s).push_back(beat(960));
    const zoza::MixAutomation automation = zoza::buildMixAutomation(s);
    ASSERT_EQ(automation.tracks.size(), 2u);
    // Lanes are addressed by position: instrument, volume, balance, chorus, reverb, phaser,
    // tremolo.
    const double first[] = {25, 104, 64, 0, 0, 0, 0};
    const double second[] = {26, 100, 64, 24, 0, 0, 0}; // absent keys take their defaults
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(automation.tracks[0][i].initial, first[i]) << i;
        EXPECT_EQ(automation.tracks[1][i].initial, second[i]) << i;
        EXPECT_TRUE(automation.tracks[0][i].points.empty());
        // A lane without points holds its start value at any tick, even past the bar's end at
        // 4800.
        EXPECT_EQ(automation.tracks[0][i].valueAt(5000), first[i]);
    }
    EXPECT_EQ(automation.tempo.initial, 90);
    EXPECT_TRUE(zoza::mixTableEvents(s).empty());

    // Volume 104 / 8 = 13, 100 / 8 = 12.5 rounds away from zero, chorus 24 / 8 = 3;
    // the second channel has no "bank".
    EXPECT_EQ(zoza::mixStateAt(s, 0, 960),
              (json{{"instrument", 25}, {"volume", 13}, {"balance", 8}, {"chorus", 0}, {"reverb", 0},
                    {"phaser", 0}, {"tremolo", 0}, {"bank", 3}, {"tempo", 90}}));
    EXPECT_EQ(zoza::mixStateAt(s, 1, 960),
              (json{{"instrument", 26}, {"volume", 13}, {"balance", 8}, {"chorus", 3}, {"reverb", 0},
                    {"phaser", 0}, {"tremolo", 0}, {"bank", 0}, {"tempo", 90}}));
}

TEST(MixAutomation, ItemValuesAndDurations)
{
    struct Case {
        const char* parameter;
        json item;
        double value;
        int duration;
    };
    // Volume and balance are multiplied by 8 and held within 0 to 127: 12 gives 96, 16 would give
    // 128 and is cut to 127, -1 gives 0. Durations are held to the same range, so 200 becomes 127
    // and -3 becomes 0. An instrument is neither scaled nor capped, and its duration is dropped
    // because a program number cannot glide. A missing value reads as 0.
    const Case cases[] = {
        {"volume", item(12), 96, 0},
        {"volume", item(16), 127, 0},
        {"volume", item(-1), 0, 0},
        {"balance", item(8), 64, 0},
        {"volume", item(12, 200), 96, 127},
        {"volume", item(12, -3), 96, 0},
        {"instrument", item(40, 4), 40, 0},
        {"instrument", item(200), 200, 0},
        {"volume", json{{"duration", 2}}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " " + c.item.dump());
        zoza::Score s = score(1);
        beatsOf(s).push_back(beat(1920, change({{c.parameter, c.item}})));
        const zoza::MixAutomation automation = zoza::buildMixAutomation(s);
        // Maps the parameter name to its lane position; anything other than volume or balance in
        // this table is the instrument.
        const int lane = std::string(c.parameter) == "volume" ? 1 : std::string(c.parameter) == "balance" ? 2 : 0;
        const zoza::AutomationPoint& point = onlyPoint(automation.tracks[0][lane]);
        EXPECT_EQ(automation.tracks[0][lane].points.begin()->first, 1920);
        EXPECT_EQ(point.value, c.value);
        EXPECT_EQ(point.duration, c.duration);
        // NaN marks a point with no start value of its own, whose ramp sets out from whatever the
        // lane holds at that tick. A test with == would not work, since NaN is unequal to itself.
        EXPECT_TRUE(std::isnan(point.from));
        EXPECT_FALSE(point.restore);
    }

    // Tempo is unscaled and has its own lane; chorus to tremolo change nothing.
    zoza::Score s = score(1);
    beatsOf(s).push_back(beat(1920, change({{"tempo", item(140, 2)}, {"chorus", item(5)}, {"reverb", item(5)},
                                           {"phaser", item(5)}, {"tremolo", item(5)}})));
    const zoza::MixAutomation automation = zoza::buildMixAutomation(s);
    EXPECT_EQ(onlyPoint(automation.tempo).value, 140);
    EXPECT_EQ(onlyPoint(automation.tempo).duration, 2);
    for (int lane = 3; lane < 7; ++lane)
        EXPECT_TRUE(automation.tracks[0][lane].points.empty()) << lane;
    EXPECT_EQ(zoza::mixStateAt(s, 0, 9000)["tempo"], 140);
    // Durations count quarters: 2 makes a ramp of 1920 ticks, from 1920 to 3840. Tick 2880 is
    // halfway from 90 to 140, hence 115.
    EXPECT_EQ(zoza::mixStateAt(s, 0, 2880)["tempo"], 115);
}

TEST(MixAutomation, AllTracks)
{
    zoza::Score s = score(3);
    // The change sits on the middle track, so spreading must reach tracks both before and after
    // it. Volume 4 arrives everywhere as 32; the balance item lacks the flag and stays on track 1.
    beatsOf(s, 1).push_back(beat(1920, change({{"instrument", item(40, 0, true)}, {"volume", item(4, 0, true)},
                                              {"balance", item(2, 0, false)}})));
    const zoza::MixAutomation automation = zoza::buildMixAutomation(s);
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(automation.tracks[t][0].points.size(), t == 1 ? 1u : 0u); // instrument stays on its track
        EXPECT_EQ(automation.tracks[t][1].points.size(), 1u);
        EXPECT_EQ(automation.tracks[t][1].valueAt(1920), 32);
        EXPECT_EQ(automation.tracks[t][2].points.size(), t == 1 ? 1u : 0u);
    }
}

TEST(MixAutomation, OffsetsAndOverfullBars)
{
    zoza::Score s = score(1);
    json offset = change({{"volume", item(2)}});
    // The offset is added to the beat's start: 1920 + 480 = 2400 is where the change takes effect.
    offset["_gpifOffset"] = 480;
    std::vector<zoza::Beat>& beats = beatsOf(s);
    beats.push_back(beat(1920, offset));
    // The bar covers 960 up to but not including 4800, so a change exactly on the end is left out
    // like the later one.
    beats.push_back(beat(4800, change({{"volume", item(6)}}))); // at the bar's end
    beats.push_back(beat(5000, change({{"volume", item(7)}}))); // after it
    const zoza::MixAutomation automation = zoza::buildMixAutomation(s);
    const zoza::AutomationLane& volume = automation.tracks[0][1];
    ASSERT_EQ(volume.points.size(), 1u);
    EXPECT_EQ(volume.points.begin()->first, 2400);
    // The tick before the point still has the start value; the point's own tick already has the
    // new one, 2 * 8 = 16.
    EXPECT_EQ(volume.valueAt(2399), 104);
    EXPECT_EQ(volume.valueAt(2400), 16);

    const std::vector<zoza::MixTableEvent> events = zoza::mixTableEvents(s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tick, 2400);
    // The event hands over the change as written, unscaled and with its offset member still in
    // place, although the tick already includes that offset.
    EXPECT_EQ(events[0].change, offset);
}

TEST(MixAutomation, RestoringAndOrdinaryChangeOnOneTick)
{
    json restoring = change({{"volume", item(8)}});
    restoring["_restore"] = true;
    const json ordinary = change({{"volume", item(12, 2)}});
    // Both orders must give the same merged point: the restoring change supplies the start, 8 * 8
    // = 64, and the ordinary one the target 96 and the duration. The ramp runs from 1920 to 3840,
    // so its middle at 2880 is 80.
    for (bool restoringFirst : {true, false}) {
        SCOPED_TRACE(restoringFirst);
        zoza::Score s = score(1);
        beatsOf(s).push_back(beat(1920, restoringFirst ? restoring : ordinary));
        // Placing the second change in voice 1 lets two beats share tick 1920.
        beatsOf(s).push_back(beat(1920, restoringFirst ? ordinary : restoring, 1));
        const zoza::MixAutomation automation = zoza::buildMixAutomation(s);
        const zoza::AutomationPoint& point = onlyPoint(automation.tracks[0][1]);
        EXPECT_EQ(point.value, 96);
        EXPECT_EQ(point.duration, 2);
        EXPECT_EQ(point.from, 64);
        EXPECT_FALSE(point.restore);
        EXPECT_EQ(automation.tracks[0][1].valueAt(1920), 64);
        EXPECT_EQ(automation.tracks[0][1].valueAt(2880), 80);
    }
}

TEST(MixAutomation, RampsAndValues)
{
    zoza::Score s = score(1);
    // A fall from 104 to 0 over four quarters is interrupted halfway by a jump to 16 * 8, capped
    // at 127.
    beatsOf(s).push_back(beat(960, change({{"volume", item(0, 4)}})));
    beatsOf(s).push_back(beat(2880, change({{"volume", item(16, 0)}})));
    const zoza::MixAutomation automation = zoza::buildMixAutomation(s);
    const zoza::AutomationLane& volume = automation.tracks[0][1];
    ASSERT_EQ(volume.segments.size(), 2u);
    // The first segment keeps its planned end of 4800 although the second takes over at 2880. The
    // second has no length, and its from value is what the first had reached there: 104 * 1/2 =
    // 52.
    const zoza::AutomationSegment expected[] = {{960, 4800, 104, 0}, {2880, 2880, 52, 127}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(volume.segments[i].start, expected[i].start) << i;
        EXPECT_EQ(volume.segments[i].end, expected[i].end) << i;
        EXPECT_EQ(volume.segments[i].from, expected[i].from) << i;
        EXPECT_EQ(volume.segments[i].to, expected[i].to) << i;
    }

    // The same values with the ramps precomputed and derived from the points.
    zoza::AutomationLane bare = volume;
    // Without segments the lane has to work the ramps out from its points, and both ways must
    // agree.
    bare.segments.clear();
    // At 1920 a quarter of the ramp is done, so 78 remains. At 2879 the value is 104 * 1921 /
    // 3840, just above 52, and one tick later the jump applies.
    const std::pair<long long, double> values[] = {{0, 104}, {959, 104}, {960, 104}, {1920, 78},
                                                   {2879, 52.0270833}, {2880, 127}, {100000, 127}};
    for (const auto& [tick, value] : values) {
        EXPECT_NEAR(volume.valueAt(tick), value, 1e-6) << tick;
        EXPECT_NEAR(bare.valueAt(tick), value, 1e-6) << tick;
    }
    EXPECT_EQ(zoza::mixStateAt(s, 0, 1920)["volume"], 10); // 78 / 8 = 9.75
}

TEST(MixAutomation, EventsInTimeOrder)
{
    zoza::Score s = score(2);
    const json a = change({{"volume", item(1)}});
    const json b = change({{"volume", item(2)}});
    const json c = change({{"tempo", item(100)}});
    // The list mixes both voices, but an event's beat index counts within its own voice. The beat
    // holding b is fourth in the list and yet beat 1 of voice 1; the beats without a change yield
    // no event but still take up a number.
    std::vector<zoza::Beat>& first = beatsOf(s, 0);
    first.push_back(beat(960));
    first.push_back(beat(2880, a));
    first.push_back(beat(960, nullptr, 1));
    first.push_back(beat(1920, b, 1));
    beatsOf(s, 1).push_back(beat(1920, c));

    const std::vector<zoza::MixTableEvent> events = zoza::mixTableEvents(s);
    ASSERT_EQ(events.size(), 3u);
    // Equal ticks keep track order.
    EXPECT_EQ(std::make_tuple(events[0].track, events[0].voice, events[0].beat, events[0].tick), std::make_tuple(0, 1, 1, 1920));
    EXPECT_EQ(events[0].change, b);
    EXPECT_EQ(std::make_tuple(events[1].track, events[1].voice, events[1].beat, events[1].tick), std::make_tuple(1, 0, 0, 1920));
    EXPECT_EQ(std::make_tuple(events[2].track, events[2].voice, events[2].beat, events[2].tick), std::make_tuple(0, 0, 1, 2880));
    EXPECT_EQ(events[2].bar, 0);
}

TEST(MixAutomation, MalformedMembersFail)
{
    // Members of the wrong type raise an error and are not replaced by defaults: a channel that is
    // an array, a _restore flag given as the number 1, and a text for a value. An absent value, by
    // contrast, is read as 0 above.
    zoza::Score channel = score(1);
    channel.document["song"]["tracks"][0]["channel"] = json::array();
    EXPECT_THROW(zoza::buildMixAutomation(channel), json::type_error);

    zoza::Score restore = score(1);
    json bad = change({{"volume", item(1)}});
    bad["_restore"] = 1;
    beatsOf(restore).push_back(beat(960, bad));
    EXPECT_THROW(zoza::buildMixAutomation(restore), json::type_error);

    zoza::Score value = score(1);
    beatsOf(value).push_back(beat(960, change({{"volume", json{{"value", "loud"}}}})));
    EXPECT_THROW(zoza::buildMixAutomation(value), json::type_error);
}


TEST(MixAutomation, FromACompiledDocument)
{
    json doc = zoza::newScoreDocument();
    json& beats = doc["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"];
    for (int i = 0; i < 4; ++i) {
        json b = zoza::templateFor("Beat");
        b["status"]["value"] = 1;
        json n = zoza::templateFor("Note");
        n["string"] = 1;
        n["type"]["value"] = 1;
        b["notes"].push_back(n);
        beats.push_back(b);
    }
    // Changed before the timeline is computed; the second quarter of the bar then starts at 1920.
    beats[1]["effect"]["mixTableChange"] = change({{"volume", item(12)}, {"tempo", item(150)}});
    zoza::recomputeTimeline(doc);
    const zoza::Score s = zoza::compileScore(json(doc));

    const zoza::MixAutomation automation = zoza::buildMixAutomation(s);
    // The new document's track supplies instrument 30 for lane 0, and its channel the volume of
    // 104 that holds until the change.
    EXPECT_EQ(automation.tracks[0][0].initial, 30);
    EXPECT_EQ(automation.tracks[0][1].valueAt(1919), 104);
    EXPECT_EQ(automation.tracks[0][1].valueAt(1920), 96);
    EXPECT_EQ(automation.tempo.valueAt(1920), 150);
    const std::vector<zoza::MixTableEvent> events = zoza::mixTableEvents(s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].beat, 1);
    EXPECT_EQ(events[0].tick, 1920);
    // The state is back on the item's scale: 96 / 8 = 12, the number originally written.
    EXPECT_EQ(zoza::mixStateAt(s, 0, 2000)["volume"], 12);
}

} // namespace

} // namespace mix_automation_test
