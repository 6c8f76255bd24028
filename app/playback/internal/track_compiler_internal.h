#pragma once

// Working records of the per-track compiler (compileTracks): the sounding
// notes of a track, their attack and release edges, the channel bookkeeping
// for notes whose pitch moves, and the mix automation of the call.

#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "zoza_json.h"

#include "compiled_score.h"
#include "mix_automation.h"
#include "sequence.h"

namespace zoza::midi {

// One sounding note of one track. Times are timeline ticks; end is exclusive.
struct PlaybackNote {
    long long start = 0;
    long long end = 0;
    int pitch = 0;
    int velocity = 1;
    int tremoloPicking = 0;        // note value of tremolo picking, 0 none
    std::vector<SlideType> slides; // copied from the note
    int slideTarget = -1;          // pitch glided to, -1 none
    int slideKind = 0;             // 1..3 grace transition, 4 shift slide, 5 legato slide, 0 none
    long long naturalEnd = -1;     // written end of a let-ring note, -1 otherwise
    std::vector<zoza::BendPoint> bendPoints;
    std::vector<zoza::BendPoint> tremoloBarPoints;
    bool vibrato = false;
    bool wideVibrato = false;
    bool fadeIn = false;
    int trillPitch = -1;
    int trillDuration = 16;
    long long slideEnd = -1; // written end of a note that slides into its successor
    bool legatoSlide = false;
    int slidFrom = -1;                  // index of the note that legato-slides into this one
    std::vector<PlaybackNote> segments; // later parts whose effects differ, in time order
};

struct TrackPlayback {
    int channel = 0;
    bool audible = true;
    std::vector<PlaybackNote> notes;
};

struct NoteEdge {
    long long tick = 0;
    int pitch = 0;
    int velocity = 0;
    int delta = 0; // +1 attack, -1 release
    int channel = 0;
};

// Values of one track's entry in the document's "song"."tracks".
struct TrackSettings {
    bool isSolo = false;
    bool isMute = false;
    int port = 1;
    int bank = 0;
    int volume = 100;
    int balance = 64;
    int effectChannel = 0;
    bool twelveString = false;
    bool autoLetRing = false;
};

// The first bar's start over every track, and the room that grace notes
// before the beats at that tick take before it (the timeline's lead-in).
long long lowestBarStart(const zoza::Score& score);
long long leadInOf(const zoza::Score& score, long long minStart);

// Timeline placement shared by the stages: timeline = leadIn + score - minStart.
struct TimeBase {
    long long minStart = 0;
    long long leadIn = 0;
};

// Half-open busy intervals per port index (0..3) and channel (0..15).
class BusyIntervals {
  public:
    void add(int port, int channel, long long start, long long end);
    bool isFree(int port, int channel, long long start, long long end) const;

  private:
    // start -> end, disjoint and not touching.
    std::array<std::array<std::map<long long, long long>, 16>, 4> intervals_;
};

// Everything one call of compileTracks keeps across its tracks.
struct CompileState {
    const zoza::Score* score = nullptr;
    TimeBase time;
    MixAutomation automation;
    BusyIntervals busy;
    // Channel chosen for a pitch curve, keyed by port, track channel and the
    // note's signature; -1 when no channel was free.
    std::unordered_map<std::string, int> channelCache;
};

// Per-track context of the note stage.
struct TrackContext {
    int index = 0;
    int channel = 0; // c0, the track's MIDI channel
    int portIndex = 0;
    bool audible = true;
    const TrackSettings* settings = nullptr;
    const zoza::Track* track = nullptr;
    std::array<bool, 16> channelSetUp{};
};

TrackSettings readTrackSettings(const zoza::Score& score, int trackIndex);

int roundHalfAway(double x);
long long graceLength(long long beatLength, int graceDuration);

// Note timing and articulation: the walk over one track's bars that appends
// its sounding notes and raises the sequence's end tick.
void walkTrack(const zoza::Track& track, const TrackSettings& settings, const TimeBase& time,
               TrackPlayback& playback, Sequence& sequence);

// Note effects: pitch offset of a note at a timeline tick, in semitones.
double pitchOffsetAt(const PlaybackNote& note, long long tick);
bool hasSlideInOrOut(const std::vector<SlideType>& slides);
bool isPlainNote(const PlaybackNote& note);
// How a note sounds: a plain note on its track's channel; or with a pitch
// curve of its own (sampled all along, or the few steps of a slide) on the
// channel chosen for it (-1: none was free, and the note sounds in semitone
// steps on the track's channel), where a follower shares the curve that a
// note of the same shape already plays there.
struct NoteSound {
    bool curve = false;
    bool sampled = false;
    int channel = -1;
    bool follower = false;
};
// Chooses the note's channel: for every note of every track in the order
// they are rendered, before any is.
NoteSound chooseNoteSound(const PlaybackNote& note, CompileState& state, const TrackContext& track);
// The events that a note's own pitch curve appends at the most.
std::size_t curveEventBound(const PlaybackNote& note, const NoteSound& sound);
// Appends the note's set-up and pitch events on the channel chosen for it,
// and its attack/release edges. Returns the channel the note sounds on.
int renderNote(const PlaybackNote& note, const NoteSound& sound, TrackContext& track,
               std::vector<Event>& events, std::vector<NoteEdge>& edges);

void addChannelSetup(std::vector<Event>& events, int channel, int program, int bank, int volume, int pan);
void addSlidePitchBends(std::vector<Event>& events, int channel, long long start, long long end,
                        const std::vector<SlideType>& slides);

// Automation: the instrument, volume and balance lanes of a track on a
// channel for timeline ticks in [rangeStart, rangeEnd).
void addLaneEvents(std::vector<Event>& events, const TrackLanes& lanes, const TimeBase& time, bool audible,
                   int channel, long long rangeStart, long long rangeEnd);
// The number of events addLaneEvents appends for an audible track.
std::size_t laneEventCount(const TrackLanes& lanes, const TimeBase& time, long long rangeStart,
                           long long rangeEnd);

} // namespace zoza::midi
