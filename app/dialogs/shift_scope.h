#pragma once

// The "Apply to" choice of the pitch-moving tools (transpose, modal shift): a
// bar range, the score view's selection or the whole track, for the cursor
// track or every track; its settings under the tool's own group; and the walk
// over the notes it chooses.

#include "zoza_json_fwd.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace zoza {
class IniSettings;
}
class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;

namespace zoza::dialogs {

// A range selection of the score view: 0-based bars (-1: none), ticks with
// both ends included, the cursor voice and whether it covers every voice.
struct ScopeSelection {
    int firstBar = -1;
    int lastBar = -1;
    qint64 firstTick = 0;
    qint64 lastTick = 0;
    int voice = 0;
    bool allVoices = false;
};

class ShiftScope {
  public:
    // Scope codes as stored in the settings.
    enum Code { BarRange = 0, SelectionOnly = 1, WholeTrack = 2 };

    // `prefix` names the radios ("<prefix>BarRange", "<prefix>Selection",
    // "<prefix>WholeTrack") and the check box ("<prefix>AllTracks");
    // `allTracksText` is the check box's text. The group is "Apply to", with
    // "Whole track" checked and both bar spin boxes at bar + 1, disabled.
    ShiftScope(const QString& prefix, const QString& allTracksText, int barCount, int bar);

    // Reads "<group>/AllTracks", "<group>/Scope" and, only for a saved bar
    // range, "<group>/First" and "<group>/Last" (default bar + 1). Nothing
    // when `settingsPath` is empty.
    void restore(const QString& settingsPath, const QString& group, int bar);
    // Writes the same four keys (the caller's write of the settings file).
    void save(zoza::IniSettings& settings, const QString& group) const;
    // Takes the selection, enables "Selection only" and checks it when
    // `preselect` is set.
    void setSelection(const ScopeSelection& chosen, bool preselect);

    Code code() const;
    // First and last 0-based bar of the scope (the last may lie below the first).
    int firstBarIndex() const;
    int lastBarIndex() const;

    // For every track in scope (the cursor track, or every track), skipping
    // percussion tracks: onTrack(index) once, then visit(note, track) for every
    // note of the bars, voices and beats in scope that is not a dead note.
    void forEachNote(zoza::Json& song, int track, const std::function<void(int track)>& onTrack,
                     const std::function<void(zoza::Json& note, int track)>& visit) const;

    QGroupBox* group = nullptr;
    QRadioButton* barRange = nullptr;
    QRadioButton* selectionOnly = nullptr;
    QRadioButton* wholeTrack = nullptr;
    QCheckBox* allTracks = nullptr;
    QSpinBox* firstBar = nullptr;
    QSpinBox* lastBar = nullptr;
    ScopeSelection selection;
    int savedScope = WholeTrack;
};

// The pitch class of `pitch` in 0..11, for negative pitches as well.
int pitchClassOf(int pitch);

} // namespace zoza::dialogs
