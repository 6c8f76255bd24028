// The music tools' searches on a dense passage: 64 bars of eight-note chords
// in eighths on an eight-string guitar (512 chords). Each search should stay
// well under 50 ms a call. The live chord recognizer should do constant work
// and allocate nothing per call (counter allocs_per_call).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "chord_recognition.h"
#include "chord_voicings.h"
#include "fret_positioning.h"
#include "midi_chord.h"
#include "music/music_fixtures.h"
#include "piano_roll_strings.h"

namespace {

std::atomic<long long> g_allocations{0};

using music::json;

const std::vector<int> eightStrings = {64, 59, 55, 50, 45, 40, 35, 30};
constexpr int bars = 64;

// One chord per eighth, one note per string (strings 1..chordStrings), frets
// moving from chord to chord; voice 1 optionally holds a whole note tied
// through every bar on string `tiedString` at fret `tiedFret`.
json passage(int chordStrings, int tiedString = 0, int tiedFret = 0)
{
    json t = music::track(eightStrings);
    for (int bar = 0; bar < bars; ++bar) {
        std::vector<json> beats;
        for (int b = 0; b < 8; ++b) {
            std::vector<json> notes;
            for (int s = 1; s <= chordStrings; ++s)
                notes.push_back(music::note(s, (bar * 3 + b * 5 + s * 2) % 7));
            beats.push_back(music::beat(8, notes));
        }
        std::vector<json> tied;
        if (tiedString > 0)
            tied.push_back(music::beat(1, {music::note(tiedString, tiedFret, bar == 0 ? 1 : 2)}));
        music::addMeasure(t, beats, tied);
    }
    music::retime(t);
    return t;
}

zoza::Track compiled(const std::vector<int>& tuning)
{
    zoza::Track track;
    track.stringCount = int(tuning.size());
    track.tuning = tuning;
    return track;
}

void automaticPositionDense(benchmark::State& state)
{
    const json source = passage(8);
    json track;
    for (auto _ : state) {
        state.PauseTiming();
        track = source; // the previous copy goes while the clock stands
        state.ResumeTiming();
        zoza::editing::automaticPosition(track, 0, bars - 1);
        benchmark::DoNotOptimize(track);
    }
}
BENCHMARK(automaticPositionDense)->Unit(benchmark::kMillisecond);

// A long note tied through the passage collides with the chords everywhere.
// With room on string 8 it moves there; with eight-note chords no arrangement
// exists and the search ends at its node budget.
void stringAssignmentLongNote(benchmark::State& state)
{
    const bool room = state.range(0) != 0;
    const json track = room ? passage(7, 7, 15) : passage(8, 7, 15);
    const zoza::Track strings = compiled(eightStrings);
    bool placed = false;
    std::map<int, json> changed;
    for (auto _ : state) {
        state.PauseTiming();
        changed.clear(); // the caller's working copies go while the clock stands
        state.ResumeTiming();
        int string = 0;
        placed = zoza::pianoRoll::assignStringsForDuration(track["measures"], changed, 0, 1, 0, 0, strings, 24,
                                                           string);
        benchmark::DoNotOptimize(changed);
    }
    state.counters["placed"] = placed;
}
BENCHMARK(stringAssignmentLongNote)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void chordVoicings(benchmark::State& state)
{
    zoza::chords::Definition d;
    d.type = 1;
    d.extension = 3;
    d.omissions[5] = true;
    const std::vector<int> seven = {64, 59, 55, 50, 45, 40, 35};
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<json> shapes = zoza::chords::voicings(d, seven, 0, 2, 24);
        found = shapes.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["shapes"] = double(found);
}
BENCHMARK(chordVoicings)->Unit(benchmark::kMillisecond);

void midiChordSixteenStrings(benchmark::State& state)
{
    const std::vector<int> tuning(16, 40);
    const std::vector<int> pitches = {52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 40, 40, 40};
    for (auto _ : state) {
        std::vector<zoza::midiChord::Fingering> out;
        benchmark::DoNotOptimize(zoza::midiChord::place(pitches, tuning, 0, 24, {}, out));
    }
}
BENCHMARK(midiChordSixteenStrings)->Unit(benchmark::kMillisecond);

void liveRecognition(benchmark::State& state)
{
    zoza::ChordObservation chords[4];
    const int roots[4] = {0, 9, 5, 7};
    for (int i = 0; i < 4; ++i) {
        for (int interval : {0, i == 1 ? 3 : 4, 7})
            chords[i].weight[(roots[i] + interval) % 12] = 1.9;
        chords[i].lowestPitch = 36 + roots[i];
        chords[i].supportedRoots = 1 << roots[i];
    }
    zoza::ChordRecognizerState recognizer;
    std::int64_t tick = 0;
    long long allocations = 0;
    long long calls = 0;
    for (auto _ : state) {
        const int chord = int(tick / 1920) % 4;
        const long long before = g_allocations.load();
        const zoza::RecognizedChord result = zoza::recognizeChord(
            recognizer, tick, chords[chord], {roots[chord], chord == 1 ? 4 : 0, true}, tick / 3840 * 3840);
        allocations += g_allocations.load() - before;
        ++calls;
        benchmark::DoNotOptimize(result);
        tick += 30;
    }
    state.counters["allocs_per_call"] = double(allocations) / double(calls);
}
BENCHMARK(liveRecognition);

} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
