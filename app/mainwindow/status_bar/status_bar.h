#pragma once

// The status bar's eight panels, by index: 0 page, 1 position, 2 meter,
// 3 bar validity, 4 track, 5 title, 6 time, 7 chord. The window makes the
// panels and places them; this fills them for the cursor. While stopped the
// chord panel follows 250 ms after the cursor settles; while playing it
// names the chord that sounds. A status bar message takes the title's place.

#include "chord_recognition.h"
#include "score_session.h"
#include "sequence.h"
#include "window_types.h"

#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <tuple>

class InformationPanel;
class QStatusBar;
class ScorePage;

// The status bar's song line: "Artist - Title (Subtitle)", parts left out when empty.
QString statusTitleText(const QString& title, const QString& artist, const QString& subtitle);

namespace zoza::window {

class StatusBar
{
public:
    struct Context
    {
        const ScoreSession& session;
        ScorePage& scoreView; // cursor, selection, pages
        QStatusBar& messages; // the window's status bar and its message
        const std::array<InformationPanel*, 8>& panels;
        std::function<bool()> playbackRunning;
        // The transport's play position on its timeline, and the score tick
        // it stands at.
        std::function<qint64()> playerPosition;
        std::function<qint64()> playbackScoreTick;
        std::function<Selection()> cursor;
        // Semitones a track's pitches are shown away from their sound.
        std::function<int(int track)> displayTransposition;
    };

    explicit StatusBar(Context context);

    // Every panel for the cursor (nothing without a score with tracks).
    void refresh();
    // The title panel: the status bar's message while there is one, else the
    // song's title line.
    void showTitleOrMessage();
    // The chord panel's timer: stopped, or started to show the chord at the
    // cursor after `milliseconds`.
    void holdChord();
    void showChordAfter(int milliseconds);
    // The chord panel is still to be filled by its timer.
    bool chordPending() const { return chordTimer.isActive(); }
    // Playback jumped: the chord is recognised afresh.
    void forgetChord();
    // A panel's fixed width from its text.
    static void fitPanelWidth(InformationPanel* panel);

private:
    // While playing: the chord sounding at a score tick.
    void updateChord(qint64 tick);
    // The chord timer: the chord at the cursor or of the selection.
    void onChordTimer();
    // The chord panel's name of a recognised root and type, as the cursor
    // track shows it.
    QString chordPanelText(int root, int type, qint64 from, qint64 to, bool range) const;

    struct ShownChord
    {
        int root = 0;
        int type = 0;
        bool found = false;
        int bar = -1;
        int track = -1;
    };

    Context context;
    QString title;
    QTimer chordTimer;
    zoza::ChordRecognizerState recognizerState;
    ShownChord lastChord;
    // The score's sequence for the time panel, kept for one score state.
    zoza::midi::Sequence timing;
    std::tuple<const void*, int, int> timingKey{nullptr, -1, -1};
};

} // namespace zoza::window
