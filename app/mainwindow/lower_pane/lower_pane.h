#pragma once

// The lower pane under the score: the track mixer (one row per track: number
// or multitrack switch, name, solo and mute, port, channels, instrument,
// volume and pan), the track overview with its marker header, and the
// splitter between the score and the pane. The window makes the widgets and
// lays them out; this fills and sizes them, and turns the mixer's cells into
// edits.
//
// The mixer's volume, pan, solo and mute edits are undo steps of their own
// that write the track's values into the session's document in place (the
// compiled score does not change: playback takes them from the document);
// its port and channel edits go through the window's commit path.

#include "score_session.h"
#include "window_types.h"

#include "memory_undo_stack.h"
#include "score_changes.h"
#include "zoza_json.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PatchLibrary;
class QColor;
class QTableWidget;
class QTableWidgetItem;
class QWidget;
class ScorePage;
class TrackOverview;
struct Preferences;

namespace zoza {
struct Track;
} // namespace zoza

namespace zoza::window {

class LowerPane
{
public:
    struct Context
    {
        // The score the pane shows; the mixer's own undo steps write the
        // tracks' mixer values into its document.
        const ScoreSession& session;
        const Preferences& preferences;                   // "View/TimelineSize", the ports' patch names
        const std::shared_ptr<PatchLibrary>& patchLibrary; // replaced when the patch names change
        const bool& multitrack;                            // the multitrack view is on
        QWidget& window;  // parent of the menus and dialogs, its font and the splitter
        ScorePage& scoreView; // cursor, selection, shown tracks, mix automation
        QTableWidget& mixer;
        TrackOverview& overview;

        std::function<bool()> playbackRunning;
        std::function<qint64()> playbackScoreTick;
        std::function<Selection()> cursor;
        std::function<void(int track)> selectTrack;
        std::function<void()> stopPlayback;
        // The track properties dialog (instrument: its instrument page).
        std::function<void(bool instrument)> trackProperties;
        // The commit path: a step of changed document parts, and a step the
        // pane applies itself.
        std::function<void(const QString& label, zoza::editing::ScoreChanges changes, Selection after)> commitChanges;
        std::function<void(std::unique_ptr<ScoreEditCommand> step)> pushUndoStep;
        // After the tracks' mute or solo switches changed, and after the
        // user set the volume or pan (key) of tracks: playback takes them
        // (the values stand over the sequence's automation on those
        // tracks' channels), the title shows the unsaved mark.
        std::function<void()> pushMixerToPlayback;
        std::function<void(const std::vector<int>& tracks, const char* key)> pushMixerValues;
        std::function<void()> updateWindowTitle;
        // Live controller messages: the transport's output (with its port
        // byte), and the preview output when the track has its own device.
        std::function<void(const std::vector<std::uint32_t>& messages)> sendTransportMessages;
        std::function<void(const std::vector<std::uint32_t>& messages)> sendPreviewMessages;
        std::function<int(const zoza::Json& track)> trackOutputDevice;
        // After the multitrack view's shown tracks changed: the piano roll's
        // tracks, the view following the cursor (or the playhead afresh).
        std::function<void(bool layoutChanged)> applyPianoRollView;
        std::function<void(bool ensureVisible)> followCursor;
        std::function<void()> refollowPlayhead;
    };

    explicit LowerPane(Context context);
    ~LowerPane();

    // The splitter's lower part as high as the mixer and the overview need,
    // leaving the score at least 180 px.
    void fit();
    // The fit once the events already waiting are handled; the requests
    // made before it runs share it. fitPending() holds until it ran.
    void requestFit();
    bool fitPending() const { return fitQueued; }
    // The row height and fonts of the interface size ("View/TimelineSize");
    // fits the pane when the row height changed.
    void applyInterfaceSize();
    // The mixer's first column: track numbers, or the multitrack switches.
    void updateTrackNumberColumn();
    // The overview's markers from the measure headers.
    void updateMarkerHeader();
    // The colour of a track in the overview ("color", else one by index).
    QColor trackColour(int track) const;
    // The overview's rows, columns, bar headers and content flags.
    void setOverviewContent();
    void refreshOverviewCell(int track, int bar);
    // The mixer's instrument column at a score tick (mix automation applied).
    void updateInstrumentColumn(qint64 tick);
    // Display name of a program on a compiled track (-1: the track's own).
    QString instrumentName(const zoza::Track& track, int trackIndex, int program) const;
    // The overview marks the cursor and the selection.
    void showCursor(const Selection& at);

    // Mixer row `track` from the document and the compiled score: its text
    // columns, switches and sliders (the instrument column follows the cursor).
    void fillMixerRow(int track);
    // One undo step setting "volume" or "balance" to a slider step (0..16, pan
    // shifted by 8) on every track whose main channel shares the track's channels.
    void mixerControl(int track, const char* key, int value);
    // Live controller messages while a slider is dragged; no document change.
    void previewMixerValue(int track, const char* key, int value);
    // One undo step setting "isSolo" or "isMute" of one track.
    void trackSwitch(int track, const char* key, bool on);
    // The channel menu of the mixer's "Ch1" (effect false) or "Ch2" cell.
    void showChannelMenu(int track, bool effect);
    // The mixer's double-click on a row's cell, by column.
    void onMixerCellDoubleClicked(int row, int column);
    // A multitrack visibility button of the mixer's first column changed.
    void onMixerItemChanged(QTableWidgetItem* item);

private:
    // The song's tracks when the mixer may act on `track` now (a score that
    // is neither loading nor saving holds it); null otherwise.
    const zoza::Json* mixerTracks(int track) const;
    // The cell of column 8 ("volume") or 9 ("balance") from its stored value.
    QWidget* createMixerSlider(int track, const char* key, int storedValue);
    // The switches and sliders of mixer row `track` of the session's score.
    void buildMixerRow(int track);

    Context context;
    bool fitQueued = false;
    const std::shared_ptr<zoza::Score>& score;
    QTableWidget* mixer;
    TrackOverview* overview;
    ScorePage* scorePage;
};

} // namespace zoza::window
