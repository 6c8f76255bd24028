// The window's wiring of the status bar (status_bar/): the panels it fills,
// and the refresh that also brings the instrument views, the mixer's
// instrument column and the overview's marks to the cursor.

#include "mainwindow.h"

#include "information_panel.h"
#include "lower_pane.h"
#include "navigation.h"
#include "print_export.h"
#include "status_bar.h"
#include "track_overview.h"
#include "track_tools.h"
#include "transport.h"

#include "score_page.h"

#include <QFont>
#include <QHBoxLayout>
#include <QStatusBar>

// Creates the eight information panels at the bottom of the window and the controller that fills
// them, then keeps them in step with the cursor or the play position. The panels are stored by a
// fixed index that other code relies on, while their order on screen is set separately. Setup
// needs the score page to exist, and a refresh does nothing to the panels until setup is done.
// Refreshing also passes the position on to the instrument column, the lower pane and the piano
// roll.
void MainWindow::createStatusBar()
{
    // Has no parent at first; adding it to the status bar below hands over ownership.
    auto* informationBar = new QWidget();
    informationBar->setObjectName(QStringLiteral("GP5InformationBar"));
    auto* barLayout = new QHBoxLayout(informationBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    // A name's place here is its index in statusPanels: 4 is the track panel and 5 the title, and
    // both are addressed by number below and when a track is renamed.
    static constexpr const char* panelNames[8] = {"StatusPage",        "StatusPosition", "StatusMeter",
                                                  "StatusBarValidity", "StatusTrack",    "StatusTitle",
                                                  "StatusTime",        "StatusChord"};
    for (int i = 0; i < 8; ++i) {
        auto* panel = new InformationPanel(informationBar);
        panel->setObjectName(QLatin1String(panelNames[i]));
        panel->setFrameStyle(0);
        panel->setContentsMargins(7, 0, 7, 0);
        panel->setFixedHeight(24);
        panel->setFont(QFont(QStringLiteral("Segoe UI"), 9));
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->separator = true;
        statusPanels[size_t(i)] = panel;
    }
    statusPanels[4]->setContentsMargins(0, 0, 0, 0);
    statusPanels[4]->setMargin(7);
    // The title ignores its size hint, so a long title is elided instead of widening the window.
    statusPanels[5]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusPanels[5]->separator = false;
    statusPanels[5]->elide = true;
    statusPanels[4]->doubleClicked = [this] { trackTools->trackProperties(false); };
    statusPanels[5]->doubleClicked = [this] { printExport->scoreInformation(false); };
    // Screen order, by panel index: page, position, bar validity, meter, time, chord, track,
    // title. Only the title gets a stretch factor and so takes the remaining width.
    for (int i : {0, 1, 3, 2, 6, 7, 4, 5})
        barLayout->addWidget(statusPanels[size_t(i)], i == 5 ? 1 : 0);
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    bar->addPermanentWidget(informationBar, 1);
    bar->clearMessage();

    // Made after the panels, which it receives filled in; the callbacks are resolved at each call,
    // so the transport may be created later.
    statusInfo = std::make_unique<zoza::window::StatusBar>(zoza::window::StatusBar::Context{
        .session = session,
        .scoreView = *scorePage,
        .messages = *bar,
        .panels = statusPanels,
        .playbackRunning = [this] { return transport->playbackRunning(); },
        .playerPosition = [this] { return qint64(transport->transportPlayer.position()); },
        .playbackScoreTick = [this] { return transport->playbackScoreTick(); },
        .cursor = [this] { return navigation->cursor(); },
        .displayTransposition = [this](int track) { return displayTransposition(track); },
    });
    // A temporary message and the title are switched by this one signal, which Qt emits both when
    // a message appears and when it is cleared or times out.
    connect(bar, &QStatusBar::messageChanged, this, [this] {
        if (statusInfo)
            statusInfo->showTitleOrMessage();
    });
}

void MainWindow::updateStatusBar()
{
    // Runs before the early return, so the instrument views are updated even when no score is
    // open.
    updateInstrumentViews();
    if (!score || score->tracks.empty() || !statusPanels[0] || !statusInfo)
        return;
    statusInfo->refresh();
    // During playback the column follows the sounding tick, otherwise the cursor's.
    lowerPaneLogic->updateInstrumentColumn(transport->playbackRunning() ? transport->playbackScoreTick()
                                                                        : scorePage->cursorTick());

    lowerPaneLogic->showCursor(navigation->cursor());
    navigation->pianoRollToCursor();
}
