// The commands the window carries out itself, on its interface: the
// toolbars' visibility and layout, closing the window and the About box. The
// other commands register from the components that own their state.

#include "mainwindow.h"

#include "action_states.h"
#include "instrument_views.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QToolBar>

namespace {

// Fixed when the application is built; both empty in the delivered build.
constexpr const char* buildBranch = "";
constexpr const char* buildNote = "";
constexpr const char* websiteAddress = "https://zoza-zororo.example.org";

} // namespace

// Ties command IDs to the window's handlers. IDs with a fixed meaning are listed, and the
// individual toolbars are matched by prefix.
void MainWindow::registerWindowCommands()
{
    using enum zoza::window::CommandStep;
    using zoza::window::idList;
    commands.addCommand(StepResetToolbars, idList({"View_ResetToolbars"}),
                        [this](const QString&, const QString&) { resetToolbarLayout(); });
    // Goes through QWidget::close, so the window's close event is still delivered and can refuse.
    commands.addCommand(StepExit, idList({"File_Exit"}), [this](const QString&, const QString&) { close(); });
    commands.addCommand(StepAbout, idList({"Help_About"}),
                        [this](const QString&, const QString&) { showAbout(); });
    // "View_Toolbars_All" does not fall under this prefix, since it has an "s" where the prefix
    // has its last underscore.
    commands.addPrefixCommand(StepToolbar, QStringLiteral("View_Toolbar_"),
                              [this](const QString& id, const QString& label) { showToolbar(id, label); });
    commands.addCommand(
        StepInstrumentToolbar, idList({"View_Fretboard", "View_Keyboard"}),
        [this](const QString& id, const QString& label) { showInstrumentToolbar(id, label); });
    commands.addCommand(
        StepAllToolbars, idList({"View_Toolbars_All", "View_Toolbars_None"}),
        [this](const QString& id, const QString&) { showAllToolbars(id.endsWith(QLatin1String("All"))); });
}

void MainWindow::showAbout()
{
    const QString name = QApplication::applicationName().isEmpty() ? QStringLiteral("Zoza Zororo")
                                                                   : QApplication::applicationName();
    // The box shows rich text, so the name is escaped here. The window title below takes it
    // unescaped.
    QString text = QStringLiteral("<b>%1</b> v1.4.25<br>").arg(name.toHtmlEscaped());
    // Tests the first character, so the line is added only when there is text to show.
    if (*buildBranch)
        text += QStringLiteral("<small>Branch: %1</small><br>")
                    .arg(QString::fromUtf8(buildBranch).toHtmlEscaped());
    if (*buildNote)
        text += QStringLiteral("<small>%1</small><br>").arg(QString::fromUtf8(buildNote).toHtmlEscaped());
    text += QStringLiteral("<br><br><a href=\"%1\">%1</a>").arg(QLatin1String(websiteAddress));
    QMessageBox::about(this, QStringLiteral("About %1").arg(name), text);
}

// Turns a command ID into a toolbar key: "View_Toolbar_Trackselector" loses its prefix, becomes
// "TrackSelector" in the table and leads to "Toolbar_TrackSelector".
void MainWindow::showToolbar(const QString& id, const QString& label)
{
    static const QHash<QString, QString> suffixes = {
        {QStringLiteral("Trackselector"), QStringLiteral("TrackSelector")},
        {QStringLiteral("Standard"), QStringLiteral("Standard")},
        {QStringLiteral("View"), QStringLiteral("View")},
        {QStringLiteral("Bar"), QStringLiteral("Bar")},
        {QStringLiteral("Markers"), QStringLiteral("Markers")},
        {QStringLiteral("Play"), QStringLiteral("Play")},
        {QStringLiteral("Transposition"), QStringLiteral("Transposition")},
        {QStringLiteral("BeatDuration"), QStringLiteral("BeatDuration")},
        {QStringLiteral("Beaming"), QStringLiteral("Beaming")},
        {QStringLiteral("Voices"), QStringLiteral("Voices")},
        {QStringLiteral("Dynamic"), QStringLiteral("Dynamic")},
        {QStringLiteral("Effects"), QStringLiteral("Effects")},
        {QStringLiteral("Note"), QStringLiteral("Note")},
    };
    // 13 is the length of "View_Toolbar_". An ending that the table lacks gives an empty string,
    // which ends in the not-implemented report just like a missing toolbar.
    const QString suffix = suffixes.value(id.mid(13));
    QToolBar* toolbar = suffix.isEmpty() ? nullptr : toolbars.value(QStringLiteral("Toolbar_") + suffix);
    if (!toolbar) {
        reportNotImplemented(label);
        return;
    }
    // The action's checked state is the source, so it must already have its new value when the
    // command runs.
    toolbar->setVisible(actionStates->isChecked(id));
}

void MainWindow::showInstrumentToolbar(const QString& id, const QString& label)
{
    QToolBar* toolbar =
        id == QLatin1String("View_Fretboard") ? instruments->fretboardToolbar : instruments->keyboardToolbar;
    if (!toolbar) {
        reportNotImplemented(label);
        return;
    }
    // Unlike showToolbar, a shown toolbar is also raised, so it is not left behind other widgets.
    // isVisible stays false while a parent is hidden, and then nothing is raised.
    toolbar->setVisible(actionStates->isChecked(id));
    if (toolbar->isVisible())
        toolbar->raise();
}

void MainWindow::showAllToolbars(bool visible)
{
    // as_const keeps the loop from detaching the shared Qt container and copying it.
    for (QToolBar* toolbar : std::as_const(toolbars))
        toolbar->setVisible(visible);
}
