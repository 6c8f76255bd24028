#include "compile_score.h"
#include "midi_bytes.h"
#include "midi_reader.h"
#include "midi_to_score.h"
#include "new_score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace zoza::midiImport;
using json = zoza::Json;

namespace {

MidiTrack track(const char* name, int channel,
                std::vector<std::array<int, 4>> notes) // start, end, pitch, velocity
{
    MidiTrack t;
    t.name = name;
    t.channel = channel;
    for (const auto& n : notes)
        t.notes.push_back({n[0], n[1], n[2], n[3], channel, int(t.notes.size())});
    return t;
}

ImportTrackSettings guitar(std::vector<int> tuning = {64, 59, 55, 50, 45, 40})
{
    ImportTrackSettings s;
    s.import = true;
    s.tuning = std::move(tuning);
    s.channel = 2;
    s.effectChannel = 3;
    s.port = 2;
    s.program = 27;
    return s;
}

json convert(const MidiFile& file, const std::vector<ImportTrackSettings>& settings, int position = 240,
             int length = 240)
{
    return midiToScore(file, settings, position, length, zoza::newScoreDocument());
}

std::string errorOf(const MidiFile& file, const std::vector<ImportTrackSettings>& settings,
                    int position = 240, int length = 240)
{
    try {
        convert(file, settings, position, length);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

const json& beats(const json& doc, int trackIndex, int bar)
{
    return doc["song"]["tracks"][trackIndex]["measures"][bar]["voices"][0]["beats"];
}

// (value, dotted, triplet) of every beat of a bar, as text: "4", "8.", "16t".
std::string rhythm(const json& beatList)
{
    std::string out;
    for (const json& b : beatList) {
        const json& d = b["duration"];
        if (!out.empty())
            out += ' ';
        out += std::to_string(d["value"].get<int>());
        if (d["isDotted"].get<bool>())
            out += '.';
        if (d["tuplet"]["enters"].get<int>() == 3)
            out += 't';
    }
    return out;
}

} // namespace

TEST(MidiToScore, DurationCatalogueIsLongestFirst)
{
    const auto catalogue = importDurations();
    ASSERT_EQ(catalogue.size(), 28u);
    const int ticks[] = {5760, 3840, 3840, 2880, 2560, 1920, 1920, 1440, 1280, 960, 960, 720, 640, 480,
                         480,  360,  320,  240,  240,  180,  160,  120,  120,  90,  80,  60,  60,  40};
    for (size_t i = 0; i < 28; ++i)
        EXPECT_EQ(catalogue[i].first, ticks[i]) << i;
    EXPECT_EQ(rhythm(json::array({{{"duration", catalogue[2].second}}})), "1.t");
    EXPECT_EQ(rhythm(json::array({{{"duration", catalogue[27].second}}})), "64t");
    EXPECT_EQ(catalogue[0].second["$type"], "Duration");
}

TEST(MidiToScore, QuantizingRoundsStartsAndLengthsOnTheirGrids)
{
    MidiTrack t = track("t", 0, {{119, 200, 60, 90}, {120, 121, 62, 90}, {5, 2000, 64, 90}});
    ImportTrackSettings s = guitar();
    s.octaveShift = -1;
    const auto q = quantizeTrackNotes(t, s, 240, 480);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].start, 0); // 119 rounds down
    EXPECT_EQ(q[0].end, 480); // at least one length step
    EXPECT_EQ(q[0].pitch, 48);
    EXPECT_EQ(q[1].start, 240);    // 120 rounds up
    EXPECT_EQ(q[2].end, 0 + 1920); // 1995 rounds to 1920
    EXPECT_EQ(q[2].index, 2);
}

TEST(MidiToScore, BarsBeatsTiesAndFrets)
{
    MidiFile file;
    // Bar 1: dotted quarter E4 from the bar line, C4 + G3 together with G3
    // held longer; then a note crossing into bar 2.
    file.tracks.push_back(track(
        "Lead", 0, {{0, 1440, 64, 100}, {1440, 1920, 60, 127}, {1440, 2400, 55, 1}, {2880, 4800, 67, 60}}));
    const json doc = convert(file, {guitar()});
    const json& song = doc["song"];
    EXPECT_EQ(doc["schema"], "zoza.score");
    EXPECT_EQ(song["title"], "Untitled"); // untouched keys stay
    ASSERT_EQ(song["measureHeaders"].size(), 2u);
    EXPECT_EQ(song["measureHeaders"][1]["start"], 960 + 3840);
    EXPECT_EQ(song["measureHeaders"][1]["number"], 2);

    const json& t = song["tracks"][0];
    EXPECT_EQ(t["name"], "Zororo"); // the template's own name stays
    EXPECT_EQ(t["number"], 1);
    EXPECT_EQ(t["port"], 2);
    EXPECT_EQ(t["channel"]["channel"], 2);
    EXPECT_EQ(t["channel"]["effectChannel"], 3);
    EXPECT_EQ(t["channel"]["instrument"], 27);
    EXPECT_EQ(t["isPercussionTrack"], false);
    EXPECT_EQ(t["strings"].size(), 6u);

    const json& bar1 = beats(doc, 0, 0);
    EXPECT_EQ(rhythm(bar1), "4. 8 8 8 4");
    EXPECT_EQ(bar1[0]["start"], 960);
    EXPECT_EQ(bar1[1]["start"], 960 + 1440);
    ASSERT_EQ(bar1[0]["notes"].size(), 1u);
    EXPECT_EQ(bar1[0]["notes"][0]["string"], 1);
    EXPECT_EQ(bar1[0]["notes"][0]["value"], 0);
    EXPECT_EQ(bar1[0]["notes"][0]["type"]["value"], 1);
    // C4 and G3 start together, sorted by string; dynamics from velocity.
    ASSERT_EQ(bar1[1]["notes"].size(), 2u);
    EXPECT_EQ(bar1[1]["notes"][0]["string"], 2);
    EXPECT_EQ(bar1[1]["notes"][0]["value"], 1);
    EXPECT_EQ(bar1[1]["notes"][0]["velocity"], 127);
    EXPECT_EQ(bar1[1]["notes"][1]["string"], 3);
    EXPECT_EQ(bar1[1]["notes"][1]["velocity"], 15);
    // G3 outlasts C4 and is tied into the next beat.
    ASSERT_EQ(bar1[2]["notes"].size(), 1u);
    EXPECT_EQ(bar1[2]["notes"][0]["string"], 3);
    EXPECT_EQ(bar1[2]["notes"][0]["type"]["value"], 2);
    EXPECT_EQ(bar1[3]["status"]["value"], 2);
    EXPECT_EQ(bar1[4]["notes"][0]["string"], 1);
    EXPECT_EQ(bar1[4]["notes"][0]["value"], 3);
    const json& bar2 = beats(doc, 0, 1);
    EXPECT_EQ(rhythm(bar2), "4 2.");
    EXPECT_EQ(bar2[0]["notes"][0]["type"]["value"], 2);
    EXPECT_EQ(bar2[0]["status"]["value"], 1);
    EXPECT_EQ(bar2[1]["status"]["value"], 2);
    EXPECT_TRUE(bar2[1]["notes"].empty());
    EXPECT_EQ(bar2[0]["notes"][0]["velocity"], 63);

    // The compiled score accepts the document.
    const zoza::Score score = zoza::compileScore(json(doc));
    ASSERT_EQ(score.tracks.size(), 1u);
    EXPECT_EQ(score.tracks[0].bars.size(), 2u);
}

TEST(MidiToScore, EmptyBarsAndSegmentSplits)
{
    MidiFile file;
    file.timeSignatures = {{0, 5, 4}};
    file.tracks.push_back(track("Notes", 0, {{0, 1200, 64, 90}, {4800, 4880, 64, 90}, {5280, 5300, 64, 90}}));
    file.tracks.push_back(track("Silent", 1, {}));
    ImportTrackSettings silent = guitar();
    json doc = convert(file, {guitar(), silent}, 80, 80);
    // A 5/4 bar of rests: a whole then a quarter.
    EXPECT_EQ(rhythm(beats(doc, 1, 0)), "1 4");
    EXPECT_EQ(beats(doc, 1, 0)[0]["status"]["value"], 2);
    EXPECT_EQ(doc["song"]["tracks"].size(), 2u);
    // 1,200 ticks: a quarter then a sixteenth, tied.
    const json& first = beats(doc, 0, 0);
    EXPECT_EQ(rhythm(first).substr(0, 4), "4 16");
    EXPECT_EQ(first[1]["notes"][0]["type"]["value"], 2);
    // 80 ticks of note, then 400 ticks (4,880 to 5,280): a dotted sixteenth
    // then a sixty-fourth triplet.
    const json& second = beats(doc, 0, 1);
    EXPECT_EQ(rhythm(second).substr(0, 11), "32t 16. 64t");

    // A 4/4 bar without notes is one whole rest.
    file.timeSignatures.clear();
    doc = convert(file, {guitar(), silent}, 80, 80);
    EXPECT_EQ(rhythm(beats(doc, 1, 0)), "1");

    // A 64th position grid with a sixteenth-triplet length grid can leave 20 ticks.
    MidiFile odd;
    odd.tracks.push_back(track("t", 0, {{60, 200, 64, 90}, {240, 400, 64, 90}}));
    EXPECT_EQ(errorOf(odd, {guitar()}, 60, 160),
              "The selected quantization grids create unsupported durations. Use matching straight or "
              "triplet grids.");
}

TEST(MidiToScore, TimeSignaturesMakeBars)
{
    MidiFile file;
    file.timeSignatures = {{0, 3, 4}, {2880, 6, 8}};
    file.tracks.push_back(track("t", 0, {{0, 8000, 64, 90}}));
    json doc = convert(file, {guitar()});
    const json& headers = doc["song"]["measureHeaders"];
    ASSERT_EQ(headers.size(), 3u); // 2880, then 6/8 bars of 2880 until 8000 is covered
    EXPECT_EQ(headers[0]["timeSignature"]["numerator"], 3);
    EXPECT_EQ(headers[0]["timeSignature"]["denominator"]["value"], 4);
    EXPECT_EQ(headers[1]["timeSignature"]["numerator"], 6);
    EXPECT_EQ(headers[1]["timeSignature"]["denominator"]["value"], 8);
    EXPECT_EQ(headers[2]["start"], 960 + 2880 * 2);
    EXPECT_EQ(headers[2]["repeatClose"], -1);
    EXPECT_TRUE(headers[2]["marker"].is_null());

    file.timeSignatures[1].tick = 2400;
    EXPECT_EQ(errorOf(file, {guitar()}),
              "A MIDI time-signature change occurs inside a bar. Adjust the MIDI time signatures to bar "
              "boundaries before importing.");
    // Rounded onto the position grid, 2,870 is the bar line.
    file.timeSignatures[1].tick = 2870;
    EXPECT_EQ(convert(file, {guitar()})["song"]["measureHeaders"].size(), 3u);
}

TEST(MidiToScore, TempoChanges)
{
    MidiFile file;
    file.tempos = {{0, 90}, {0, 100}, {1000, 140}, {1200, 150}, {99999, 60}};
    file.tracks.push_back(track("A", 0, {{0, 3840, 64, 90}}));
    file.tracks.push_back(track("B", 1, {{0, 3840, 64, 90}}));
    const json doc = convert(file, {guitar(), guitar()});
    EXPECT_EQ(doc["song"]["tempo"], 100); // the last change at the start wins
    EXPECT_EQ(doc["song"]["tempoName"], "");
    // The first track is cut at the change (1,000 rounds to 960 on the
    // sixteenth grid) and carries it; 1,200 is its own change.
    const json& a = beats(doc, 0, 0);
    // 2,640 ticks take two beats either way; the longer first entry wins.
    EXPECT_EQ(rhythm(a), "4 16 1t 32t");
    EXPECT_TRUE(a[0]["effect"]["mixTableChange"].is_null());
    const json& change = a[1]["effect"]["mixTableChange"];
    ASSERT_TRUE(change.is_object());
    EXPECT_EQ(change["$type"], "MixTableChange");
    EXPECT_EQ(change["tempo"]["value"], 140);
    EXPECT_EQ(change["tempo"]["duration"], 0);
    EXPECT_EQ(change["hideTempo"], false);
    EXPECT_EQ(change["wah"]["$type"], "WahEffect");
    EXPECT_EQ(a[2]["effect"]["mixTableChange"]["tempo"]["value"], 150);
    EXPECT_EQ(a[2]["notes"][0]["type"]["value"], 2);
    // Other tracks are not cut.
    EXPECT_EQ(rhythm(beats(doc, 1, 0)), "1");
    // Changes after the last bar are dropped.
    EXPECT_EQ(doc["song"]["measureHeaders"].size(), 1u);
    EXPECT_NO_THROW(zoza::compileScore(json(doc)));
}

TEST(MidiToScore, TrackObjectsTemplatesAndDrums)
{
    MidiFile file;
    file.tracks.push_back(track("Bass", 0, {{0, 960, 28, 90}}));
    file.tracks.push_back(track("Kit", 9, {{0, 240, 36, 90}, {0, 240, 42, 90}, {240, 480, 38, 127}}));
    file.tracks.push_back(track("Given", 1, {{0, 960, 60, 90}}));
    ImportTrackSettings bass = guitar({43, 38, 33, 28});
    ImportTrackSettings kit = guitar(std::vector<int>(6, 0));
    kit.channel = 9;
    ImportTrackSettings given = guitar();
    given.track = zoza::newScoreDocument()["song"]["tracks"][0];
    given.track["name"] = "Own name";
    given.track["clefTranspose"] = 7;
    kit.track = zoza::newScoreDocument()["song"]["tracks"][0];
    kit.track.erase("name");
    kit.track.erase("clefTranspose");
    json doc = convert(file, {bass, kit, given});
    const json& tracks = doc["song"]["tracks"];
    ASSERT_EQ(tracks.size(), 3u);

    EXPECT_EQ(tracks[0]["clefTranspose"], 12);
    EXPECT_EQ(tracks[0]["color"], (json{{"$type", "Color"}, {"r", 255}, {"g", 255}, {"b", 0}}));
    EXPECT_EQ(tracks[0]["strings"][3], (json{{"$type", "ZororoString"}, {"number", 4}, {"value", 28}}));
    EXPECT_EQ(beats(doc, 0, 0)[0]["notes"][0]["string"], 4);
    EXPECT_EQ(beats(doc, 0, 0)[0]["notes"][0]["value"], 0);

    EXPECT_EQ(tracks[1]["isPercussionTrack"], true);
    EXPECT_EQ(tracks[1]["name"], "Kit"); // a given track without a name takes the MIDI name
    EXPECT_FALSE(tracks[1].contains("clefTranspose"));
    EXPECT_EQ(tracks[1]["number"], 2);
    EXPECT_EQ(tracks[1]["color"]["b"], 0); // only the template is coloured
    ASSERT_EQ(tracks[1]["strings"].size(), 6u);
    EXPECT_EQ(tracks[1]["strings"][5]["value"], 0);
    const json& hits = beats(doc, 1, 0);
    ASSERT_EQ(hits[0]["notes"].size(), 2u);
    EXPECT_EQ(hits[0]["notes"][0]["value"], 36); // drum notes keep their pitch
    EXPECT_EQ(hits[0]["notes"][1]["value"], 42);
    EXPECT_EQ(hits[1]["notes"][0]["value"], 38);

    EXPECT_EQ(tracks[2]["name"], "Own name");
    EXPECT_EQ(tracks[2]["clefTranspose"], 7); // only the template's is set
    EXPECT_EQ(tracks[2]["channel"]["instrument"], 27);
    doc["song"]["tracks"][1]["clefTranspose"] = 0;
    EXPECT_NO_THROW(zoza::compileScore(json(doc)));

    // The template path colours drums magenta.
    kit.track = nullptr;
    doc = convert(file, {bass, kit, given});
    EXPECT_EQ(doc["song"]["tracks"][1]["color"],
              (json{{"$type", "Color"}, {"r", 255}, {"g", 0}, {"b", 255}}));
    EXPECT_EQ(doc["song"]["tracks"][1]["clefTranspose"], 0);
}

TEST(MidiToScore, RefusalsWithTheirMessages)
{
    MidiFile file;
    file.tracks.push_back(track("High", 0, {{0, 960, 120, 90}}));
    file.tracks.push_back(track("Empty", 1, {}));
    ImportTrackSettings high = guitar();
    ImportTrackSettings empty = guitar();

    high.import = false;
    EXPECT_EQ(errorOf(file, {high, empty}), "Select at least one track containing notes.");
    high.import = true;
    high.octaveShift = 1; // 132 is no MIDI pitch
    EXPECT_EQ(
        errorOf(file, {high, empty}),
        "Selected tuning cannot display every note of High. Change tuning or octave, or untick the track.");
    high.octaveShift = -6;
    high.tuning = {60}; // 48 lies below the only string
    EXPECT_EQ(
        errorOf(file, {high}),
        "Selected tuning cannot display every note of High. Change tuning or octave, or untick the track.");

    // A note in each of 20,000 bars, then one that ends a beat later.
    std::vector<std::array<int, 4>> bars;
    for (int bar = 0; bar < 20000; ++bar)
        bars.push_back({bar * 3840, bar * 3840 + 3840, 64, 90});
    MidiFile longFile;
    longFile.tracks.push_back(track("Long", 0, bars));
    EXPECT_NO_THROW(convert(longFile, {guitar()}, 960, 960));
    longFile.tracks[0].notes.back().end += 960;
    EXPECT_EQ(errorOf(longFile, {guitar()}, 960, 960), "MIDI import exceeds 20,000 bars.");

    // The last tick a file can reach: its quantised end lies beyond 32 bits.
    MidiFile lastTick;
    lastTick.tracks.push_back(track("Late", 0, {{2147483520, 2147483521, 64, 90}}));
    const auto q = quantizeTrackNotes(lastTick.tracks[0], guitar(), 240, 240);
    EXPECT_EQ(q[0].start, 2147483520);
    EXPECT_GT(q[0].end, q[0].start);
    EXPECT_EQ(errorOf(lastTick, {guitar()}), "MIDI import exceeds 20,000 bars.");
}

TEST(MidiToScore, AScoreBeyondWhatAnImportHoldsIsRefusedBeforeItIsBuilt)
{
    ImportTrackSettings kit = guitar(std::vector<int>(6, 0));
    kit.channel = kit.effectChannel = 9;
    // Drum tracks (quarters at one tick a quarter) that play one note held
    // for almost 20,000 bars, or one note in each of them.
    const auto drums = [](int tracks, bool held) {
        std::vector<miditest::Track> chunks(static_cast<size_t>(tracks));
        for (miditest::Track& t : chunks) {
            for (int note = 0; note < (held ? 1 : 19990); ++note)
                t.on(0, 9, 38).off(held ? 19990 * 4 : 4, 9, 38);
            t.end();
        }
        return miditest::file(1, 1, chunks);
    };

    // Seven held notes: 170 bytes that asked for 15 million values, and
    // gigabytes in the window.
    const QByteArray held = drums(7, true);
    EXPECT_LT(held.size(), 200);
    EXPECT_EQ(errorOf(readMidiFile(held), std::vector<ImportTrackSettings>(7, kit)),
              "The imported score would be far larger than its notes need: they are held, or silent, over "
              "thousands of bars. Untick the tracks that hold such notes.");
    // Written out note by note, nine such tracks are more than an import holds.
    EXPECT_EQ(
        errorOf(readMidiFile(drums(9, false)), std::vector<ImportTrackSettings>(9, kit)),
        "The imported score would be too large. Untick some tracks, or choose coarser quantization grids.");

    // More beats in one bar than a voice holds: 5,000 sixty-fourths in a bar
    // of 128 whole notes.
    MidiFile dense;
    dense.timeSignatures.push_back({0, 128, 1});
    std::vector<std::array<int, 4>> notes;
    for (int i = 0; i < 5000; ++i)
        notes.push_back({i * 60, i * 60 + 60, 64, 90});
    dense.tracks.push_back(track("Dense", 0, notes));
    EXPECT_EQ(errorOf(dense, {guitar()}, 60, 60),
              "MIDI import needs more than 4,096 beats in one bar. Choose coarser quantization grids.");

    // More tracks than a score holds.
    MidiFile wide;
    for (int i = 0; i < 257; ++i)
        wide.tracks.push_back(track("Track", i % 9, {{0, 960, 64, 90}}));
    EXPECT_EQ(errorOf(wide, std::vector<ImportTrackSettings>(257, guitar())),
              "MIDI import exceeds 256 tracks. Untick some tracks.");
}

TEST(MidiToScore, ProgressIsReportedAndCancelStops)
{
    MidiFile file;
    file.tracks.push_back(track("A", 0, {{0, 8 * 3840, 64, 90}}));
    file.tracks.push_back(track("B", 1, {{0, 960, 60, 90}}));
    long long last = -1;
    long long total = 0;
    const json doc = midiToScore(file, {guitar(), guitar()}, 240, 240, zoza::newScoreDocument(),
                                 [&](long long done, long long of) {
                                     last = done;
                                     total = of;
                                     return true;
                                 });
    EXPECT_EQ(doc["song"]["tracks"].size(), 2u);
    EXPECT_EQ(total, 3 * 8); // the planning, then two tracks of eight bars
    EXPECT_EQ(last, total);

    int calls = 0;
    EXPECT_THROW(midiToScore(file, {guitar(), guitar()}, 240, 240, zoza::newScoreDocument(),
                             [&](long long, long long) { return ++calls < 5; }),
                 ImportCancelled);
}

TEST(MidiToScore, CancelIsHonouredInsideThePlanningWalk)
{
    // Two tracks of 400 bars: the planning walks 800 bars before anything is
    // built, and reports (and may be cancelled) as it goes.
    MidiFile file;
    file.tracks.push_back(track("A", 0, {{0, 400 * 3840, 64, 90}}));
    file.tracks.push_back(track("B", 1, {{0, 400 * 3840, 60, 90}}));
    std::vector<long long> planning;
    const json doc = midiToScore(file, {guitar(), guitar()}, 240, 240, zoza::newScoreDocument(),
                                 [&](long long done, long long total) {
                                     EXPECT_EQ(total, 3 * 400);
                                     if (done < 400)
                                         planning.push_back(done);
                                     return true;
                                 });
    ASSERT_EQ(doc["song"]["tracks"].size(), 2u);
    ASSERT_GT(planning.size(), 400u);
    EXPECT_TRUE(std::is_sorted(planning.begin(), planning.end()));
    EXPECT_EQ(planning.back(), 399);

    // Cancelled halfway through the planning of the second track.
    long long stoppedAt = -1;
    EXPECT_THROW(midiToScore(file, {guitar(), guitar()}, 240, 240, zoza::newScoreDocument(),
                             [&](long long done, long long) {
                                 stoppedAt = done;
                                 return done < 300;
                             }),
                 ImportCancelled);
    EXPECT_EQ(stoppedAt, 300);
}
