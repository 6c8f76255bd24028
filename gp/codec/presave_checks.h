#pragma once

// Checks that refuse, before a byte is written, a score that a GP5 file
// cannot hold, all made in one walk of the song (SongChecks). Each stops at
// the first problem in walk order (tracks, measures, voices, beats, notes),
// replaces *report (when given) by the place {"track", "bar", "voice",
// "beat", "string"} and throws std::runtime_error with a message that names it.

#include <exception>
#include <optional>

#include "zoza_json.h"

namespace zoza::gp {

// The checks of a song, made in one walk; each method raises its check's
// first refusal:
//   notePitches       every note and grace note must sound at a MIDI pitch
//                     from 0 to 127;
//   oneNotePerString  every note must lie on a valid string, at most one
//                     note per string and beat;
//   gp5Beats          every beat must have a rhythm and a chord name GP5
//                     holds exactly: a tuplet GP5 stores (its second number
//                     is implied by its first, so 5:3 would read back as
//                     5:4), and a chord name of at most 22 characters; a
//                     refused beat is reported with "string" -1.
class SongChecks {
  public:
    // `readOrder`: also tell whether the notes are in canonical order.
    explicit SongChecks(const zoza::Json& document, bool readOrder = false);

    void notePitches(zoza::Json* report) const { pitches_.raise(report); }
    void oneNotePerString(zoza::Json* report) const { strings_.raise(report); }
    void gp5Beats(zoza::Json* report) const { beats_.raise(report); }
    // Whether a beat holds a mix table change between beats
    // (hasUnalignedMixEvent); unknown when the walk stopped before the end.
    std::optional<bool> unalignedMixEvent() const { return unalignedMixEvent_; }
    // isInCanonicalOrder of the document; unknown when not asked for or when
    // the walk did not read every beat's notes.
    std::optional<bool> inCanonicalOrder() const { return inCanonicalOrder_; }

  private:
    // A check's first refusal (or the error it met) and the place it named.
    struct Outcome {
        std::exception_ptr error;
        zoza::Json place;
        void raise(zoza::Json* report) const;
    };
    Outcome pitches_;
    Outcome strings_;
    Outcome beats_;
    std::optional<bool> unalignedMixEvent_;
    std::optional<bool> inCanonicalOrder_;
};

// Whether the beat's mix table change was imported at a place between beats
// (a "_gpifOffset" other than 0), which GP5 cannot hold.
bool hasUnalignedMixEvent(const zoza::Json& beat);

} // namespace zoza::gp
