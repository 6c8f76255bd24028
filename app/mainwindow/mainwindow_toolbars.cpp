// The toolbar layout: reset, persistence and the sizing of tool buttons.

#include "mainwindow.h"

#include "lower_pane.h"
#include "settings_file.h"
#include "view_modes.h"

#include <QAction>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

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
    if (viewModes->applyingViewPreferences())
        return;
    const QByteArray layout = scoreToolbarHost->saveState(0);
    (void)writeSettings(settingsPath, [&layout](IniSettings& settings) {
        settings.setValue(QStringLiteral("Toolbars/UnifiedLayout"), layout);
    });
}

void MainWindow::updateToolButtonPadding()
{
    for (QToolBar* toolbar : std::as_const(toolbars)) {
        for (QAction* action : toolbar->actions()) {
            auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
            if (!button || button->toolButtonStyle() != Qt::ToolButtonIconOnly || button->icon().isNull())
                continue;
            button->setIconSize(toolbar->iconSize());
            const int side = toolbar->iconSize().height() + 6;
            if (!button->menu() || button->popupMode() == QToolButton::DelayedPopup) {
                button->setFixedSize(side, side);
                button->setStyleSheet(QString());
            } else {
                button->setFixedSize(toolbar->iconSize().height() + 20, side);
                button->setStyleSheet(QStringLiteral("QToolButton { padding-right: %1px; }").arg(14));
            }
        }
    }
}
