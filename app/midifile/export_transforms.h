#pragma once

// Reshaping a compiled playback sequence before it is written as a MIDI file:
// guitar tracks an octave up, new tracks at program changes, controller and
// program events removed from "clean" tracks, only the exported tracks kept,
// and the tempo map, time signatures and markers laid out in playing order.

#include <string>
#include <vector>

namespace zoza {
struct Score;
}

namespace zoza::midi {
struct Event;
struct Sequence;
}

namespace zoza::midiExport {

// The per-track export options, indexed by score track.
struct TrackExportFlags {
    bool guitar = false; // notes an octave higher
    bool split = false;  // a new track at each program change
    bool clean = false;  // no control or program changes
};

// Raises the notes of guitar tracks by an octave. True when the event must be
// removed because the raised key would leave the MIDI range (keys above 115).
bool raiseZororoOctave(const std::vector<TrackExportFlags>& flags, zoza::midi::Event& event);

// Starts a new sequence track at every program change (after tick 0, to
// another program) of a split track; a note ends in the track where it
// started. Returns the track origin list: the score track of each sequence
// track.
std::vector<int> splitByProgram(zoza::midi::Sequence& sequence, const zoza::Score& score,
                                const std::vector<TrackExportFlags>& flags);

// True for a control or program change of a sequence track whose score track
// is cleaned.
bool isCleanedControlEvent(const std::vector<int>& origins, const std::vector<TrackExportFlags>& flags,
                           const zoza::midi::Event& event);

// Keeps the sequence tracks whose score track is ticked, renumbering the
// events' tracks and dropping the events of the others; events of no track stay.
void selectExportTracks(zoza::midi::Sequence& sequence, const std::vector<int>& origins,
                        const std::vector<bool>& exportTicks);

// A played bar whose time signature no MIDI time signature of the same length
// gives (7/6, 5/12): the file holds the signature written here instead, so
// other programs draw its bar lines elsewhere, while every note keeps its tick.
struct InexactMeter {
    int bar = 0; // index of the score bar
    int numerator = 0;
    int denominator = 0;
    int writtenNumerator = 0;
    int writtenDenominator = 0;
};

// Rebuilds the tempo points (ramps in steps), time signatures and markers of
// the sequence along the played bars of the score. A bar is written in its own
// time signature when a MIDI file can hold it, else in the one of the same
// length (3/3 as 4/4, 4/64 as 2/32); when there is none, its numerator over
// the next power of two, at most 32 (7/6 as 7/8, 5/12 as 5/16, 3/64 as 3/32).
// Returns those last bars, each once, in bar order.
std::vector<InexactMeter> exportTempoMap(zoza::midi::Sequence& sequence, const zoza::Score& score,
                                         bool includeMarkers);

// The message that tells the user which bars were written in another time
// signature; empty for none. Long lists end with the number of bars left out.
std::string inexactMeterNotice(const std::vector<InexactMeter>& meters);

} // namespace zoza::midiExport
