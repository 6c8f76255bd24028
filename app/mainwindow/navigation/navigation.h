#pragma once

// Cursor navigation and scrolling: selecting a track or a bar, following the
// cursor in the score view and the panes around it, centring on it, the
// multitrack view's track row, the editor's focus, the moves to a bar's or the
// score's ends and the selection by key, keeping the cursor bar in view, and
// scrolling while a drag selection runs. Registers "Navigate_BarStart" ...
// "Navigate_SelectFileEnd", the bar, track and marker moves and
// "Edit_SelectAll". Also filters the window's keys and wheel: digits
// reach their actions wherever the focus is, and the wheel scrolls the score
// from anywhere in the window.

#include "command_registry.h"
#include "preferences.h"
#include "score_session.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class PianoRollView;
class QAction;
class QComboBox;
class QEvent;
class QMainWindow;
class QObject;
class QScrollArea;
class QTableWidget;
class QWidget;
class ScorePage;

namespace zoza::window {

class Navigation {
  public:
    struct Context {
        ScoreSession& session;
        const Preferences& preferences; // the layout
        // Whose keys and wheel are filtered; its status bar's message is
        // cleared when the cursor is followed.
        QMainWindow& window;
        ScorePage& scoreView; // the cursor, the selection, the systems
        QScrollArea& scrollArea;
        const QHash<QString, QAction*>& actions; // digits reach them by shortcut
        // The lower pane's widgets, made before the navigation: the mixer's
        // row follows the track, the overview's cell the cursor; the wheel
        // over the mixer's column scrolls the overview.
        QTableWidget* const& mixer;
        QTableWidget* overview;
        QWidget* const& mixerColumn;
        QComboBox* const& trackSelector; // "CurrentTrackSelector"
        const bool& multitrack;
        // The cursor as last noted, the note-input duration a sounding beat
        // under a moved cursor gives, and the first digit of a two-digit fret
        // (dropped by every move).
        Selection& rememberedCursor;
        zoza::Json& inputDuration;
        int& pendingFretDigit;
        std::function<bool()> playbackRunning;
        // Playback follows the newly selected track.
        std::function<void()> refollowPlayhead;
        std::function<void(int force)> syncActionStates;
        std::function<void()> updateStatusBar;
        std::function<void()> updateTrackNumberColumn;
        std::function<void()> repaintTrackLabels; // the multitrack view's gutter
        // The overview's cell width.
        std::function<int()> overviewCellSize;
        // The piano roll's view, null while there is none.
        std::function<PianoRollView*()> pianoRollView;
        // The semitones the roll adds to a track's sounding pitches.
        std::function<int(int track)> displayTransposition;
        // The transport's seek to a bar (toStart: the score's start) and the
        // bar playback is in; the bars the marker strip shows markers at.
        std::function<void(int bar, bool toStart)> seekToBar;
        std::function<int()> playbackBar;
        std::function<QList<int>()> markerBars;
        // The message for a command that cannot be carried out.
        std::function<void(const QString& label)> reportNotImplemented;
    };

    explicit Navigation(Context context);

    // "Navigate_BarStart" ... "Navigate_SelectFileEnd", "Bar_First" ...
    // "Bar_Next", the track moves, "Marker_Previous" / "Marker_Next" and
    // "Edit_SelectAll" at their steps.
    void registerCommands(CommandRegistry& registry);

    // The window's key and wheel filter; false: not handled here.
    bool filterEvent(QObject* watched, QEvent* event);

    void selectTrack(int track);
    void selectBar(int bar);
    void followCursor(bool ensureVisible);
    void centerOnCursor();
    void scrollToTrackRow();
    void restoreEditorFocus();
    // The cursor of the score view.
    Selection cursor() const;
    // Notes the cursor: leaving a bar lets its unfinished state be flagged,
    // and a sounding beat under a moved cursor gives the input duration.
    void rememberCursor();
    // "Navigate_BarStart" ... "Navigate_SelectFileEnd".
    void moveToBoundary(const QString& id);
    // "Edit_SelectAll": every bar of the cursor's track.
    void selectAllBars();
    // To the next or previous marker from the cursor bar (the playing bar
    // while playing).
    void jumpToMarker(bool next);
    // Shift+Left or Shift+Right (byBar with Ctrl) from the keyboard.
    void extendSelection(int key, bool byBar);
    // In the piano-roll layout, whenever the window's track, voice or bar is
    // not the one the roll last followed (whatever moved it): the roll on
    // that track and voice, its cursor at the start of that bar, where the
    // status bar says a typed note goes. Called wherever the window's
    // cursor is shown.
    void pianoRollToCursor();
    // In the horizontal layouts: scrolls so the cursor bar stays in view.
    void keepBarVisible();
    // Scrolls near the viewport's edges while a drag selection runs; runs
    // every 30 ms from the drag's start until the mouse is released.
    void onDragAutoScroll();
    QTimer& dragAutoScrollTimer() { return autoScrollTimer; }

  private:
    // In the piano-roll layout: the roll's cursor to a bar's tick, its
    // selection cleared or, with select, the notes from the selection's
    // anchor to there.
    void movePianoRollTo(int bar, qint64 tick, bool select);

    // The window's cursor the roll was last placed on (or found already on).
    struct FollowedCursor {
        const zoza::Score* score = nullptr;
        int track = 0;
        int voice = 0;
        int bar = 0;
        bool operator==(const FollowedCursor&) const = default;
    };

    Context context;
    std::optional<FollowedCursor> pianoRollFollowed;
    QTimer autoScrollTimer;
    bool wheelResendGuard = false;
};

} // namespace zoza::window
