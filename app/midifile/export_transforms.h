#pragma once

// Reshaping a compiled playback sequence before it is written as a MIDI file:
// guitar tracks an octave up, new tracks at program changes, controller and
// program events removed from "clean" tracks, only the exported tracks kept,
// and the tempo map, time signatures and markers laid out in playing order.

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

// Rebuilds the tempo points (ramps in steps), time signatures and markers of
// the sequence along the played bars of the score. A bar whose time signature
// has no MIDI form of the same length (7/6, 5/12) fails the export with
// std::runtime_error naming the bar, so that no file puts bar lines where the
// score has none; 3/3 is written 4/4, 4/64 2/32.
void exportTempoMap(zoza::midi::Sequence& sequence, const zoza::Score& score, bool includeMarkers);

} // namespace zoza::midiExport
