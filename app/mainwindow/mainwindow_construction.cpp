// Construction and shutdown of the main window: every member, child widget,
// timer and connection, in a fixed order.

#include "mainwindow.h"

#include "action_states.h"
#include "commit_path.h"
#include "dialog_commands.h"
#include "document_controller.h"
#include "editing_commands.h"
#include "effect_commands.h"
#include "instrument_views.h"
#include "lower_pane.h"
#include "midi_chord_input.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "preferences_controller.h"
#include "print_export.h"
#include "score_pane_splitter.h"
#include "status_bar.h"
#include "track_overview.h"
#include "track_tools.h"
#include "transport.h"
#include "view_modes.h"

#include "default_objects.h"
#include "new_score.h"
#include "patch_library.h"
#include "piano_roll_view.h"
#include "score_area_widgets.h"
#include "screen_fit.h"
#include "settings_file.h"
#include "settings_paths.h"
#include "theme.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleHints>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Builds the window in an order in which each stage relies on the ones before. Bare widgets come
// first, then the components with their command routes, then the actions and callbacks, and after
// that the widgets are styled and nested into the splitter. A blank score is loaded into the
// finished layout, and the stored toolbar and view settings are laid over it last. The destructor
// stops input, playback and background tasks while the members they use are still there.
void setFixedSections(QHeaderView* header, int size)
{
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setMinimumSectionSize(size);
    header->setMaximumSectionSize(size);
    header->setDefaultSectionSize(size);
}

} // namespace

// The parameter has the member's name and is moved from in the initializer, so the body must write
// this->settingsPath; the plain name means the emptied parameter. If the body throws, the
// destructor does not run, and only finished members and children of the window are freed.
MainWindow::MainWindow(QString settingsPath) : settingsPath(std::move(settingsPath))
{
    // Step 2: the members. Widgets that are placed later start as children of
    // the window, so that a failing construction frees them with it.
    preferences = Preferences::load(this->settingsPath);
    inputDuration = zoza::templateFor("Duration");
    scorePage = new ScorePage();
    scorePage->setParent(this);
    scrollArea = new ScoreScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setViewportMargins(0, 0, 0, 0);
    scrollArea->viewport()->setAutoFillBackground(true);
    mixer = new QTableWidget(this);
    overview = new TrackOverview(this);
    // The same 24 is used for the header sections here and for the row heights of overview and
    // mixer in step 19. The rows of both tables line up only while these row heights agree.
    overview->cellSize = 24;
    auto* markerHeader = new MarkerHeader(Qt::Horizontal, overview);
    markerHeader->setFixedHeight(35);
    markerHeader->setHighlightSections(false);
    QFont headerFont = overview->font();
    headerFont.setWeight(QFont::Normal);
    markerHeader->setFont(headerFont);
    markerHeader->setSectionsClickable(true);
    setFixedSections(markerHeader, 24);
    markerHeader->setSectionsMovable(false);
    overview->setHorizontalHeader(markerHeader);
    overview->markerHeader = markerHeader;
    setFixedSections(overview->verticalHeader(), 24);
    setUpLowerPane();
    scoreToolbarHost = new ToolbarDockHost();
    scoreToolbarHost->setParent(this);

    // Step 3: the undo budget and the history's change callback.
    setUpUndoHistory();
    // Step 4, the chord timer, belongs to the status bar.

    // Step 5: older settings files first get the current identifiers. A
    // settings file that cannot be written is told of once, in the status
    // bar, for a while: settings are written from anywhere (this constructor,
    // a capture, a note sounding under the keyboard), and none of them may
    // stop to wait for the user.
    setSettingsFailureNotice([self = QPointer<MainWindow>(this)](const QString& message) {
        // The callback is handed out of the window and may be called after its end; the QPointer
        // is null then.
        if (!self)
            return;
        QStatusBar* bar = self->statusBar();
        // The label is made at the first failure and found again by its name at later ones, so the
        // status bar never collects several. Its timer is its child and is found the same way.
        auto* notice = bar->findChild<QLabel*>(QStringLiteral("SettingsNotice"));
        if (!notice) {
            notice = new QLabel(bar);
            notice->setObjectName(QStringLiteral("SettingsNotice"));
            bar->addPermanentWidget(notice);
            auto* shown = new QTimer(notice);
            shown->setObjectName(QStringLiteral("SettingsNoticeTimer"));
            shown->setSingleShot(true);
            QObject::connect(shown, &QTimer::timeout, notice, &QWidget::hide);
        }
        // The status bar has one line, so line breaks become spaces there; the tool tip keeps the
        // message as it came.
        notice->setText(QStringLiteral("Settings: ") +
                        QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        notice->setToolTip(message);
        notice->show();
        // Starting again resets the 30 seconds: a second failure 20 seconds after the first keeps
        // the notice up for 50 in all.
        notice->findChild<QTimer*>(QStringLiteral("SettingsNoticeTimer"))->start(30000);
    });
    (void)writeSettings(this->settingsPath, migrateSettings);

    // Step 6: the dialog button icons, once per application.
    if (QCoreApplication* app = QCoreApplication::instance();
        app && !app->property("ZozaDialogIcons").toBool()) {
        // The property on the application object keeps a second window in the same process from
        // adding another filter. The application owns the icons, so they outlive this window.
        auto* icons = new zoza::theme::DialogIcons(app);
        app->installEventFilter(icons);
        app->setProperty("ZozaDialogIcons", true);
    }
    // Dialogs as wide as their titles, once per application.
    widenDialogsToShowTitles();

    // Step 7.
    setWindowTitle(QString());
    resizeWithinScreen(this, {1280, 900});
    setWindowIcon(QIcon(assetsPath() + QStringLiteral("app.png")));

    // Step 8.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);

    // Step 9: the notation font.
    const int fontId = QFontDatabase::addApplicationFont(assetsPath() + QStringLiteral("Zoza.ttf"));
    // Qt reports a font it could not load as -1. The exception leaves the constructor, so no
    // window comes up without the notation font.
    if (fontId < 0)
        throw std::runtime_error("Zoza music font is missing");
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    scorePage->musicFontFamily = families.isEmpty() ? QString() : families.front();

    // Step 10.
    patchLibrary = std::make_shared<PatchLibrary>(assetsPath(), this->settingsPath);

    // Step 11.
    {
        QSettings settings(this->settingsPath, QSettings::IniFormat);
        dynamicsToChord = settings.value(QStringLiteral("Editor/DynamicsToChord"), false).toBool();
        metronome = settings.value(QStringLiteral("Playback/Metronome"), false).toBool();
        countIn = settings.value(QStringLiteral("Playback/Countdown"), false).toBool();
    }

    // The command routes exist before any action can be triggered.
    createPreferencesController();
    setUpTrackTools();
    setUpPrintExport();
    registerWindowCommands();
    setUpDocuments();
    // The commit path dates from step 3, but its callbacks reach components that are set up
    // further down, so no commit may run before those calls are through.
    commitPath->registerCommands(commands);
    registerEditingCommands();
    registerDialogCommands();
    setUpTransport();
    setUpInstrumentViews();
    setUpNavigation();
    setUpActionStates();
    setUpViewModes();

    // Step 12.
    buildInterface();

    // Step 13: installed again, the window's filter runs before every other
    // filter of the application object.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);

    // Step 14: enabled by the action enabling; its handler is installed with
    // the component callbacks.
    deleteSelectedNotes = new QShortcut(this);
    deleteSelectedNotes->setObjectName(QStringLiteral("DeleteSelectedNotes"));
    deleteSelectedNotes->setKeys({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // While enabled, a window shortcut takes Delete and Backspace before the focused widget sees
    // them. It therefore starts disabled.
    deleteSelectedNotes->setEnabled(false);

    // Step 15, the queue-next and requeue timers, belongs to the transport.

    // Step 16: the component callbacks (the viewport timer is the view modes').
    installCallbacks();

    // Step 17: the score scroll area.
    QScrollBar* vertical = scrollArea->verticalScrollBar();
    QScrollBar* horizontal = scrollArea->horizontalScrollBar();
    vertical->setObjectName(QStringLiteral("ScoreVerticalScrollBar"));
    horizontal->setObjectName(QStringLiteral("ScoreHorizontalScrollBar"));
    for (QScrollBar* bar : {vertical, horizontal}) {
        // setStyle does not take ownership, so each bar gets a style of its own as a child, which
        // is freed with the bar.
        auto* style = new ScoreScrollStyle();
        style->setParent(bar);
        bar->setStyle(style);
    }
    auto* corner = new QWidget(scrollArea);
    corner->setObjectName(QStringLiteral("ScoreScrollCorner"));
    corner->setAutoFillBackground(true);
    scrollArea->setCornerWidget(corner);
    // From here on the scroll area owns the page, which was a child of the window until now.
    scrollArea->setWidget(scorePage);
    // Only the page accepts the focus, so using the scroll bars does not take the keyboard from
    // the score.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    vertical->setFocusPolicy(Qt::NoFocus);
    horizontal->setFocusPolicy(Qt::NoFocus);
    scorePage->setFocusPolicy(Qt::StrongFocus);
    scrollArea->setAlignment(Qt::AlignHCenter);
    // The page keeps the size it gives itself; a resizable widget would be stretched to the
    // viewport instead.
    scrollArea->setWidgetResizable(false);
    scorePage->relayout(false);

    // Step 18: the mixer table (its rows come with the score).
    mixer->setObjectName(QStringLiteral("TrackMixer"));
    mixer->setFrameShape(QFrame::NoFrame);
    overview->setFrameShape(QFrame::NoFrame);
    mixer->horizontalHeader()->setFrameShape(QFrame::NoFrame);
    mixer->setAlternatingRowColors(true);
    overview->setAlternatingRowColors(true);
    mixer->setShowGrid(false);
    overview->setShowGrid(false);
    overview->setObjectName(QStringLiteral("TrackOverview"));
    // The count, the labels and columnWidths belong together and must change together. The cell
    // click handler in installCallbacks also relies on the instrument being column 7.
    mixer->setColumnCount(10);
    mixer->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("S"),
                                      QStringLiteral("M"), QStringLiteral("Port"), QStringLiteral("Ch1"),
                                      QStringLiteral("Ch2"), QStringLiteral("Instrument"),
                                      QStringLiteral("Volume"), QStringLiteral("Pan")});
    mixer->verticalHeader()->hide();
    mixer->setSelectionBehavior(QAbstractItemView::SelectRows);
    mixer->setSelectionMode(QAbstractItemView::SingleSelection);
    mixer->setFocusPolicy(Qt::NoFocus);
    mixer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mixer->horizontalHeader()->setObjectName(QStringLiteral("MixerHeader"));
    markerHeader->setObjectName(QStringLiteral("MixerHeader"));
    QHeaderView* mixerHeader = mixer->horizontalHeader();
    mixerHeader->setFixedHeight(16);
    mixerHeader->setHighlightSections(false);
    QFont mixerFont = mixer->font();
    mixerFont.setWeight(QFont::Normal);
    mixerHeader->setFont(mixerFont);
    mixerHeader->setMinimumSectionSize(20);
    // The widths add up to 691. None is below the minimum of 20 set above, so all are applied as
    // written.
    const int columnWidths[10] = {26, 150, 21, 21, 28, 24, 26, 175, 105, 115};
    for (int c = 0; c < 10; ++c)
        mixer->setColumnWidth(c, columnWidths[c]);
    mixer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mixer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Needs the column widths set before it, because length() adds them up: 691, no frame, and 4
    // spare make 695.
    mixer->setFixedWidth(mixerHeader->length() + 2 * mixer->frameWidth() + 4);
    mixerHeader->setSectionResizeMode(QHeaderView::Fixed);
    // The cell signals of the mixer are connected by the mixer.

    // Step 19: the track overview.
    overview->setRowCount(0);
    overview->setSelectionMode(QAbstractItemView::NoSelection);
    overview->setFocusPolicy(Qt::NoFocus);
    overview->verticalHeader()->setDefaultSectionSize(24);
    mixer->verticalHeader()->setDefaultSectionSize(24);
    // Both tables must scroll by pixel, since their scroll values are passed on unchanged below:
    // 48 is two rows of 24 by pixel, but 48 rows by item.
    overview->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mixer->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    overview->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    overview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* timeline = overview->horizontalScrollBar();
    timeline->setObjectName(QStringLiteral("TimelineScrollBar"));
    {
        auto* style = new ScoreScrollStyle();
        style->setParent(timeline);
        timeline->setStyle(style);
    }
    QScrollBar* overviewRows = overview->verticalScrollBar();
    QScrollBar* mixerRows = mixer->verticalScrollBar();
    // The two connections do not run in a circle, because valueChanged is sent only for a value
    // that differs. If one bar has the shorter range, its clamped value comes back and the other
    // follows it.
    QObject::connect(overviewRows, &QScrollBar::valueChanged, mixerRows, &QScrollBar::setValue);
    QObject::connect(mixerRows, &QScrollBar::valueChanged, overviewRows, &QScrollBar::setValue);
    overview->verticalHeader()->hide();
    overview->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Step 20: the lower pane.
    mixerColumn = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(mixerColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto* markerGap = new QWidget(mixerColumn);
    markerGap->setObjectName(QStringLiteral("TrackMarkerGap"));
    markerGap->setFixedHeight(0);
    columnLayout->addWidget(markerGap, 0);
    columnLayout->addWidget(mixer, 1);
    lowerPane = new QWidget(this);
    auto* paneLayout = new QHBoxLayout(lowerPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    // With stretch 0 against 1, the mixer column keeps its width and the overview takes up the
    // rest.
    paneLayout->addWidget(mixerColumn, 0);
    paneLayout->addWidget(overview, 1);

    // Step 21: the score workspace with the track label gutter.
    scoreWorkspace = new QWidget(scoreToolbarHost);
    scoreWorkspace->setObjectName(QStringLiteral("ScoreWorkspace"));
    auto* workspaceLayout = new QHBoxLayout(scoreWorkspace);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    workspaceLayout->setSpacing(0);
    trackLabelGutter = new TrackLabelGutter(scorePage, scrollArea, scoreWorkspace);
    trackLabelGutter->setObjectName(QStringLiteral("HorizontalTrackLabels"));
    trackLabelGutter->setAttribute(Qt::WA_MouseTracking);
    trackLabelGutter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    trackLabelGutter->trackClicked = [this](int track) {
        QScrollBar* bar = scrollArea->horizontalScrollBar();
        // Selecting a track can scroll the score to its cursor. The old horizontal position is put
        // back so that a click on a label changes the track without moving the music sideways.
        const int value = bar->value();
        selectTrack(track);
        bar->setValue(value);
        navigation->restoreEditorFocus();
    };
    trackLabelGutter->hide();
    workspaceLayout->addWidget(trackLabelGutter, 0);
    workspaceLayout->addWidget(scrollArea, 1);
    // The gutter lies outside the scroll area and does not scroll with it, so it is repainted at
    // each vertical move. As the context object it also ends the connection when it is destroyed.
    QObject::connect(vertical, &QScrollBar::valueChanged, trackLabelGutter,
                     [gutter = trackLabelGutter](int) { gutter->update(); });
    scorePage->onLayoutChanged = [this] {
        if (trackLabelGutter) {
            trackLabelGutter->updateWidth();
            trackLabelGutter->update();
        }
    };

    // Step 22: the editor pages; the piano roll becomes page 1 when it exists.
    editorViews = new QStackedWidget(scoreToolbarHost);
    editorViews->setObjectName(QStringLiteral("EditorViews"));
    editorViews->addWidget(scoreWorkspace);
    pianoRoll->createPianoRoll(editorViews);
    // Keeps the score workspace in front after the piano roll was added; the view mode applied in
    // step 30 may choose another page.
    editorViews->setCurrentIndex(0);
    scoreToolbarHost->setCentralWidget(editorViews);

    // Step 23.
    instruments->createKeyboard();
    instruments->createFretboard();
    instruments->createPercussion();

    // Step 24.
    defaultToolbarLayout = scoreToolbarHost->saveState(0);

    // Step 25.
    scoreToolbarHost->setObjectName(QStringLiteral("ScoreToolbarHost"));
    // An ignored height leaves the splitter to decide how tall the pane is, whatever the number of
    // tracks would ask for.
    mixer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    overview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    lowerPane->setObjectName(QStringLiteral("LowerTrackPane"));

    // Step 26: the splitter.
    splitter = new ScorePaneSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("ScorePaneSplitter"));
    splitter->setHandleWidth(8);
    splitter->setChildrenCollapsible(false);
    splitter->fitRequested = [this] { lowerPaneLogic->fit(); };
    splitter->addWidget(scoreToolbarHost);
    splitter->addWidget(lowerPane);
    // Height gained or lost by the window goes to the score; the lower pane keeps its own.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // Qt treats these as proportions when they do not fit the real height: 655 to 175 gives the
    // score about 79 percent.
    splitter->setSizes({655, 175});
    setCentralWidget(splitter);

    // Step 27: the status bar.
    createStatusBar();

    // Step 28: the load and save watchers (the MIDI input timers belong to
    // the MIDI input).
    documents->createTaskWatchers();

    // Step 29.
    documents->newScore();

    // Step 30.
    viewModes->applyViewMode();

    // Step 31: the saved toolbar layout.
    {
        // Restoring comes after the toolbars are built, because saved positions are matched to
        // existing toolbars by object name. The unified layout wins where it is stored.
        QSettings settings(this->settingsPath, QSettings::IniFormat);
        if (settings.contains(QStringLiteral("Toolbars/UnifiedLayout"))) {
            scoreToolbarHost->restoreState(
                settings.value(QStringLiteral("Toolbars/UnifiedLayout")).toByteArray(), 0);
        } else {
            scoreToolbarHost->restoreState(
                settings.value(QStringLiteral("Toolbars/UpperLayout")).toByteArray(), 0);
            // Done after the restore, which would otherwise put the two toolbars back where the
            // stored state has them.
            for (const char* name : {"Toolbar_Effects", "Toolbar_Note"}) {
                if (QToolBar* toolbar = toolbars.value(QLatin1String(name)))
                    scoreToolbarHost->addToolBar(Qt::BottomToolBarArea, toolbar);
            }
        }
    }

    // Step 32: the keyboard and the fretboard each get a row of their own in
    // the top area, once per settings file.
    (void)writeSettings(this->settingsPath, [this](IniSettings& settings) {
        const std::pair<QToolBar*, const char*> anchored[] = {
            {instruments->keyboardToolbar, "Keyboard/TopAnchor"},
            {instruments->fretboardToolbar, "Fretboard/TopAnchor"}};
        for (const auto& [toolbar, key] : anchored) {
            // The flag is kept per toolbar, so a user who later drags one elsewhere finds it there
            // at the next start.
            if (!toolbar || settings.value(QLatin1String(key), false).toBool())
                continue;
            // A toolbar already in the top area is only flagged and keeps its row. Otherwise the
            // break before it is what opens the new row.
            if (scoreToolbarHost->toolBarArea(toolbar) != Qt::TopToolBarArea) {
                // Removing a toolbar also hides it; step 34 sets the visibility afterwards, so the
                // two steps must stay in this order.
                scoreToolbarHost->removeToolBar(toolbar);
                scoreToolbarHost->addToolBarBreak(Qt::TopToolBarArea);
                scoreToolbarHost->addToolBar(Qt::TopToolBarArea, toolbar);
            }
            settings.setValue(QLatin1String(key), true);
            // Stored in the same write as the flag. With the flag alone, the next start would
            // restore the earlier place and skip the move.
            settings.setValue(QStringLiteral("Toolbars/UnifiedLayout"), scoreToolbarHost->saveState(0));
        }
    });

    // Step 33.
    layoutChanged = [this] { storeToolbarLayout(); };
    // Handed over only now, so that the restoring and moving above does not store a half-built
    // layout through this callback.
    scoreToolbarHost->layoutChanged = layoutChanged;
    scoreToolbarHost->ready = true;
    scoreToolbarHost->relayoutTimer.start(100);

    // Step 34.
    {
        QSettings settings(this->settingsPath, QSettings::IniFormat);
        const std::pair<QToolBar*, const char*> views[] = {
            {instruments->keyboardToolbar, "Keyboard/Visible"},
            {instruments->fretboardToolbar, "Fretboard/Visible"},
            {instruments->percussionToolbar, "Percussion/Visible"}};
        for (const auto& [toolbar, key] : views) {
            // Read from keys of their own and applied after the layout, so they overrule the
            // visibility saved in the toolbar state. Without a key the view stays hidden.
            const bool visible = settings.value(QLatin1String(key), false).toBool();
            if (toolbar)
                toolbar->setVisible(visible);
        }
    }
    // Raised only after the loop, so code that checks it can tell these first visibility changes
    // from later ones.
    instruments->instrumentViewsRestored = true;

    // Step 35: score view flags; hiding both staves is impossible.
    {
        QSettings settings(this->settingsPath, QSettings::IniFormat);
        scorePage->grayInactiveVoices = settings.value(QStringLiteral("Voices/GrayInactive"), true).toBool();
        scorePage->hideStandardNotation =
            settings.value(QStringLiteral("View/HideStandardNotation"), false).toBool();
        // The standard notation setting is read first and wins: with both keys true in the file,
        // the tablature is shown all the same.
        scorePage->hideTablature = scorePage->hideStandardNotation
                                       ? false
                                       : settings.value(QStringLiteral("View/HideTab"), false).toBool();
        // The actions must exist by now, which is why the flags are restored after the interface
        // is built. Setting the check mark does not send triggered.
        requiredAction(QStringLiteral("Voice_GrayInactive"))->setChecked(scorePage->grayInactiveVoices);
        requiredAction(QStringLiteral("View_HideStandardNotation"))
            ->setChecked(scorePage->hideStandardNotation);
        requiredAction(QStringLiteral("View_HideTab"))->setChecked(scorePage->hideTablature);
    }

    // Step 36.
    viewModes->updateNotationToggleTexts();
    // The blank score was laid out before the flags were read, so it needs this second pass to
    // show them.
    scorePage->relayout(false);

    // Step 37: the system colour scheme (followed where the toolkit reports it).
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
                     [this](Qt::ColorScheme) { viewModes->onColorSchemeChanged(); });
#endif

    // Step 38.
    {
        QSettings settings(this->settingsPath, QSettings::IniFormat);
        // The current value serves as the default, so a settings file without the key keeps the
        // present mode.
        viewModes->setMultitrack(settings.value(QStringLiteral("View/Multitrack"), multitrack).toBool(),
                                 true);
    }

    // Step 39: the editor of the layout has the keyboard.
    if (preferences.layout == QLatin1String("PianoRoll") && hasPianoRoll())
        setFocusProxy(pianoRoll->pianoRollView);
    else
        setFocusProxy(scorePage);
    // Comes after the focus proxy is chosen and after the toolbars and views are restored, so that
    // none of those steps has the last word on the focus.
    navigation->restoreEditorFocus();

    // Step 40.
    if (preferences.reopenLastFile && !preferences.lastFile.isEmpty())
        QTimer::singleShot(0, this, [this] { reopenLastScore(); });
}

// Child widgets are freed only after this body and after the window's own members, so whatever
// could still call into the components is stopped here first.
MainWindow::~MainWindow()
{
    // These two go first, ahead of the transport and the documents, which are still whole at this
    // point.
    midiChordInput.reset();
    statusInfo.reset();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // Both players are stopped, the preview as well as the transport, since either may be sounding
    // when the window closes.
    transport->previewPlayer.stop();
    transport->transportPlayer.stop();
    // Runs while the members are intact, because the load and save tasks belong to a component
    // that is destroyed after this body.
    documents->finishTasks();
}
