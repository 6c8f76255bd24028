// The piano roll in the editor pane: its view as the second page of
// "EditorViews", the state the window pushes into it, its callbacks, its
// effects menu and the clipboard, note-position and effect commands in the
// piano-roll layout.

#include "piano_roll_host.h"

#include "command_chain.h"
#include "piano_roll_canvas.h"
#include "piano_roll_edit.h"
#include "piano_roll_ruler.h"
#include "piano_roll_view.h"
#include "score_page.h"

#include "compiled_score.h"
#include "document_access.h"
#include "music_libraries.h"
#include "preferences.h"
#include "settings_file.h"
#include "timeline.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace doc = zoza::doc;

namespace {

// How long the piano-roll zoom must stay still before it is stored.
constexpr int zoomSettleMs = 400;

} // namespace

namespace zoza::window {

// Inside the parentheses `context` means the parameter, which hides the member of the same name.
PianoRollHost::PianoRollHost(Context context) : context(std::move(context)) {}

// Read from the preferences at each call, so the command routes follow a layout change without
// being registered again.
bool PianoRollHost::inPianoRollLayout() const
{
    return context.preferences.layout == QLatin1String("PianoRoll");
}

// The routes keep `this`, so the host has to outlive every command sent through the registry.
void PianoRollHost::registerCommands(CommandRegistry& registry)
{
    // The clipboard and select-all act on the canvas in the piano-roll layout.
    auto onCanvas = [this, &registry](int step, const char* actionId,
                                      std::function<void(PianoRollCanvas&)> run) {
        // actionId is kept as a bare pointer, so callers have to pass string literals. `registry`
        // is captured by reference but used only during this function.
        registry.addCommandRoute({step,
                                  [this, actionId](const QString& id) {
                                      return id == QLatin1String(actionId) && inPianoRollLayout();
                                  },
                                  [this, run](const QString&, const QString&) {
                                      if (pianoRollView && pianoRollView->canvas)
                                          run(*pianoRollView->canvas);
                                      // Reports the command as handled even when there is no
                                      // canvas to run it on, so in this layout it does not count
                                      // as declined.
                                      return true;
                                  }});
    };
    onCanvas(StepPianoRollCopy, "Edit_Copy", [](PianoRollCanvas& canvas) { canvas.copySelection(); });
    onCanvas(StepPianoRollCut, "Edit_Cut", [](PianoRollCanvas& canvas) {
        // The notes are deleted only after the copy reports success, so a failed copy does not
        // lose them.
        if (canvas.copySelection())
            canvas.deleteSelection();
    });
    onCanvas(StepPianoRollPaste, "Edit_Paste", [](PianoRollCanvas& canvas) { canvas.paste(); });
    onCanvas(StepPianoRollSelectAll, "Edit_SelectAll", [](PianoRollCanvas& canvas) { canvas.selectAll(); });
    // Offered every id before the dialog commands: in the piano-roll layout
    // the note-position and effect actions act on the canvas's selected notes.
    registry.addCommandRoute({StepPianoRollNotes,
                              [](const QString& id) {
                                  // Unlike the routes above, this test does not look at the
                                  // layout. Whether the command is taken is left to the result of
                                  // the two handlers.
                                  return id.startsWith(QLatin1String("NoteEffect_")) ||
                                         id.startsWith(QLatin1String("BeatEffect_")) ||
                                         id == QLatin1String("Note_SoundDuration") ||
                                         id == QLatin1String("Note_MoveUp") ||
                                         id == QLatin1String("Note_MoveDown") ||
                                         id == QLatin1String("Note_TransposeUpSemitone") ||
                                         id == QLatin1String("Note_TransposeDownSemitone");
                              },
                              [this](const QString& id, const QString&) {
                                  // The effect handler is asked only when the note-position
                                  // handler declines the id.
                                  return pianoRollNotePositionCommand(id) || noteEffectCommand(id);
                              }});
}

// Creates the view once; a second call, or one without a stack, does nothing. The callbacks set
// here hold `this`, so they may run only while the host exists.
void PianoRollHost::createPianoRoll(QStackedWidget* editorViews)
{
    if (!editorViews || pianoRollView)
        return;
    // The stack is the view's parent and deletes it, so the host does not.
    pianoRollView = new PianoRollView(nullptr, 0, 0, editorViews);
    editorViews->addWidget(pianoRollView);
    for (QScrollBar* bar :
         {pianoRollView->scrollArea->horizontalScrollBar(), pianoRollView->scrollArea->verticalScrollBar()})
        context.styleScrollBar(*bar);
    pianoRollView->canvas->trackTransposition = [this](int track) {
        return context.displayTransposition(track);
    };

    pianoRollView->noteEdited = [this](const PianoRollEdit& edit) { onPianoRollEdit(edit); };
    pianoRollView->notesEdited = [this](const QList<PianoRollEdit>& edits) { onPianoRollEdits(edits); };
    pianoRollView->selectionChanged = [this] { context.updateActionEnabling(); };
    // The zoom sliders report every step they pass: the settings file gets
    // the zoom once it has settled, and whatever is still unwritten when the
    // view goes (the write then needs nothing of this host).
    struct PendingZoom {
        // Its own copy of the path, so that a write during the view's destruction does not reach
        // into the context.
        QString settingsPath;
        // Empty while nothing waits to be stored, which makes an extra write() harmless.
        std::optional<std::pair<int, int>> zoom;
        void write()
        {
            if (!zoom)
                return;
            const auto [horizontal, vertical] = *zoom;
            // Emptied before writing, so a zoom stored on timeout is not stored again when the
            // timer is destroyed.
            zoom.reset();
            (void)writeSettings(settingsPath, [&](IniSettings& settings) {
                settings.setValue(QStringLiteral("PianoRoll/HorizontalZoom"), horizontal);
                settings.setValue(QStringLiteral("PianoRoll/VerticalZoom"), vertical);
            });
        }
    };
    // Shared by the three lambdas below, and freed when the last of them goes.
    const auto pending = std::make_shared<PendingZoom>(PendingZoom{context.settingsPath, std::nullopt});
    auto* settle = new QTimer(pianoRollView);
    settle->setSingleShot(true);
    settle->setInterval(zoomSettleMs);
    QObject::connect(settle, &QTimer::timeout, [pending] { pending->write(); });
    // The timer is a child of the view and dies with it. A zoom changed 100 ms before closing,
    // whose timeout will never come, is written here.
    QObject::connect(settle, &QObject::destroyed, [pending] { pending->write(); });
    pianoRollView->zoomChanged = [this, pending, settle](int horizontal, int vertical) {
        // The preferences in memory change at once, in percent; only the settings file waits.
        // applyPianoRollView therefore reads the current zoom even before it has settled.
        context.preferences.pianoRollHorizontalZoom = horizontal;
        context.preferences.pianoRollVerticalZoom = vertical;
        pending->zoom = std::make_pair(horizontal, vertical);
        // Starting a running timer restarts it, so slider steps less than 400 ms apart lead to one
        // write, with the last values.
        settle->start();
    };
    pianoRollView->cursorMoved = [this](int track, int voice, int bar, int tick) {
        movePianoRollCursor(track, voice, bar, tick);
    };
    pianoRollView->appendBar = [this] { return appendPianoRollBar(); };
    pianoRollView->inputDurationStep = [this](bool shorter) { stepPianoRollDuration(shorter); };
    pianoRollView->contextMenuRequested = [this](const QPoint& at) { buildPianoRollEffectsMenu(at); };
    // An id without an action gives an empty icon.
    pianoRollView->actionIcon = [this](const QString& id) {
        const QAction* action = context.actions.value(id);
        return action ? action->icon() : QIcon();
    };
}

// Carries a cursor move in the roll over to the score view. The roll speaks in ticks and the page
// in beats, so the tick is first turned into a beat index of that bar and voice.
void PianoRollHost::movePianoRollCursor(int track, int voice, int bar, int tick)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    ScorePage* scorePage = &context.scoreView;
    // Moves reported for a track other than the page's current one are dropped; this callback does
    // not switch tracks.
    if (!score || track != scorePage->currentTrack || track < 0 || size_t(track) >= score->tracks.size())
        return;
    const zoza::Json& measures = score->document.at(doc::document::song)
                                     .at(doc::song::tracks)
                                     .at(size_t(track))
                                     .at(doc::track::measures);
    if (bar < 0 || size_t(bar) >= measures.size() || (voice != 0 && voice != 1))
        return;
    int beat = 0;
    const zoza::Json& beats = measures[size_t(bar)]
                                  .at(doc::measure::voices)
                                  .at(size_t(voice))
                                  .value(doc::voice::beats, zoza::Json::array());
    // Takes the last beat that starts at or before the tick, relying on beats in order of start.
    // With starts 960, 1440 and 1920, tick 1500 gives beat 1. A tick before the first start, or a
    // voice without beats, leaves beat 0.
    for (size_t i = 0; beats.is_array() && i < beats.size(); ++i) {
        if (zoza::valueStart(beats[i], 0) <= tick)
            beat = int(i);
    }
    scorePage->cursorBar = bar;
    scorePage->cursorVoice = voice;
    scorePage->cursorBeat = beat;
    scorePage->insertionTick = -1;
    scorePage->update();
    // Comes after all cursor fields are set, since following half a move would combine the new bar
    // with the old beat.
    context.followCursor();
    context.updateInstrumentViews();
}

// Returns whether a bar was added. The score is used right after pianoRollEditsBlocked(), so the
// code relies on that call answering true when no score is open.
bool PianoRollHost::appendPianoRollBar()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (pianoRollEditsBlocked() || score->barCount <= 0)
        return false;
    try {
        // Bars count from 0: with 8 bars the two numbers are 8, the place behind the last bar, and
        // 7, the last bar itself.
        context.commitInsertBar(QStringLiteral("Piano roll: append bar"), score->barCount,
                                score->barCount - 1, context.cursor());
    } catch (const std::exception&) {
        // A refused insertion ends here as a beep and false, so the exception does not travel into
        // the view that made the call.
        QApplication::beep();
        return false;
    }
    return true;
}

// The value is the note's denominator, so shorter doubles it and longer halves it: from a quarter,
// 4, to 8 or to 2. Nothing changes while a score is loading or saving.
void PianoRollHost::stepPianoRollDuration(bool shorter)
{
    zoza::Json& inputDuration = context.inputDuration;
    if (!context.session.score || context.session.loading || context.session.saving ||
        !inputDuration.is_object())
        return;
    const int value = inputDuration.value(doc::duration::value, 4);
    // At the ends the clamp gives back the old value: 64 doubled is 128 and returns to 64, 1
    // halved is 0 and returns to 1. The step then ends without an update.
    const int next = std::clamp(shorter ? value * 2 : value / 2, 1, 64);
    if (next == value)
        return;
    // Only the value is replaced; the duration's other members stay and count in the tick length
    // computed next.
    inputDuration[doc::duration::value] = next;
    setInputLength(zoza::durationTicks(inputDuration));
    context.syncActionStates();
}

void PianoRollHost::setInputLength(int ticks)
{
    if (!pianoRollView)
        return;
    // Keeps the grid step at one tick or more, the same lower limit syncPianoRollState applies.
    ticks = std::max(ticks, 1);
    // An unchanged length returns early and spares the view a needless refresh.
    if (pianoRollView->gridTicks == ticks)
        return;
    pianoRollView->gridTicks = ticks;
    pianoRollView->applyViewState();
}

// Builds the menu anew for each request from the window's existing actions. exec() blocks until
// the menu closes, so the menu can live on the stack and its entries end with it.
void PianoRollHost::buildPianoRollEffectsMenu(const QPoint& globalPos)
{
    if (!pianoRollView || !pianoRollView->canvas)
        return;
    const QList<PianoRollEdit> chosen = pianoRollView->canvas->selectedEdits();
    if (chosen.isEmpty())
        return;
    // Has to run before the entries are made, because they copy each action's enabled state.
    context.updateActionEnabling();
    QMenu menu(&context.window);
    menu.setObjectName(QStringLiteral("PianoRollEffectsMenu"));
    static const char* const noteIds[] = {"NoteEffect_GhostNote",
                                          "NoteEffect_DeadNote",
                                          "NoteEffect_Accent",
                                          "NoteEffect_HeavyAccent",
                                          "NoteEffect_LetRing",
                                          "NoteEffect_PalmMute",
                                          "NoteEffect_Staccato",
                                          "NoteEffect_HammerOnPullOff",
                                          "NoteEffect_Vibrato",
                                          "NoteEffect_Bend",
                                          "NoteEffect_Trill",
                                          "NoteEffect_GraceNote",
                                          "NoteEffect_Harmonic_Natural",
                                          "NoteEffect_Harmonic_Artificial",
                                          "NoteEffect_TremoloPicking_1",
                                          "NoteEffect_LegatoSlide",
                                          "NoteEffect_ShiftSlide",
                                          "Note_SoundDuration"};
    static const char* const beatIds[] = {"BeatEffect_WideVibrato",   "BeatEffect_FadeIn",
                                          "BeatEffect_Upstroke",      "BeatEffect_Downstroke",
                                          "BeatEffect_PickStroke_Up", "BeatEffect_PickStroke_Down",
                                          "BeatEffect_Tapping",       "BeatEffect_Slap",
                                          "BeatEffect_Pop",           "BeatEffect_TremoloBar"};
    // The arrays are taken by reference to keep their sizes, which lets the loop run over both the
    // note and the beat list.
    auto fill = [&](QMenu* submenu, auto& ids) {
        for (const char* id : ids) {
            QAction* action = context.actions.value(QLatin1String(id));
            if (!action)
                continue;
            // A separate entry instead of the shared action, so it can be disabled for the chosen
            // notes without disabling the action in the rest of the window.
            QAction* entry = submenu->addAction(action->icon(), action->text());
            entry->setEnabled(action->isEnabled() && isEffectApplicable(QLatin1String(id), chosen));
            // Triggering the original action sends the command down its usual path. With the
            // action as context object, the connection ends if the action is deleted.
            QObject::connect(entry, &QAction::triggered, action, [action] { action->trigger(); });
        }
    };
    fill(menu.addMenu(QStringLiteral("Note Effects")), noteIds);
    fill(menu.addMenu(QStringLiteral("Beat Effects")), beatIds);
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Delete Selected Notes"));
    QObject::connect(remove, &QAction::triggered, &context.window, [this] {
        if (pianoRollView && pianoRollView->canvas)
            pianoRollView->canvas->deleteSelection();
    });
    menu.exec(globalPos);
}

// Works out the scale and key stripes from the preferences and the keyboard settings and hands
// them to the canvas only if something differs, so it can be called often at little cost.
void PianoRollHost::refreshPianoRollHighlights()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!pianoRollView || !pianoRollView->canvas || !score || score->tracks.empty())
        return;
    PianoRollCanvas& canvas = *pianoRollView->canvas;
    const Preferences& preferences = context.preferences;
    const int keyboardMode = context.keyboardMode();
    const int keyboardScaleRoot = context.keyboardScaleRoot();
    const int keyboardScaleType = context.keyboardScaleType();
    // The upper bound is valid because an empty track list has already returned.
    const int track = std::clamp(context.scoreView.currentTrack, 0, int(score->tracks.size()) - 1);
    // One bit per pitch class, bit 0 for pitch class 0. It stays 0, with no scale marked, unless
    // the keyboard mode is 5, the track is not percussion and the scale type is a valid index into
    // the library.
    int mask = 0;
    const auto& scales = zoza::scaleLibrary();
    if (keyboardMode == 5 && !score->tracks[size_t(track)].isPercussionTrack && keyboardScaleType >= 0 &&
        size_t(keyboardScaleType) < scales.size()) {
        // Degree 11 on root 2 gives 13, then 1, and sets bit 1. Adding 12 between the two
        // remainders covers negative sums: -1 becomes 11, where a plain % would give a negative
        // shift.
        for (int degree : scales[size_t(keyboardScaleType)].degrees)
            mask |= 1 << (((degree + keyboardScaleRoot) % 12 + 12) % 12);
    }
    const int keyOpacity = std::clamp(preferences.keyStripeOpacity, 0, 100);
    const int scaleOpacity = std::clamp(preferences.scaleStripeOpacity, 0, 100);
    if (canvas.scaleMask != mask || canvas.keyStripeOpacity != keyOpacity ||
        canvas.scaleStripeOpacity != scaleOpacity || canvas.keyStripeColor != preferences.keyStripeColor ||
        canvas.scaleStripeColor != preferences.scaleStripeColor) {
        canvas.scaleMask = mask;
        canvas.keyStripeOpacity = keyOpacity;
        canvas.scaleStripeOpacity = scaleOpacity;
        canvas.keyStripeColor = preferences.keyStripeColor;
        canvas.scaleStripeColor = preferences.scaleStripeColor;
        canvas.update();
        // Called after all five values are stored, so a listener reads the new state.
        if (canvas.changed)
            canvas.changed();
    }
}

// Copies the window's state into the view field by field and applies it once at the end. Fields
// set after applyViewState() would have to wait for the next call.
void PianoRollHost::syncPianoRollState()
{
    if (!pianoRollView)
        return;
    PianoRollView& view = *pianoRollView;
    const Preferences& preferences = context.preferences;
    const zoza::Json& inputDuration = context.inputDuration;
    // The preferences are stored as they come, so each wheel choice is limited to 0 to 3 on its
    // way into the view.
    view.horizontalZoomWheel = std::clamp(int(preferences.horizontalZoomWheel), 0, 3);
    view.verticalZoomWheel = std::clamp(int(preferences.verticalZoomWheel), 0, 3);
    view.horizontalScrollWheel = std::clamp(int(preferences.horizontalScrollWheel), 0, 3);
    view.verticalScrollWheel = std::clamp(int(preferences.verticalScrollWheel), 0, 3);
    view.invertHorizontalScroll = preferences.invertHorizontalScroll;
    view.invertVerticalScroll = preferences.invertVerticalScroll;
    view.invertHorizontalZoom = preferences.invertHorizontalZoom;
    view.invertVerticalZoom = preferences.invertVerticalZoom;
    // The preference is a percentage and the canvas takes a fraction: 40 becomes 0.4.
    if (view.canvas)
        view.canvas->otherTrackOpacity = std::clamp(preferences.alternateTrackOpacity, 0, 100) / 100.0;
    // 240 ticks serve as the grid while there is no input duration to derive it from.
    view.gridTicks = inputDuration.is_object() ? std::max(zoza::durationTicks(inputDuration), 1) : 240;
    const int track = context.scoreView.currentTrack;
    view.displayTransposition = context.displayTransposition(track);
    view.showOtherTracks = context.multitrack;
    view.updateZoomControls();
    view.applyViewState();
}

// Brings the roll in line with the preferences. Zoom, wheel settings and stripes are applied in
// every layout, while the score and the focus are handled only on a change into the piano-roll
// layout.
void PianoRollHost::applyPianoRollView(bool layoutChanged)
{
    if (!pianoRollView)
        return;
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    const Preferences& preferences = context.preferences;
    syncPianoRollState();
    // Preferences hold percent and the view takes a factor, so 150 becomes 1.5.
    pianoRollView->setHorizontalZoom(preferences.pianoRollHorizontalZoom / 100.0, false);
    pianoRollView->setVerticalZoom(preferences.pianoRollVerticalZoom / 100.0, false);
    refreshPianoRollHighlights();
    if (!layoutChanged || !inPianoRollLayout())
        return;
    pianoRollView->setScore(score.get());
    // Comes after setScore(), so the notes are built from the score just set.
    if (pianoRollView->canvas)
        pianoRollView->canvas->rebuildNotes();
    // From here on, focus given to the window goes to the roll.
    context.window.setFocusProxy(pianoRollView);
    // An open modal dialog keeps the keyboard focus; the proxy alone is set in that case.
    if (!QApplication::activeModalWidget())
        pianoRollView->focusCanvas();
}

// Only the two scroll bars receive this palette. The view, canvas, ruler and gutter are merely
// asked to repaint.
void PianoRollHost::applyPianoRollPalette(const QPalette& scrollBars)
{
    if (!pianoRollView)
        return;
    pianoRollView->scrollArea->horizontalScrollBar()->setPalette(scrollBars);
    pianoRollView->scrollArea->verticalScrollBar()->setPalette(scrollBars);
    pianoRollView->update();
    if (pianoRollView->canvas)
        pianoRollView->canvas->update();
    if (pianoRollView->ruler)
        pianoRollView->ruler->update();
    if (pianoRollView->gutter)
        pianoRollView->gutter->update();
}

void PianoRollHost::refreshPianoRollAfterEdit()
{
    if (!pianoRollView)
        return;
    // A reloaded score was installed by the step itself (installPianoRollScore).
    if (!context.reloaded && !context.changedMeasures.empty()) {
        // A visible roll updates just the changed bars. A hidden one has its notes rebuilt
        // instead, so it is current when it is next shown.
        if (pianoRollView->isVisible())
            pianoRollView->updateMeasures(context.changedMeasures);
        else if (pianoRollView->canvas)
            pianoRollView->canvas->rebuildNotes();
    }
    // Also reached after a reload or an edit without changed bars, so the instrument views are
    // refreshed in those cases too.
    context.updateInstrumentViews();
}

void PianoRollHost::installPianoRollScore(bool resetPosition)
{
    if (!pianoRollView)
        return;
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    // The view gets a bare pointer while the session keeps ownership, so this has to run whenever
    // the session's score is replaced, before the view uses the old one again.
    pianoRollView->setScore(score.get());
    syncPianoRollState();
    // A newly opened score starts the window's cursor on the first bar of the
    // first track, voice 1; the roll's goes there too, not to the bar the
    // cursor had in the score before.
    if (resetPosition && score && !score->tracks.empty())
        pianoRollView->setPosition(0, 0, 0);
}

void PianoRollHost::updatePianoRollPlayhead(qint64 tick)
{
    // The follow setting is passed with each position, so switching it takes effect during
    // playback.
    if (pianoRollView)
        pianoRollView->setPlaybackPosition(tick, context.preferences.followPlayback);
}

// Gives an empty list while there is no roll, which callers can treat like an empty selection.
QList<PianoRollEdit> PianoRollHost::pianoRollSelection() const
{
    if (!pianoRollView || !pianoRollView->canvas)
        return {};
    return pianoRollView->canvas->selectedEdits();
}

// Finds the placed note again by what is known of it, its start, displayed pitch and string, then
// selects it and puts the roll's cursor there. Does nothing while the roll is hidden.
void PianoRollHost::selectPlacedPianoRollNote(int bar, int tick, int displayedPitch, int string)
{
    if (!pianoRollView || !pianoRollView->isVisible() || !pianoRollView->canvas)
        return;
    PianoRollCanvas& canvas = *pianoRollView->canvas;
    const PianoRollNoteItem* found = nullptr;
    for (const PianoRollNoteItem& item : canvas.items) {
        if (item.start != tick || item.pitch != displayedPitch)
            continue;
        // The first match is kept as a fallback and gives way only to one on the wanted string.
        // With the same pitch on strings 2 and 3 and 3 wanted, string 2 is taken first and then
        // replaced; with 5 wanted, string 2 stays.
        if (!found || (item.string == string && found->string != string))
            found = &item;
    }
    // Without a match the old selection and cursor are left as they were.
    if (!found)
        return;
    // Replaces the whole selection. It holds keys instead of pointers to items, so it does not
    // depend on where the items lie in memory.
    canvas.selection = {PianoRollCanvas::itemKey(*found)};
    canvas.cursorBar = bar;
    canvas.setCursorTick(found->start, found->pitch);
    canvas.update();
    if (canvas.changed)
        canvas.changed();
}

void PianoRollHost::focusPianoRollCanvas()
{
    if (pianoRollView)
        pianoRollView->focusCanvas();
}

// Having a view is not enough: as a page of the stack it is hidden while another page is in front.
bool PianoRollHost::shown() const
{
    return pianoRollView && pianoRollView->isVisible();
}

// The stripes are refreshed even for a hidden roll, but the gutter's pitches are set only while it
// is shown. Comparing the sets first avoids a repaint when the same pitches come again.
void PianoRollHost::showHighlights(const std::set<int>& beatPitches)
{
    refreshPianoRollHighlights();
    if (shown() && pianoRollView->gutter && pianoRollView->gutter->highlightedPitches != beatPitches) {
        pianoRollView->gutter->highlightedPitches = beatPitches;
        pianoRollView->gutter->update();
    }
}

} // namespace zoza::window
