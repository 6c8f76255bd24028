#pragma once

// The instrument views: the piano keyboard, the fretboard and the drum
// machine in tool bars of their own, their display-mode and scale buttons,
// their visibility settings, note entry from them at the cursor, their
// refresh for the cursor or the play position, the keyboard view's scale
// (shared by the fretboard and the piano roll's stripes) and the scale
// commands that set it.

#include "command_registry.h"
#include "editing_targets.h"
#include "score_session.h"
#include "sequence.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <set>
#include <vector>

class Fretboard;
class PercussionPads;
class PianoKeyboard;
class QAction;
class QToolBar;
class QToolButton;
class QWidget;
class ScorePage;

namespace zoza::window {

class InstrumentViews
{
public:
    struct Context
    {
        const ScoreSession& session;
        ScorePage& scoreView; // cursor, selection, playhead
        // The window: its style, its visibility, the dialogs' parent and the
        // owner of the drum pads' shortcut actions.
        QWidget& window;
        const QString& settingsPath;
        QHash<QString, QAction*>& actions; // the drum pads' actions join them
        // The tool bar host's parts: an instrument tool bar (with its dotted
        // grip) under it, one of the buttons beside an instrument, and a
        // tool bar placed in a row of its own in the top area.
        std::function<QToolBar*(const QString& title)> makeToolbar;
        std::function<QToolButton*(QWidget* parent)> makeControlButton;
        std::function<void(QToolBar* toolbar)> placeToolbar;
        // The user showed or hid a tool bar: the host's layout is stored.
        std::function<void()> layoutChanged;
        std::function<void(const QString& id, const QString& label)> dispatchCommand;
        std::function<bool()> playbackRunning;
        std::function<qint64()> playbackScoreTick;
        std::function<Selection()> cursor;
        std::function<int(int track)> displayTransposition;
        // Note entry through the score's editing: the Enter/digit key `key`
        // with a fret instead of the typed digit; a pitch (drum note) placed on
        // a free string, preferring `string` (-1 none); the pending first digit
        // of a two-digit fret dropped; the focus back to the editor.
        std::function<void(int key, int fret)> editWithFret;
        std::function<void(int pitch, int string)> editWithPitch;
        std::function<void()> forgetFretDigit;
        std::function<void()> restoreEditorFocus;
        std::function<void(MeasureStep step)> pushMeasureStep;
        // The piano roll shows, and takes the scale stripes and the beat's
        // pitches from a refresh.
        std::function<bool()> pianoRollShown;
        std::function<void(const std::set<int>& beatPitches)> showPianoRollHighlights;
        // The scale commands: per compiled track the semitones its notation
        // staff adds, the score view's range, and the preview player.
        std::function<std::vector<int>()> trackNotationShifts;
        std::function<zoza::editing::RangeSelection()> rangeSelection;
        std::function<bool()> previewDeviceChosen;
        std::function<void(zoza::midi::Sequence sequence, int device)> playPreview;
        std::function<void()> stopPreview;
        std::function<int(const zoza::Json& track)> trackOutputDevice;
    };

    explicit InstrumentViews(Context context);

    // The drum machine's pad shortcuts ("DrumMachine_Pad1".."16").
    void registerCommands(CommandRegistry& registry);

    // Building the tool bars (hidden; the window restores their visibility).
    void createKeyboard();
    void createFretboard();
    void createPercussion();

    QToolBar* keyboardToolbar = nullptr;
    QToolBar* fretboardToolbar = nullptr;
    QToolBar* percussionToolbar = nullptr;
    // Set once the window restored the stored visibility: later changes are
    // the user's and are stored.
    bool instrumentViewsRestored = false;

    // The keyboard view's display mode (5 "Beat & Scale" shows a scale), its
    // scale root (0..11) and scale (library index, -1 none).
    int keyboardMode = 4;
    int keyboardScaleRoot = 0;
    int keyboardScaleType = -1;
    // Writes "Keyboard/Mode", "Keyboard/ScaleRoot", "Keyboard/ScaleType" and
    // "Keyboard/ScaleLibraryVersion".
    void saveKeyboardSettings();
    void updateInstrumentViews();
    void updateFretboard();
    void updateKeyboardButtonWidths();
    // The drum pads' lit flags and enabled state.
    void updatePercussionView();

    // The instrument widgets inside the tool bars (views library).
    PianoKeyboard* keyboard = nullptr;
    Fretboard* fretboard = nullptr;
    PercussionPads* percussionPads = nullptr;
    // The drum pads' notes and preferred strings in pad order (empty without
    // drum pads).
    std::vector<std::pair<int, int>> percussionPadStrings() const;

    // Note entry from the keyboard and the drum pads: removes the clicked
    // pitch (drum note) at the cursor tick as one step, or places it on a
    // free string. Refused without a score, while loading, saving or playing,
    // or with a playhead.
    void clickKeyboardNote(int pitch);
    void clickPercussionNote(int note, int string);

    // The scales window: every choice made in it goes at once to the
    // keyboard view's scale.
    void showKeyboardScales();
    // The scale detection window on the cursor track; a taken scale goes to
    // the keyboard view's scale, then to `onResult` (may be empty).
    void openIntelligentScaleDetection(std::function<void(int, int)> onResult);
    // After the keyboard view's scale changed: the display mode button, the
    // stored keyboard settings and the instrument views.
    void applyKeyboardScale();
    // Plays pitches one after another, an eighth note each at 120 bpm, on the
    // cursor track's sound through the preview player.
    void playScalePreview(const QList<int>& pitches);

private:
    // What the refreshes show: the cursor track, the tick (the play position
    // while playing, else the cursor), the display transposition, and whether
    // the beat layer shows (not for a muted or soloed-out track while playing).
    struct InstrumentMoment
    {
        int track = 0;
        qint64 tick = 0;
        bool playing = false;
        bool showBeat = true;
        int transposition = 0;
    };
    InstrumentMoment instrumentMoment() const;

    enum InstrumentView { KeyboardView = 0, FretboardView = 1, DrumMachineView = 2 };
    int toolbarHandleExtent() const;
    void onInstrumentToolbarVisibility(InstrumentView view, bool visible);
    void onKeyboardDisplayModeChosen(int mode, const QString& label);
    void onFretboardDisplayModeChosen(int mode, const QString& label);
    // A drum machine shortcut: the pad's note, also while the pads edit.
    void onDrumPadClicked(int index);
    // A click on the fretboard: enters the fret on that string at the cursor,
    // or removes the note that is already there.
    void onFretboardClicked(int string, int fret);
    bool instrumentEntryRefused() const;
    void pushInstrumentRemoval(const QString& label, const Selection& at, zoza::Json before, zoza::Json after);

    Context context;
    // The receiver of the tool bars' and buttons' signals: the connections
    // end with the component, not with the window, which outlives it while
    // the window is torn down.
    QObject receiver;
};

} // namespace zoza::window
