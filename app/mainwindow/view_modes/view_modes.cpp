// View modes and appearance: the five layouts, the multitrack view, the light
// and dark palettes over the panes, the hide-staff texts and the fitting of
// the screen layouts to the viewport.

#include "view_modes.h"

#include "compiled_score.h"
#include "patch_library.h"
#include "score_font_slots.h"
#include "score_page.h"
#include "settings_file.h"
#include "settings_paths.h"
#include "theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleHints>
#include <QTableWidget>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

// Carries the view preferences over to the widgets: layout, zoom, hidden staves, palettes, icon
// sizes and the output device shown. applyViewMode is the centre; it reads the preferences and
// runs its steps in a fixed order, so callers change a preference first and then call it. The
// palettes are spread by applyAppearance, which keeps a record of the last spread to skip needless
// ones. setMultitrack and the track label gutter can also be updated on their own, and
// onViewportSettled adapts the screen layouts once resizing has paused.
struct LayoutFlags {
    const char* name;
    bool page;
    bool vertical;
    bool horizontal;
    int editorPage;
    const char* action;
};

// At most one of the three mode flags is set in a row; "Parchment" sets none. "PianoRoll" keeps
// the page mode for the score view behind it and differs from "Page" in the editor page and the
// action. The first row must stay "Page", as it is the fallback for unknown names.
constexpr LayoutFlags layouts[] = {
    {"Page", true, false, false, 0, "View_PageMode"},
    {"Parchment", false, false, false, 0, "View_ContinuousPageMode"},
    {"Vertical", false, true, false, 0, "View_VerticalScreenMode"},
    {"Horizontal", false, false, true, 0, "View_HorizontalScreenMode"},
    {"PianoRoll", true, false, false, 1, "View_PianoRoll"},
};

// The row of a layout name (case-sensitive); an unknown name lays out pages.
const LayoutFlags& layoutFlags(const QString& name)
{
    for (const LayoutFlags& flags : layouts) {
        if (name == QLatin1String(flags.name))
            return flags;
    }
    return layouts[0];
}

// QStyleHints has no colour scheme before Qt 6.5, so the "System" appearance is light there. A
// scheme that Qt reports as unknown is light as well.
bool systemPrefersDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#else
    return false;
#endif
}

// Accepts null, so that a widget that may be absent, such as the track label gutter, needs no test
// at the call.
void setPaletteOn(QWidget* widget, const QPalette& palette)
{
    if (widget)
        widget->setPalette(palette);
}

} // namespace

namespace zoza::window {

ViewModes::ViewModes(Context context) : context(std::move(context))
{
    // Starting the timer again while it runs begins the 35 ms anew, so a burst of starts ends in a
    // single onViewportSettled.
    settleTimer.setSingleShot(true);
    settleTimer.setInterval(35);
    QObject::connect(&settleTimer, &QTimer::timeout, &settleTimer, [this] { onViewportSettled(); });
}

// Pushes every view preference to the window, whichever of them changed. Between steps 3 and 19
// applyingPreferences is set, and a setMultitrack call in that time changes the view without
// writing the settings file. An early return added in between would leave the flag set and stop
// the multitrack switch from being stored.
void ViewModes::applyViewMode()
{
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    const Preferences& preferences = context.preferences;
    const QHash<QString, QAction*>& actions = context.actions;
    QComboBox* const zoomSelector = context.zoomSelector;
    QStackedWidget* const editorViews = context.editorViews;
    QComboBox* const outputDevices = context.outputDevices;
    // Step 1.
    zoza::theme::setScoreFontSettings(preferences.fonts);
    // Step 2.
    const bool wasHorizontal = !scorePage->offscreen && scorePage->horizontalMode;
    // The scale and the scroll position have to be read before steps 6 to 8 overwrite the zoom and
    // the mode and lay out again; step 9 compares them with the new ones.
    const double oldScale = scorePage->zoom * scorePage->scale;
    const int oldScroll = scrollArea->horizontalScrollBar()->value();
    // Step 3.
    applyingPreferences = true;
    context.openMidiInput();
    // Step 4.
    const bool dark = preferences.appearance == QLatin1String("Dark") ||
                      (preferences.appearance == QLatin1String("System") && systemPrefersDark());
    // An appearance other than "Dark" or "System" counts as light. Its name also completes the id
    // of the action to check, and a name without such an action checks nothing.
    applyAppearance(dark);
    if (QAction* action = actions.value(QStringLiteral("Settings_Appearance") + preferences.appearance))
        action->setChecked(true);
    // Step 5.
    if (zoomSelector) {
        // The selector only shows the stored zoom here; with its signals blocked this does not
        // pass for a choice by the user.
        const QSignalBlocker blocker(zoomSelector);
        zoomSelector->setCurrentText(QStringLiteral("%1%").arg(preferences.zoom));
    }
    // Step 6.
    scorePage->hideStandardNotation = preferences.hideStandardNotation;
    scorePage->hideTablature = preferences.hideTab;
    if (scorePage->hideStandardNotation)
        scorePage->cursorOnStaff = false;
    updateNotationToggleTexts();
    scorePage->transpositionFixed = preferences.fixedTransposition;
    scorePage->transpositionSemitones = preferences.transpositionSemitones;
    scorePage->showDynamics = preferences.showDynamics;
    scorePage->noteSpacing = preferences.noteSpacing;
    scorePage->progressiveScaling = preferences.progressiveScaling;
    // The preference is a percentage and the page takes a factor: 125 becomes 1.25.
    scorePage->zoom = preferences.zoom / 100.0;
    // Step 7.
    const LayoutFlags& flags = layoutFlags(preferences.layout);
    scorePage->pageMode = flags.page;
    scorePage->verticalMode = flags.vertical;
    scorePage->horizontalMode = flags.horizontal;
    updateTrackLabelGutter();
    // Step 8.
    scorePage->viewportWidth = scrollArea->viewport()->width();
    scorePage->viewportHeight = scrollArea->viewport()->height();
    scorePage->paperColor = preferences.paperColor;
    scorePage->textColor = preferences.textColor;
    scorePage->staffColor = preferences.staffColor;
    scorePage->playheadColor = preferences.playheadColor;
    scorePage->playheadThickness = preferences.playheadThickness;
    scorePage->update();
    // Laid out once, after the mode, the zoom, the spacing and the viewport size are all in place.
    scorePage->relayout(false);
    // Step 9: the same music stays in view when the zoom changed.
    const double newScale = scorePage->zoom * scorePage->scale;
    // The scroll position grows with the scale: at 400 pixels, going from scale 1.0 to 1.5 scrolls
    // to 600. This holds only when the layout was horizontal before and still is, and an old scale
    // of zero would divide by zero.
    if (wasHorizontal && !scorePage->offscreen && scorePage->horizontalMode && oldScale > 0)
        scrollArea->horizontalScrollBar()->setValue(int(std::lround(newScale * oldScroll / oldScale)));
    // Step 10.
    if (editorViews) {
        // Without a piano roll the score page is shown even when the stored layout is "PianoRoll".
        editorViews->setCurrentIndex(context.hasPianoRoll() ? flags.editorPage : 0);
        context.applyPianoRollView(true);
        if (!context.hasPianoRoll() || flags.editorPage == 0) {
            // The score page takes the window's focus only while it is the page shown. An open
            // modal dialog keeps the focus it has.
            context.window.setFocusProxy(scorePage);
            if (!QApplication::activeModalWidget())
                context.restoreEditorFocus();
        }
        // Repeated after step 7 because the gutter is visible only while the stack shows the score
        // page, and the stack has just been switched.
        updateTrackLabelGutter();
    }
    // Step 11.
    if (QAction* multitrackAction = actions.value(QStringLiteral("View_Multitrack")))
        multitrackAction->setEnabled(true);
    context.updateStatusBar();
    // Step 12.
    if (QAction* action = actions.value(QLatin1String(flags.action)))
        action->setChecked(true);
    // Step 13.
    const int icon = preferences.iconSize == 16 ? 20 : preferences.iconSize == 20 ? 25 : 32;
    // The buttons are larger than the stored size: 16 gives 20 pixels, 20 gives 25, and anything
    // else gives 32. Reading the hash as const keeps the loop from detaching a shared copy.
    for (QToolBar* toolbar : std::as_const(context.toolbars))
        toolbar->setIconSize(QSize(icon, icon));
    // Step 14.
    context.updateToolButtonPadding();
    context.fitToolButtonWidths();
    context.applyInterfaceSize();
    // Step 15.
    if (outputDevices) {
        const QSignalBlocker blocker(outputDevices);
        const int wanted = preferences.playbackDevice == QLatin1String("@none")
                               ? -1
                               : context.outputDeviceId(preferences.playbackDevice);
        // When no entry carries the wanted device number the first entry is shown, and an empty
        // list shows none. The stored device name stays as it is.
        int index = outputDevices->findData(wanted);
        if (index < 0)
            index = outputDevices->count() > 0 ? 0 : -1;
        outputDevices->setCurrentIndex(index);
    }
    // Step 16.
    if (context.playbackRunning()) {
        // The layout may have moved the bars, so the bar followed so far no longer tells where to
        // scroll.
        context.refollowPlayhead();
    }
    // Step 17.
    context.patchLibrary = std::make_shared<PatchLibrary>(assetsPath(), context.settingsPath);
    // Step 18.
    if (context.session.score)
        context.updateInstrumentColumn(context.playbackRunning() ? context.playbackScoreTick()
                                                                 : scorePage->cursorTick());
    // Step 19.
    applyingPreferences = false;
    // Step 20: the output device is opened before the first note preview.
    if (preferences.previewNotes && outputDevices && outputDevices->currentIndex() >= 0) {
        // Runs from the event loop after this method has returned. The preference, the playback
        // and the chosen device may have changed by then, so they are read again. With the window
        // as context object, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, &context.window, [this] {
            const Preferences& preferences = context.preferences;
            if (preferences.previewNotes && !context.playbackRunning() &&
                context.outputDevices->currentIndex() >= 0)
                context.openPreviewOutput(context.outputDeviceId(preferences.playbackDevice));
        });
    }
}

// Spreads the general palette first and then lays the special ones over it: the tables, the mixer,
// the desk and the scroll bars. The order matters, since a later step replaces what an earlier one
// set on the same widget. The desk and the score page are updated on each call, the rest only when
// appearanceStands finds a difference.
void ViewModes::applyAppearance(bool dark)
{
    ScorePage* const scorePage = &context.scoreView;
    QScrollArea* const scrollArea = &context.scrollArea;
    QTableWidget* const mixer = context.mixer;
    QTableWidget* const overview = context.overview;
    // Step 1.
    isDark = dark;
    const QPalette p = zoza::theme::palette(dark);
    // A change of layout asks again for the appearance the window already
    // has: the palettes spread over every widget, and the repaint of every
    // widget that follows, are left out while what they were made from and
    // spread over is unchanged. The desk around the pages follows the layout.
    const bool spreadAgain = !appearanceStands(p);
    if (spreadAgain) {
        zoza::theme::apply(&context.window, p, context.baseStyleSheet);
        // Step 2.
        setPaletteOn(context.window.statusBar(), p);
        setPaletteOn(context.trackLabelGutter(), p);
        // A child with a palette of its own does not simply take over its parent's, so the
        // children are set one by one.
        for (QWidget* child : context.window.statusBar()->findChildren<QWidget*>())
            child->setPalette(p);
        if (QSplitter* splitter = context.splitter()) {
            splitter->setPalette(p);
            // Handle 1 lies between the first two panes; handle 0 of a splitter is always hidden.
            if (QSplitterHandle* handle = splitter->handle(1))
                handle->setPalette(p);
        }
        // Step 3: the two tables.
        QPalette t = p;
        // Only the light tables get row colours of their own; in the dark appearance they keep
        // those of the general palette.
        if (!dark) {
            t.setColor(QPalette::Base, QColor(246, 247, 249));
            t.setColor(QPalette::AlternateBase, QColor(237, 239, 242));
        }
        for (QTableView* table : {static_cast<QTableView*>(mixer), static_cast<QTableView*>(overview)}) {
            table->setPalette(t);
            table->viewport()->setPalette(t);
            table->horizontalHeader()->setPalette(p);
            table->horizontalHeader()->viewport()->setPalette(p);
            table->verticalHeader()->setPalette(p);
            // These include the button in the corner between the two headers, which the header
            // palettes do not reach.
            for (QAbstractButton* button : table->findChildren<QAbstractButton*>())
                button->setPalette(p);
            table->viewport()->update();
        }
        // Step 4: the mixer.
        QPalette m = t;
        // The highlight follows the lightness of the window colour actually in the palette, not
        // the `dark` argument. Both highlights are greys, so selected text keeps the normal text
        // colour.
        if (p.color(QPalette::Window).lightness() > 127)
            m.setColor(QPalette::Highlight, QColor(216, 220, 224));
        else
            m.setColor(QPalette::Highlight, QColor(82, 85, 90));
        m.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
        mixer->setPalette(m);
        mixer->viewport()->setPalette(m);
        for (QWidget* child : mixer->findChildren<QWidget*>())
            child->setPalette(m);
        // Step 5.
        for (QTableView* table : {static_cast<QTableView*>(mixer), static_cast<QTableView*>(overview)}) {
            // The mixer's headers are among the children that just received the mixer palette, so
            // the general one is put back on them.
            table->horizontalHeader()->setPalette(p);
            table->horizontalHeader()->viewport()->setPalette(p);
            table->horizontalHeader()->viewport()->update();
            table->horizontalHeader()->update();
        }
    }
    // Step 6: the desk around the pages.
    QPalette s = p;
    const bool screen = context.preferences.layout == QLatin1String("Vertical") ||
                        context.preferences.layout == QLatin1String("Horizontal");
    // The screen layouts have a white desk in either appearance. With the page layouts it is near
    // black when dark and mid grey when light, so "Dark" gives white with "Vertical" but (27, 29,
    // 32) with "Page".
    const QColor desk = screen ? QColor(Qt::white) : dark ? QColor(27, 29, 32) : QColor(170, 174, 180);
    s.setColor(QPalette::Window, desk);
    s.setColor(QPalette::Base, desk);
    scrollArea->setPalette(s);
    scrollArea->viewport()->setPalette(s);
    scorePage->setPalette(s);
    if (QWidget* corner = scrollArea->cornerWidget())
        corner->setPalette(p);
    if (spreadAgain) {
        // Step 7.
        const QPalette bars = zoza::theme::scrollBarPalette(p);
        // The bars get their palette after the scroll area got the desk's, so that they do not
        // take on the desk colour.
        for (QScrollBar* bar : {scrollArea->verticalScrollBar(), scrollArea->horizontalScrollBar(),
                                overview->horizontalScrollBar()}) {
            bar->setPalette(bars);
            bar->update();
        }
        context.applyPianoRollPalette(bars);
        // Recorded last, so that the style sheet and the widgets are those that stand once the
        // spreading is done.
        rememberAppearance(p);
    }
    // Step 8.
    scorePage->dark = dark;
    scorePage->update();
}

// Compares everything the last spread was made from with what stands now. Any doubt, including no
// record at all, answers false, which costs one more spread but never leaves a widget in old
// colours because of a stale record. A new input to the spreading has to be recorded and compared
// here too.
bool ViewModes::appearanceStands(const QPalette& palette) const
{
    // Without a template of its own the style sheet comes from one the
    // application holds, which may have changed since.
    if (!spread || context.baseStyleSheet.isEmpty() || spread->palette != palette ||
        spread->baseStyleSheet != context.baseStyleSheet || !context.window.styleSheet().isEmpty())
        return false;
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || app->styleSheet() != spread->applicationStyleSheet)
        return false;
    // The same widgets: as many as there were, every one of them still
    // there (a widget made where one was deleted counts as new).
    if (QApplication::allWidgets().size() != qsizetype(spread->widgets.size()))
        return false;
    // A QPointer turns null when its widget is deleted. If one of 200 widgets went and a new one
    // came, the count is still 200, but one pointer is null.
    return std::all_of(spread->widgets.begin(), spread->widgets.end(),
                       [](const QPointer<QWidget>& widget) { return !widget.isNull(); });
}

void ViewModes::rememberAppearance(const QPalette& palette)
{
    // The old record goes first, so that an early return leaves none and the next call spreads
    // again.
    spread.reset();
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !context.window.styleSheet().isEmpty())
        return;
    const QWidgetList widgets = QApplication::allWidgets();
    spread = SpreadAppearance{palette, context.baseStyleSheet, app->styleSheet(),
                              std::vector<QPointer<QWidget>>(widgets.begin(), widgets.end())};
}

// Switches multitrack in the window's setting, the score view and the action together. With
// `refresh` false the caller must lay the score out itself, as switchViewLayout does through
// applyViewMode. The setting is written at once unless applyViewMode is running.
void ViewModes::setMultitrack(bool on, bool refresh)
{
    ScorePage* const scorePage = &context.scoreView;
    bool& multitrack = context.multitrack;
    // Both copies must agree before the call is skipped: if the setting is already on but the
    // score view is not, the rest still has to run.
    if (on == multitrack && on == scorePage->multitrack)
        return;
    // Step 1.
    multitrack = on;
    scorePage->multitrack = on;
    context.applyPianoRollView(false);
    // Step 2.
    updateTrackLabelGutter();
    if (QWidget* trackLabelGutter = context.trackLabelGutter())
        trackLabelGutter->update();
    // Step 3.
    if (QAction* action = context.actions.value(QStringLiteral("View_Multitrack")))
        action->setChecked(on);
    context.updateTrackNumberColumn();
    // Step 4.
    if (context.session.score && refresh) {
        scorePage->relayout(false);
        // While playing, the cursor must not pull the view away from the play position, which is
        // followed afresh instead.
        context.followCursor(!context.playbackRunning());
        if (context.playbackRunning()) {
            context.refollowPlayhead();
        }
    }
    // Step 5.
    if (!applyingPreferences)
        (void)writeSettings(context.settingsPath, [on](IniSettings& settings) {
            settings.setValue(QStringLiteral("View/Multitrack"), on);
        });
}

// The gutter shows only when the score page is the one in view, the sidebar preference is on, and
// the page is multitrack, horizontal and not offscreen. A change of any of these needs another
// call. Without a gutter nothing happens.
void ViewModes::updateTrackLabelGutter()
{
    QWidget* const trackLabelGutter = context.trackLabelGutter();
    if (!trackLabelGutter)
        return;
    const ScorePage* const scorePage = &context.scoreView;
    QStackedWidget* const editorViews = context.editorViews;
    context.fitTrackLabelGutterWidth();
    // With no stack of editor views the score page counts as shown.
    const bool scorePageShown = !editorViews || editorViews->currentIndex() == 0;
    trackLabelGutter->setVisible(scorePageShown && context.preferences.showHorizontalSidebar &&
                                 scorePage->multitrack && !scorePage->offscreen && scorePage->horizontalMode);
    trackLabelGutter->update();
}

// Reads the score view's flags, not the preferences, so callers must set those flags first.
void ViewModes::updateNotationToggleTexts()
{
    const ScorePage* const scorePage = &context.scoreView;
    const std::pair<const char*, bool> toggles[] = {
        {"View_HideStandardNotation", scorePage->hideStandardNotation},
        {"View_HideTab", scorePage->hideTablature},
    };
    for (const auto& [id, hidden] : toggles) {
        QAction* action = context.actions.value(QLatin1String(id));
        if (!action)
            continue;
        action->setChecked(hidden);
        // The id is a plain character pointer; comparing it with a string_view compares the
        // characters, not the addresses.
        const QString staff = id == std::string_view("View_HideTab") ? QStringLiteral("Tab")
                                                                     : QStringLiteral("Standard Notation");
        // The text names what the next click does: a hidden tab staff gives a checked action
        // reading "Show Tab".
        const QString text = (hidden ? QStringLiteral("Show ") : QStringLiteral("Hide ")) + staff;
        action->setText(text);
        action->setToolTip(text);
    }
}

// Fits the vertical and horizontal layouts to the new viewport size and does as little as the
// change needs. A new width lays everything out again, as does a new height in multitrack. A new
// height with a single track only stretches the last page. The page layouts and an offscreen page
// are left alone.
void ViewModes::onViewportSettled()
{
    ScorePage* const scorePage = &context.scoreView;
    const bool multitrack = context.multitrack;
    if (scorePage->offscreen || !(scorePage->verticalMode || scorePage->horizontalMode))
        return;
    const QWidget* viewport = context.scrollArea.viewport();
    const int width = viewport->width();
    const int height = viewport->height();
    // The width is tested first because its relayout takes in the new height too, so both sizes
    // are stored before it.
    if (width != scorePage->viewportWidth) {
        scorePage->viewportWidth = width;
        scorePage->viewportHeight = height;
        scorePage->relayout(true);
        if (multitrack)
            context.scrollToTrackRow();
        return;
    }
    if (height == scorePage->viewportHeight)
        return;
    scorePage->viewportHeight = height;
    if (multitrack) {
        scorePage->relayout(true);
        context.scrollToTrackRow();
        return;
    }
    // Pixels per score unit; the viewport is measured in pixels and the page rectangles in score
    // units.
    const double z = scorePage->zoom * scorePage->scale;
    if (scorePage->pages.empty() || z <= 0)
        return;
    QRectF& last = scorePage->pages.back();
    // The last page reaches down to the viewport's bottom or the content's end, whichever is
    // lower. With height 900, z 1.5, top 20 and content height 500, the viewport is 600 units
    // high, the page becomes 580 and the widget 900 pixels. With content height 800 the page
    // becomes 780 and the widget 1200 pixels, more than the viewport shows.
    last.setHeight(std::max(height / z, scorePage->contentHeight) - last.top());
    scorePage->setFixedHeight(int(std::lround((last.top() + last.height()) * z)));
    scorePage->update();
    // The page size changed here without a relayout, so the callback, if one is set, is called
    // directly.
    if (scorePage->onLayoutChanged)
        scorePage->onLayoutChanged();
}

// Only the "System" appearance depends on the platform's scheme; applyViewMode then asks for the
// scheme again. A fixed appearance stays as it is.
void ViewModes::onColorSchemeChanged()
{
    if (context.preferences.appearance == QLatin1String("System"))
        applyViewMode();
}

} // namespace zoza::window
