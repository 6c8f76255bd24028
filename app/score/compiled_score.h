#pragma once

// The compiled, read-only view of a score document: plain records for the
// score, its tracks, their bars, the bars' beats and the beats' notes, with
// every value validated, converted and laid out in ticks (tick_grid.h: 960 to
// the quarter note, 3840 to the whole note; the first bar starts at tick 960).
//
// Built only by zoza::compileScore (a whole score) and compileBar (one bar).
// Once a score is shared it is read-only, except on the interface thread:
// the notation layout writes Track::notationShift, a per-measure edit replaces
// one Bar by move assignment, and the main window keeps Bar::mismatchDeferred.
//
// Enumerated members hold the document's enumeration value as it is: a value
// outside the named ones is carried through unchanged (every int is a valid
// value of these types).

#include <optional>
#include <string>
#include <vector>

#include "tick_grid.h"
#include "zoza_json.h"

namespace zoza {

// A note's "type" ("NoteType"); the default object holds None.
enum class NoteType : int { None = 0, Normal = 1, Tied = 2, Dead = 3 };

// A beat's "status" ("BeatStatus"); an empty beat takes no time.
enum class BeatStatus : int { Empty = 0, Normal = 1, Rest = 2 };

// A measure header's "tripletFeel" ("TripletFeel"): pairs of straight eighths
// or sixteenths are played swung.
enum class TripletFeel : int { None = 0, Eighths = 1, Sixteenths = 2 };

// A measure's "lineBreak" ("LineBreak"): Break starts a new line at the bar,
// NoBreak keeps the bar on the line of the one before.
enum class LineBreak : int { None = 0, Break = 1, NoBreak = 2 };

// A beat's octave marking ("Octave"): 8va, 15ma, 8vb, 15mb.
enum class Octave : int { None = 0, OctaveUp = 1, TwoOctavesUp = 2, OctaveDown = 3, TwoOctavesDown = 4 };

// A beat's stem direction ("VoiceDirection").
enum class VoiceDirection : int { Automatic = 0, Up = 1, Down = 2 };

// A beat's stroke and pick stroke ("BeatStrokeDirection").
enum class StrokeDirection : int { None = 0, Up = 1, Down = 2 };

// A beat's "slapEffect" ("SlapEffect").
enum class SlapEffect : int { None = 0, Tapping = 1, Slap = 2, Pop = 3 };

// How a grace note leads into its note ("GraceEffectTransition").
enum class GraceTransition : int { None = 0, Slide = 1, Bend = 2, Hammer = 3 };

// One entry of a note's "slides" ("SlideType").
enum class SlideType : int {
    InFromAbove = -2,
    InFromBelow = -1,
    Shift = 1,
    Legato = 2,
    OutDownwards = 3,
    OutUpwards = 4,
};

// The kind of a note's harmonic; None without one.
enum class HarmonicType : int { None = 0, Natural = 1, Artificial = 2, Tapped = 3, Pinch = 4, Semi = 5 };

// One point of a bend or tremolo-bar curve.
struct BendPoint
{
    int position = 0;
    int value = 0;
    bool vibrato = false;

    bool operator==(const BendPoint&) const = default;
};

// The grace note of a note ("GraceEffect").
struct Grace
{
    int fret = 0;       // -1..255
    int velocity = 0;   // 0..127
    int duration = 0;   // note value, a power of two in 1..128
    GraceTransition transition = GraceTransition::None;
    bool isDead = false;
    bool isOnBeat = false;

    bool operator==(const Grace&) const = default;
};

struct Note
{
    int string = 0; // 1..stringCount; 1 is the string of Track::tuning[0]
    int fret = 0;   // -1..255
    NoteType type = NoteType::None;
    int velocity = 0;
    bool ghostNote = false;
    bool hammer = false;
    bool letRing = false;
    bool palmMute = false;
    bool vibrato = false;
    bool accentuatedNote = false;
    std::vector<SlideType> slides; // in document order
    Octave octave = Octave::None; // copy of the beat's octave marking
    bool swapAccidentals = false;
    double durationPercent = 1.0; // sounding fraction of the written length, (0, 1000]
    int tremoloPicking = 0;       // 8, 16 or 32; 0 without tremolo picking
    std::optional<Grace> grace;
    bool heavyAccentuatedNote = false;
    int leftHandFinger = -1;
    int rightHandFinger = -1;
    bool staccato = false;
    HarmonicType harmonicType = HarmonicType::None;
    int harmonicPitch = 0;
    int harmonicOctave = 0;
    int harmonicFret = 12;
    int trillFret = -1; // -1 without a trill
    int trillDuration = 16;
    std::vector<BendPoint> bend; // ascending position, equal positions in document order

    bool operator==(const Note&) const = default;
};

struct Beat
{
    int voice = 0;         // 0 or 1
    int start = 0;         // absolute first tick
    int durationTicks = 0; // also computed for empty beats
    int durationValue = 0; // 1 whole, 2 half, 4 quarter, ...
    BeatStatus status = BeatStatus::Empty;
    int tupletEnters = 0;
    int tupletTimes = 0;
    bool isDotted = false;
    std::string text;
    std::string chordName;
    int mixTempo = 0; // tempo of the beat's mix table change; 0 without one
    int wahValue = -1;
    bool wahDisplay = false;
    std::vector<Note> notes;
    Octave octave = Octave::None;
    VoiceDirection beamDirection = VoiceDirection::Automatic;
    bool breakBeam = false;
    bool forceBeam = false;
    bool forceBracket = false;
    int breakSecondary = 0;
    SlapEffect slapEffect = SlapEffect::None;
    StrokeDirection pickStroke = StrokeDirection::None;
    StrokeDirection strokeDirection = StrokeDirection::None;
    int strokeValue = 16;
    bool vibrato = false;
    bool fadeIn = false;
    bool hasRasgueado = false;
    std::vector<BendPoint> tremoloBar; // ascending position
    zoza::Json chord;              // copy of "effect"."chord", or null
    zoza::Json mixTableChange;     // copy of "effect"."mixTableChange" when an object, or null

    bool operator==(const Beat&) const = default;
};

// One measure of one track, joined with the measure header it selects.
struct Bar
{
    int numerator = 0;   // 1..128
    int denominator = 0; // 1..128
    int start = 0;       // first tick
    int length = 0;      // numerator * ticksPerWhole / denominator
    int headerIndex = 0; // 0..barCount - 1
    bool isRepeatOpen = false;
    bool hasDoubleBar = false;
    int repeatClose = -1; // -1: closes no repeat
    int repeatAlternative = 0;
    std::string markerTitle;
    std::vector<Beat> beats; // voice 0's beats in order, then voice 1's
    int keySignature = 0;    // -7..7
    int keyMinor = 0;        // 0..1
    TripletFeel tripletFeel = TripletFeel::None;
    bool hasMarker = false;
    std::vector<int> beams;
    bool reachedByJump = false; // set only in the playback compiler's own copy
    LineBreak lineBreak = LineBreak::None;
    std::string direction;
    std::string fromDirection;
    bool durationMismatch = false; // a used voice's exact length differs from length by > 0.01
    bool mismatchDeferred = false; // kept by the main window
    double voiceLength[2] = {0.0, 0.0}; // exact summed length of the voice's non-empty beats
    bool voiceUsed[2] = {false, false}; // the voice holds a beat that is not empty

    bool operator==(const Bar&) const = default;
};

struct Track
{
    std::string name;
    int stringCount = 0; // 1..16, the size of tuning
    int offset = 0;      // capo fret, 0..36
    int channel = 0;     // 0..255
    int instrument = 0;  // MIDI program, -1..127
    bool isPercussionTrack = false;
    std::vector<int> tuning; // open-string MIDI pitch; element 0 is string 1
    std::vector<Bar> bars;   // one per measure, Score::barCount of them
    int notationShift = 0;   // written by the notation layout
    int clefTranspose = 0;   // -48..48
    int effectChannel = 0;   // 0..255
    bool is12StringedZororoTrack = false;
    bool isBanjoTrack = false;

    bool operator==(const Track&) const = default;
};

struct Score
{
    zoza::Json document; // the compiled document, every track's forceChannels false
    std::string title;
    std::string artist;
    int tempo = 120;  // quarter notes per minute, 1..1000
    int barCount = 0; // number of measure headers, 1..100,000
    std::vector<Track> tracks;

    bool operator==(const Score&) const = default;
};

} // namespace zoza
