// The instrument tool bars: the piano keyboard, the fretboard and the drum
// machine, their display-mode and scale buttons, their visibility settings and
// the fretboard click, which becomes note entry at the cursor.

#include "instrument_views.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <string>

#include "command_chain.h"
#include "compiled_score.h"
#include "document_access.h"
#include "fretboard.h"
#include "music_libraries.h"
#include "note_highlights.h"
#include "percussion_pads.h"
#include "piano_keyboard.h"
#include "score_page.h"
#include "settings_file.h"

namespace doc = zoza::doc;

namespace {

// Builds the three instrument bars hidden and turns clicks on them into edits at the cursor. The
// keyboard and the fretboard share one display mode, keyboardMode, so createKeyboard, which reads
// it from the settings, has to run before createFretboard for the stored mode to show on both. A
// chosen mode goes to the state and the button text first, then to the settings file and a refresh
// of the views. Visibility changes take their own path through onInstrumentToolbarVisibility,
// which stores them once instrumentViewsRestored is set and the window is visible.
struct DisplayMode {
    int mode;
    const char* label;
};
constexpr DisplayMode displayModes[] = {
    {highlightBeat, "Beat"},
    {highlightBeatAndBar, "Beat & Bar"},
    {highlightBeatAndNext, "Beat & Next"},
    {highlightBeatAndScale, "Beat & Scale"},
};

QString displayModeLabel(int mode)
{
    for (const DisplayMode& entry : displayModes)
        if (entry.mode == mode)
            return QLatin1String(entry.label);
    return QLatin1String(displayModes[0].label);
}

// The scale list of settings written before the scale library existed; the
// stored number indexed it.
const char* const oldScaleNames[] = {"Major Scale",
                                     "Minor Scale",
                                     "Harmonic Minor Scale",
                                     "Melodic Minor Scale",
                                     "Pentatonic Major Scale",
                                     "Pentatonic Minor Scale",
                                     "Blues Minor Scale",
                                     "Dorian Mode",
                                     "Phrygian Mode",
                                     "Lydian Mode",
                                     "Mixolydian Mode",
                                     "Locrian Mode",
                                     "Chromatic Scale"};

// Looks the old entry up by name, because its number need not match the library's order. A stored
// 1 becomes "Minor Scale", is renamed to "Natural Minor" and returns the position of that name in
// the library.
int migratedScaleIndex(int stored)
{
    const int count = int(sizeof(oldScaleNames) / sizeof(oldScaleNames[0]));
    // A number outside the old list, such as -1 or 13, falls back to entry 0, "Major Scale".
    QString name = QLatin1String(stored >= 0 && stored < count ? oldScaleNames[stored] : oldScaleNames[0]);
    // This is the one old name that is translated; the other twelve have to equal a library name
    // exactly, case included.
    if (name == QLatin1String("Minor Scale"))
        name = QStringLiteral("Natural Minor");
    const std::vector<zoza::ScaleDefinition>& library = zoza::scaleLibrary();
    for (size_t i = 0; i < library.size(); ++i)
        if (library[i].name.trimmed() == name)
            return int(i);
    return 0;
}

int textAdvance(const QWidget* widget, const QString& text)
{
    return widget->fontMetrics().horizontalAdvance(text);
}

// The mode button's menu: one exclusive checkable action per mode, with the
// "&" of the labels doubled so that it shows.
QMenu* displayModeMenu(QWidget* button, int current, bool namedActions,
                       const std::function<void(int, QString)>& chosen)
{
    auto* menu = new QMenu(button);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const DisplayMode& entry : displayModes) {
        const QString label = QLatin1String(entry.label);
        // The copy is escaped for the menu only; label keeps its single "&" and is what the
        // callback receives.
        QAction* action = menu->addAction(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setCheckable(true);
        action->setChecked(entry.mode == current);
        group->addAction(action);
        // The keyboard's actions get names such as KeyboardDisplayMode_4, by which other methods
        // find the one to tick when the mode changes elsewhere. The fretboard's carry the mode as
        // data instead.
        if (namedActions)
            action->setObjectName(QStringLiteral("KeyboardDisplayMode_%1").arg(entry.mode));
        else
            action->setData(entry.mode);
        const int mode = entry.mode;
        // The values are captured by copy since the loop variables are gone when the user picks an
        // entry. Qt does not emit triggered from setChecked, so ticking an action from code does
        // not run the callback.
        QObject::connect(action, &QAction::triggered, menu, [chosen, mode, label] { chosen(mode, label); });
    }
    return menu;
}

// The instrument and its column of buttons in a tool bar container.
struct InstrumentRow {
    QWidget* container = nullptr;
    QHBoxLayout* row = nullptr;
    QToolButton* modeButton = nullptr;
    QToolButton* scalesButton = nullptr;
};

// The buttons' column is the row's only item on return; callers insert the instrument at index 0,
// which puts it to the left of the buttons. They also set the sizes, the mode button's text and
// its menu.
InstrumentRow makeInstrumentRow(QToolBar* toolbar, const QString& modeName, const QString& scalesName,
                                const std::function<QToolButton*(QWidget*)>& makeButton)
{
    InstrumentRow parts;
    parts.container = new QWidget(toolbar);
    parts.row = new QHBoxLayout(parts.container);
    parts.row->setContentsMargins(0, 0, 0, 0);
    parts.row->setSpacing(3);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    parts.row->addLayout(column);
    parts.modeButton = makeButton(parts.container);
    parts.modeButton->setObjectName(modeName);
    parts.modeButton->setPopupMode(QToolButton::InstantPopup);
    parts.modeButton->setFocusPolicy(Qt::NoFocus);
    parts.scalesButton = makeButton(parts.container);
    parts.scalesButton->setObjectName(scalesName);
    parts.scalesButton->setText(QStringLiteral("Scales"));
    parts.scalesButton->setFocusPolicy(Qt::NoFocus);
    column->addWidget(parts.modeButton, 0, Qt::AlignLeft);
    column->addWidget(parts.scalesButton, 0, Qt::AlignLeft);
    column->addStretch();
    return parts;
}

} // namespace

namespace zoza::window {

InstrumentViews::InstrumentViews(Context context) : context(std::move(context)) {}

void InstrumentViews::registerCommands(CommandRegistry& registry)
{
    QStringList pads;
    for (int n = 1; n <= 16; ++n)
        pads << QStringLiteral("DrumMachine_Pad%1").arg(n);
    registry.addCommand(StepInstrumentToolbar, pads, [this](const QString& id, const QString&) {
        // Cuts the prefix off and turns the rest into an index: DrumMachine_Pad16 gives 16, then
        // 15. Text that is no number gives 0, then -1, which onDrumPadClicked refuses.
        onDrumPadClicked(id.mid(int(std::char_traits<char>::length("DrumMachine_Pad"))).toInt() - 1);
    });
}

int InstrumentViews::toolbarHandleExtent() const
{
    return context.window.style()->pixelMetric(QStyle::PM_ToolBarHandleExtent);
}

void InstrumentViews::createKeyboard()
{
    {
        QSettings settings(context.settingsPath, QSettings::IniFormat);
        const int mode = settings.value(QStringLiteral("Keyboard/Mode"), highlightBeatAndNext).toInt();
        // A mode is accepted only if the menu offers it; another number would leave the menu
        // without a tick.
        keyboardMode = mode == highlightBeat || mode == highlightBeatAndBar || mode == highlightBeatAndNext ||
                               mode == highlightBeatAndScale
                           ? mode
                           : highlightBeatAndNext;
        keyboardScaleRoot =
            std::clamp(settings.value(QStringLiteral("Keyboard/ScaleRoot"), 0).toInt(), 0, 11);
        const int stored = settings.value(QStringLiteral("Keyboard/ScaleType"), 0).toInt();
        // Without the version key, ScaleType is an index into the old list and has to be
        // translated. saveKeyboardSettings writes the key, so this happens only until the first
        // save.
        if (!settings.contains(QStringLiteral("Keyboard/ScaleLibraryVersion"))) {
            keyboardScaleType = migratedScaleIndex(stored);
        } else {
            // A negative number becomes -1, no scale, and one past the end becomes the last entry:
            // with 40 scales a stored 57 gives 39. An empty library makes last -1, so the result
            // is again no scale.
            const int last = int(zoza::scaleLibrary().size()) - 1;
            keyboardScaleType = stored < 0 ? -1 : std::min(stored, last);
        }
    }

    keyboardToolbar = context.makeToolbar(QStringLiteral("Keyboard"));
    keyboardToolbar->setObjectName(QStringLiteral("Toolbar_Keyboard"));
    InstrumentRow parts = makeInstrumentRow(keyboardToolbar, QStringLiteral("KeyboardDisplayMode"),
                                            QStringLiteral("KeyboardScales"), context.makeControlButton);
    parts.container->setFixedHeight(64);
    parts.modeButton->setFixedSize(textAdvance(parts.modeButton, QStringLiteral("Beat & Scale")) + 20, 20);
    parts.modeButton->setText(displayModeLabel(keyboardMode));
    parts.scalesButton->setFixedHeight(20);
    parts.scalesButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(parts.scalesButton, &QToolButton::clicked, &receiver, [this] { showKeyboardScales(); });
    parts.modeButton->setMenu(
        displayModeMenu(parts.modeButton, keyboardMode, true,
                        [this](int mode, QString label) { onKeyboardDisplayModeChosen(mode, label); }));

    keyboard = new PianoKeyboard();
    keyboard->setObjectName(QStringLiteral("PianoKeyboard"));
    keyboard->setFixedSize(680, 64);
    keyboard->setMouseTracking(true);
    keyboard->setFocusPolicy(Qt::NoFocus);
    parts.row->insertWidget(0, keyboard);
    parts.container->setFixedWidth(keyboard->width() + parts.modeButton->width() + 3);

    keyboardToolbar->addWidget(parts.container);
    context.placeToolbar(keyboardToolbar);
    keyboardToolbar->setFixedSize(parts.container->width() + 12 + toolbarHandleExtent(), 70);
    updateKeyboardButtonWidths();
    // Hidden before visibilityChanged is connected, so building the bar does not reach the
    // handler.
    keyboardToolbar->hide();
    keyboard->noteClicked = [this](int pitch) { clickKeyboardNote(pitch); };
    QObject::connect(keyboardToolbar, &QToolBar::visibilityChanged, &receiver, [this](bool visible) {
        onInstrumentToolbarVisibility(InstrumentView::KeyboardView, visible);
    });
}

void InstrumentViews::createFretboard()
{
    fretboardToolbar = context.makeToolbar(QStringLiteral("Fretboard"));
    fretboardToolbar->setObjectName(QStringLiteral("Toolbar_Fretboard"));
    InstrumentRow parts = makeInstrumentRow(fretboardToolbar, QStringLiteral("FretboardDisplayMode"),
                                            QStringLiteral("FretboardScales"), context.makeControlButton);
    fretboard = new Fretboard();
    fretboard->setObjectName(QStringLiteral("Fretboard"));
    fretboard->setFixedSize(720, 96);
    fretboard->setMouseTracking(true);
    fretboard->setFocusPolicy(Qt::NoFocus);
    parts.row->insertWidget(0, fretboard);

    const QString label = displayModeLabel(keyboardMode);
    parts.modeButton->setText(label);
    // The width is fitted to the label of the stored mode, with 22 pixels added for the button's
    // edges and arrow.
    parts.modeButton->setFixedSize(textAdvance(parts.modeButton, label) + 22, 20);
    parts.modeButton->setMenu(
        displayModeMenu(parts.modeButton, keyboardMode, false,
                        [this](int mode, QString text) { onFretboardDisplayModeChosen(mode, text); }));
    parts.scalesButton->setFixedSize(textAdvance(parts.scalesButton, parts.scalesButton->text()) + 10, 20);
    QObject::connect(parts.scalesButton, &QToolButton::clicked, &receiver, [this] { showKeyboardScales(); });
    parts.container->setFixedSize(fretboard->width() + parts.modeButton->width() + 3, fretboard->height());

    fretboardToolbar->addWidget(parts.container);
    context.placeToolbar(fretboardToolbar);
    fretboardToolbar->setFixedSize(parts.container->sizeHint().width() + 12 + toolbarHandleExtent(),
                                   fretboard->height() + 6);
    fretboardToolbar->hide();
    fretboard->fretClicked = [this](int string, int fret) { onFretboardClicked(string, fret); };
    QObject::connect(fretboardToolbar, &QToolBar::visibilityChanged, &receiver, [this](bool visible) {
        onInstrumentToolbarVisibility(InstrumentView::FretboardView, visible);
    });
}

void InstrumentViews::createPercussion()
{
    percussionToolbar = context.makeToolbar(QStringLiteral("Drum Machine"));
    percussionToolbar->setObjectName(QStringLiteral("Toolbar_Percussion"));
    percussionPads = new PercussionPads(context.settingsPath, nullptr);
    percussionPads->padClicked = [this](int note, int string) { clickPercussionNote(note, string); };

    QSettings settings(context.settingsPath, QSettings::IniFormat);
    // One action per pad carries its shortcut, under the same name that registerCommands uses as
    // the command id. A pad has no shortcut unless the settings hold one.
    for (int n = 1; n <= 16; ++n) {
        const QString name = QStringLiteral("DrumMachine_Pad%1").arg(n);
        auto* action = new QAction(QStringLiteral("Drum Machine - Pad %1").arg(n), &context.window);
        action->setObjectName(name);
        action->setProperty("DefaultShortcut", QString());
        const QString key = QStringLiteral("Shortcuts/") + name;
        if (settings.contains(key))
            action->setShortcut(
                QKeySequence::fromString(settings.value(key).toString(), QKeySequence::PortableText));
        // Together with addAction below, this lets the shortcut work while the window is active,
        // even when the drum machine's bar is hidden.
        action->setShortcutContext(Qt::WindowShortcut);
        // An earlier action of the same name is deleted only once control is back in the event
        // loop, since it may still be in use, for instance while sending a signal. If it stayed,
        // both could hold the same shortcut, and Qt triggers neither of two ambiguous ones.
        if (QAction* old = context.actions.value(name); old && old != action)
            old->deleteLater();
        context.actions.insert(name, action);
        // A shortcut works only through a widget the action was added to; being the window's child
        // is not enough.
        context.window.addAction(action);
        QObject::connect(action, &QAction::triggered, &receiver,
                         [this, name, action] { context.dispatchCommand(name, action->text()); });
    }

    percussionToolbar->addWidget(percussionPads);
    context.placeToolbar(percussionToolbar);
    percussionToolbar->setFixedSize(percussionPads->width() + 12 + toolbarHandleExtent(),
                                    percussionPads->height() + 6);
    percussionToolbar->hide();
    QObject::connect(percussionToolbar, &QToolBar::visibilityChanged, &receiver, [this](bool visible) {
        onInstrumentToolbarVisibility(InstrumentView::DrumMachineView, visible);
    });
}

// The buttons, the container and the bar have fixed widths, so a new text has to be carried
// outward through all three. With a mode button of 82 and a scales button of 50 the container
// becomes 82 + 680 + 3 = 765, and the bar 765 + 12 plus the grip.
void InstrumentViews::updateKeyboardButtonWidths()
{
    if (!keyboard || !keyboardToolbar)
        return;
    auto* mode = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode"));
    auto* scales = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardScales"));
    if (!mode || !scales)
        return;
    mode->setFixedWidth(textAdvance(mode, mode->text()) + 22);
    scales->setFixedWidth(textAdvance(scales, scales->text()) + 10);
    const int width = std::max(mode->width(), scales->width()) + keyboard->width() + 3;
    if (QWidget* container = mode->parentWidget())
        container->setFixedWidth(width);
    keyboardToolbar->setFixedWidth(width + 12 + toolbarHandleExtent());
}

// The menu's exclusive group has already moved the tick, so only the button's text is left to set.
// It is set before the widths are measured from it, and the new mode is in keyboardMode before it
// is saved and drawn.
void InstrumentViews::onKeyboardDisplayModeChosen(int mode, const QString& label)
{
    keyboardMode = mode;
    if (keyboardToolbar)
        if (auto* button = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode")))
            button->setText(label);
    updateKeyboardButtonWidths();
    saveKeyboardSettings();
    updateInstrumentViews();
}

void InstrumentViews::onFretboardDisplayModeChosen(int mode, const QString& label)
{
    keyboardMode = mode;
    if (fretboardToolbar)
        if (auto* button = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardDisplayMode")))
            button->setText(label);
    if (keyboardToolbar) {
        if (auto* button = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode"))) {
            button->setText(label);
            // The keyboard's menu was not the one clicked, so its tick is moved by name: mode 5
            // ticks KeyboardDisplayMode_5 and clears the others.
            if (QMenu* menu = button->menu())
                for (QAction* action : menu->actions())
                    action->setChecked(action->objectName() ==
                                       QStringLiteral("KeyboardDisplayMode_%1").arg(mode));
            updateKeyboardButtonWidths();
        }
    }
    saveKeyboardSettings();
    updateInstrumentViews();
}

void InstrumentViews::onInstrumentToolbarVisibility(InstrumentView view, bool visible)
{
    // Both tables are indexed by InstrumentView, so their order has to match the enum: 0 keyboard,
    // 1 fretboard, 2 drum machine.
    static constexpr const char* actionIds[] = {"View_Keyboard", "View_Fretboard", "View_DrumMachine"};
    static constexpr const char* settingsKeys[] = {"Keyboard/Visible", "Fretboard/Visible",
                                                   "Percussion/Visible"};
    if (QAction* action = context.actions.value(QLatin1String(actionIds[view])))
        action->setChecked(visible);
    if (visible) {
        if (view == InstrumentView::KeyboardView)
            updateInstrumentViews();
        else if (view == InstrumentView::FretboardView)
            updateFretboard();
        else
            updatePercussionView();
    }
    // Changes while the window is built or hidden are not the user's choice.
    if (!instrumentViewsRestored || !context.window.isVisible())
        return;
    (void)writeSettings(context.settingsPath, [&](IniSettings& settings) {
        settings.setValue(QLatin1String(settingsKeys[view]), visible);
    });
    context.layoutChanged();
}

// Moves the cursor to the clicked string and then edits as if a fret had been typed there. The
// beat stays the cursor's own, as the click carries no time.
void InstrumentViews::onFretboardClicked(int string, int fret)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    const ScoreSession& session = context.session;
    // The score must not change while it is loaded, saved or played, and a playhead at tick 0 or
    // later refuses the click too.
    if (!score || session.loading || session.saving || context.playbackRunning() ||
        context.scoreView.playheadTick >= 0)
        return;
    const int track = context.scoreView.currentTrack;
    if (track < 0 || size_t(track) >= score->tracks.size() || score->tracks[size_t(track)].isPercussionTrack)
        return;

    context.scoreView.selectionActive = false;
    context.scoreView.update();
    // editWithFret takes no string, so the clicked one reaches it through the cursor and has to be
    // set first.
    context.scoreView.cursorString = string;
    context.scoreView.cursorOnStaff = false;
    // A first digit typed just before could otherwise join with this entry, as 1 and 2 make fret
    // 12.
    context.forgetFretDigit();

    // A click on a note already at the cursor removes it; elsewhere it enters
    // the fret on that string.
    int key = Qt::Key_0;
    const Selection at = context.cursor();
    const zoza::Json& measures = score->document.at(doc::document::song)
                                     .at(doc::song::tracks)
                                     .at(size_t(at.track))
                                     .at(doc::track::measures);
    // Bar, voice and beat are each checked before they are used. A cursor with no beat under it
    // leaves the key at Key_0, so the click enters a note.
    if (at.bar >= 0 && size_t(at.bar) < measures.size()) {
        const zoza::Json& voices = measures.at(size_t(at.bar)).at(doc::measure::voices);
        if (at.voice >= 0 && size_t(at.voice) < voices.size()) {
            const zoza::Json& beats = voices.at(size_t(at.voice)).at(doc::voice::beats);
            // String and fret must both match: with fret 5 on string 3 at the cursor, a click
            // there switches to Delete, while a click on fret 7 of that string keeps Key_0.
            if (at.beat >= 0 && size_t(at.beat) < beats.size())
                for (const zoza::Json& note : beats.at(size_t(at.beat)).at(doc::beat::notes))
                    if (zoza::valueString(note, 0) == string && zoza::valueValue(note, -1) == fret)
                        key = Qt::Key_Delete;
        }
    }

    // Key_0 only stands for a digit key; the fret to enter is the second argument, so fret 12 goes
    // in at once.
    context.editWithFret(key, fret);
    context.forgetFretDigit();
    context.restoreEditorFocus();
    updateInstrumentViews();
}

void InstrumentViews::onDrumPadClicked(int index)
{
    // A shortcut fires without the pad widget being involved, so its disabled state has to be
    // tested here; for a mouse click Qt does that.
    if (!percussionPads || !percussionPads->isEnabled() || context.playbackRunning() ||
        context.scoreView.playheadTick >= 0)
        return;
    if (index < 0 || index >= int(percussionPads->pads.size()))
        return;
    // The note and string are read at the moment of the press, so a reassigned pad enters its
    // present note.
    const PercussionPad* pad = percussionPads->pads[size_t(index)];
    clickPercussionNote(pad->note, pad->preferredString);
}

} // namespace zoza::window
