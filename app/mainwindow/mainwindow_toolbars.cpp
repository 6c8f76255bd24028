// The toolbar layout: reset, persistence and the sizing of tool buttons.

#include "mainwindow.h"

#include "lower_pane.h"
#include "settings_file.h"
#include "view_modes.h"

#include <QAction>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

// Restores and saves the arrangement of the toolbars, and sizes their icon buttons. A reset
// applies the default layout to the window, writes it to the settings file and then asks for a new
// fit, so that the screen and the file agree. Storing goes the other way, from the current state
// into the same key. The version number 0 must be the same in saving and restoring, or Qt refuses
// the stored state.
void MainWindow::resetToolbarLayout()
{
    scoreToolbarHost->restoreState(defaultToolbarLayout, 0);
    (void)writeSettings(settingsPath, [this](IniSettings& settings) {
        settings.setValue(QStringLiteral("Toolbars/UnifiedLayout"), defaultToolbarLayout);
        settings.remove(QStringLiteral("Toolbars/UpperLayout"));
        settings.setValue(QStringLiteral("Keyboard/Visible"), false);
        settings.setValue(QStringLiteral("Fretboard/Visible"), false);
        settings.setValue(QStringLiteral("Percussion/Visible"), false);
    });
    scoreToolbarHost->relayoutTimerStep();
    lowerPaneLogic->requestFit();
}

void MainWindow::storeToolbarLayout()
{
    // Applying the view preferences can itself move toolbars; those intermediate layouts must not
    // overwrite the stored one.
    if (viewModes->applyingViewPreferences())
        return;
    const QByteArray layout = scoreToolbarHost->saveState(0);
    (void)writeSettings(settingsPath, [&layout](IniSettings& settings) {
        settings.setValue(QStringLiteral("Toolbars/UnifiedLayout"), layout);
    });
}

void MainWindow::updateToolButtonPadding()
{
    // Every view change comes here: a button already as asked is left
    // alone, since a style sheet set again, even the same, restyles it and
    // lays its toolbar out again.
    const QString menuPadding = QStringLiteral("QToolButton { padding-right: %1px; }").arg(14);
    for (QToolBar* toolbar : std::as_const(toolbars)) {
        for (QAction* action : toolbar->actions()) {
            auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
            // Only icon-only buttons with an icon are sized; a widget such as a combo box, or a
            // button with text, keeps its own size.
            if (!button || button->toolButtonStyle() != Qt::ToolButtonIconOnly || button->icon().isNull())
                continue;
            if (button->iconSize() != toolbar->iconSize())
                button->setIconSize(toolbar->iconSize());
            const int side = toolbar->iconSize().height() + 6;
            // A button with a delayed popup counts as plain, because it needs no room for a
            // separate arrow. At an icon height of 16 a plain button is 22 by 22 and one with a
            // menu 36 by 22.
            const bool plain = !button->menu() || button->popupMode() == QToolButton::DelayedPopup;
            const QSize size = plain ? QSize(side, side) : QSize(toolbar->iconSize().height() + 20, side);
            // A fixed size is a minimum and a maximum set together, so both are compared.
            if (button->minimumSize() != size || button->maximumSize() != size)
                button->setFixedSize(size);
            // The empty sheet matters for a button that had a menu before: it takes the old
            // padding away.
            const QString sheet = plain ? QString() : menuPadding;
            if (button->styleSheet() != sheet)
                button->setStyleSheet(sheet);
        }
    }
}
