#pragma once

// The compiled, read-only view of a score document: plain records for the
// score, its tracks, their bars, the bars' beats and the beats' notes, with
// every value validated, converted and laid out in ticks (960 to the quarter
// note, 3840 to the whole note; the first bar starts at tick 960).
//
// Built only by zoza::compileScore (a whole score) and compileBar (one bar).
// Once a score is shared it is read-only, except on the interface thread:
// the notation layout writes Track::notationShift, a per-measure edit replaces
// one Bar by move assignment, and the main window keeps Bar::mismatchDeferred.

#include <optional>
#include <string>
#include <vector>

#include "zoza_json.h"

namespace zoza {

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
    int transition = 0; // 0 none, 1 slide, 2 bend, 3 hammer
    bool isDead = false;
    bool isOnBeat = false;

    bool operator==(const Grace&) const = default;
};

struct Note
{
    int string = 0; // 1..stringCount; 1 is the string of Track::tuning[0]
    int fret = 0;   // -1..255
    int type = 0;   // NoteType: 1 normal, 2 tied, 3 dead
    int velocity = 0;
    bool ghostNote = false;
    bool hammer = false;
    bool letRing = false;
    bool palmMute = false;
    bool vibrato = false;
    bool accentuatedNote = false;
    std::vector<int> slides; // slide type numbers, in document order
    int octave = 0;          // copy of the beat's octave marking
    bool swapAccidentals = false;
    double durationPercent = 1.0; // sounding fraction of the written length, (0, 1000]
    int tremoloPicking = 0;       // 8, 16 or 32; 0 without tremolo picking
    std::optional<Grace> grace;
    bool heavyAccentuatedNote = false;
    int leftHandFinger = -1;
    int rightHandFinger = -1;
    bool staccato = false;
    int harmonicType = 0; // 1 natural, 2 artificial, 3 tapped, 4 pinch, 5 semi; 0 none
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
    int status = 0;        // 0 empty, 1 normal, 2 rest
    int tupletEnters = 0;
    int tupletTimes = 0;
    bool isDotted = false;
    std::string text;
    std::string chordName;
    int mixTempo = 0; // tempo of the beat's mix table change; 0 without one
    int wahValue = -1;
    bool wahDisplay = false;
    std::vector<Note> notes;
    int octave = 0;
    int beamDirection = 0;
    bool breakBeam = false;
    bool forceBeam = false;
    bool forceBracket = false;
    int breakSecondary = 0;
    int slapEffect = 0;
    int pickStroke = 0;
    int strokeDirection = 0;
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
    int length = 0;      // numerator * 3840 / denominator
    int headerIndex = 0; // 0..barCount - 1
    bool isRepeatOpen = false;
    bool hasDoubleBar = false;
    int repeatClose = 0; // -1: closes no repeat
    int repeatAlternative = 0;
    std::string markerTitle;
    std::vector<Beat> beats; // voice 0's beats in order, then voice 1's
    int keySignature = 0;    // -7..7
    int keyMinor = 0;        // 0..1
    int tripletFeel = 0;     // 0 none, 1 eighths, 2 sixteenths
    bool hasMarker = false;
    std::vector<int> beams;
    bool reachedByJump = false; // set only in the playback compiler's own copy
    int lineBreak = 0;          // 0 none, 1 break here, 2 no break here
    std::string direction;
    std::string fromDirection;
    bool durationMismatch = false; // a used voice's exact length differs from length by > 0.01
    bool mismatchDeferred = false; // kept by the main window
    double voiceLength[2] = {0.0, 0.0}; // exact summed length of the voice's non-empty beats
    bool voiceUsed[2] = {false, false}; // the voice holds a beat whose status is not 0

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
