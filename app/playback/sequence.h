#pragma once

// The playback sequence: a score compiled into timed MIDI short messages on
// one timeline, with everything the real-time player needs to play it and the
// maps between timeline ticks and the score's own ticks.
//
// Two time bases meet here. A score tick is a position in the compiled score
// (on the tick grid of tick_grid.h, the first bar normally at firstBarTick). A
// timeline tick is a position in the played sequence: bars in play order with
// repeats and jumps unrolled, starting at 0, with triplet-feel pairs swung.
// Events, tempo points, swing points, the loop range and the end tick are
// timeline ticks.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tick_grid.h"
#include "zoza_json_fwd.h"

namespace zoza {
struct Score;
struct Track;
struct Bar;
} // namespace zoza

namespace zoza::midi {

// Event order numbers at one tick (lower first).
enum EventOrder : std::int32_t {
    OrderSetup = 0,      // reset-all-controllers, effect-channel set-up, bend resets
    OrderController = 1, // bank, volume, balance, automation, RPN, pitch bends
    OrderProgram = 2,    // program changes and note-offs
    OrderNoteOn = 3,
};

// Event sources that belong to no score track.
inline constexpr std::int32_t SourceNone = -1;
inline constexpr std::int32_t SourceMetronome = -2;

struct Event {
    long long tick = 0;               // timeline tick
    std::uint32_t message = 0;        // status | data1 << 8 | data2 << 16 | port index << 24
    std::int32_t order = 0;           // tie-break at equal ticks, lower first
    std::int32_t source = SourceNone; // score track index, -1 none, -2 metronome
};

struct TempoPoint {
    long long tick = 0;     // timeline tick from which the tempo applies
    std::int32_t bpm = 120; // quarter notes per minute, at least 1
};

struct SwingPoint {
    long long tick = 0; // timeline tick (before swinging) of a straight pair's first note
    std::int32_t unit =
        ticksPerQuarter / 2; // length of one straight note of the pair: an eighth or a sixteenth
};

struct Segment {
    long long timelineStart = 0;
    long long scoreStart = 0;  // score tick of the bar's start
    long long length = 0;      // the bar's length in ticks
    std::int32_t barIndex = 0; // index of the bar in the score
};

struct MetaEvent {
    long long tick = 0;
    std::uint8_t type = 6; // MIDI meta-event type; 6 = marker
    std::vector<std::uint8_t> data;
};

struct Sequence {
    std::vector<std::string> trackNames;
    std::vector<SwingPoint> swingPoints;
    std::array<int, 2> metronomeNotes{37, 37}; // [0] first beat of a bar, [1] other beats
    std::array<int, 2> metronomeVelocities{127, 90};
    int countInBeats = 0;
    int countInBeatTicks = ticksPerQuarter;
    bool loopEnabled = false;
    bool trainerEnabled = false;
    int trainerStartPercent = 50;
    int trainerTargetPercent = 100;
    int trainerStepPercent = 10;
    int loopPasses = 0;
    long long loopStart = 0;
    long long loopEnd = 0; // exclusive
    std::vector<TempoPoint> baseTempoPoints;
    std::vector<Event> events;
    std::vector<TempoPoint> tempoPoints;
    std::vector<MetaEvent> metaEvents;
    long long endTick = 0;
    long long scoreTickOffset = 0;
    std::vector<Segment> segments;

    // Milliseconds from timeline tick 0 to the given timeline tick, through
    // the tempo map of tempoPoints.
    double millisecondsAt(long long tick) const;
    // The timeline position at which a score position is heard; where it is
    // heard more than once, the pass nearest `nearTimelineTick`.
    long long timelineTick(long long scoreTick, long long nearTimelineTick) const;
    // The score position heard at a timeline position.
    long long scoreTick(long long timelineTick) const;
};

// A short MIDI message with its port index (0..3) in bits 24-25.
constexpr std::uint32_t shortMessage(int status, int data1, int data2, int portIndex = 0)
{
    return (std::uint32_t(status) & 0xFFu) | ((std::uint32_t(data1) & 0x7Fu) << 8) |
           ((std::uint32_t(data2) & 0x7Fu) << 16) | ((std::uint32_t(portIndex) & 0x3u) << 24);
}
constexpr int messageStatus(std::uint32_t message)
{
    return int(message & 0xFFu);
}
constexpr int messageData1(std::uint32_t message)
{
    return int((message >> 8) & 0xFFu);
}
constexpr int messageData2(std::uint32_t message)
{
    return int((message >> 16) & 0xFFu);
}
constexpr int messagePort(std::uint32_t message)
{
    return int((message >> 24) & 0x3u);
}

// Stable sort by tick, then order: events equal in both keep their order.
void sortEvents(std::vector<Event>& events);
// The same order for events appended from index `firstNew` on to a list in
// order: they are sorted among themselves and merged in, in time linear in
// the list's length.
void mergeEvents(std::vector<Event>& events, std::size_t firstNew);

// The tempo map, the one conversion between timeline ticks and time: 120 bpm
// before the first tempo point, each point's tempo from its tick on (a point
// exactly at a tick is taken), a tempo below 1 bpm counting as 1 (see
// zoza::ticksToMilliseconds).
// Milliseconds from timeline tick 0 to `tick`.
double millisecondsAt(const std::vector<TempoPoint>& tempoPoints, long long tick);
// The tick heard at a millisecond (truncated); 0 for a time at or before 0.
long long tickAtMilliseconds(const std::vector<TempoPoint>& tempoPoints, double ms);

// Compilers. All return a new sequence by value, leave their input untouched
// and report failures as std::runtime_error with a message for the user.

// The complete sequence of a score: repeats and jumps unrolled, mix state
// restored after jumps, triplet feel applied, every track compiled.
Sequence buildSequence(const zoza::Score& score, bool honourSoloMute);
// A copy of a compiled score that playback may change freely; its document is
// reduced to {"song": {"tracks": [...]}} without the tracks' "measures", and
// its bars hold none of the texts that only the page shows (the markers'
// titles, the beats' texts and chords).
zoza::Score copyScoreForPlayback(const zoza::Score& score);
// Triplet feel applied to a copy, then compileTracks.
Sequence compileSequence(const zoza::Score& score, bool honourSoloMute);
// The per-track compiler: every track of the score as it stands.
Sequence compileTracks(const zoza::Score& score, bool honourSoloMute);

// Appends metronome clicks (one per beat of every played bar) on port 1..4
// and re-sorts the events.
void addMetronome(Sequence& sequence, const zoza::Score& score, int port);
// One second (at bpm) of the beats of `bar` that start at `beatTick`, played
// with the track's sound. `channel` is the track's channel object ("volume",
// "balance"); instrument -2 means the track's own.
Sequence previewSequence(const zoza::Track& track, const zoza::Bar& bar, int beatTick, int bank, int bpm,
                         const zoza::Json& channel, int instrument);
// The pitches one after another, an eighth note apart at 120 bpm.
Sequence auditionSequence(const std::vector<int>& pitches, int channel, int program, int bank,
                          bool octaveDoubling);

} // namespace zoza::midi
