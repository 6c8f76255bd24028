// The view commands: the multitrack view, the layouts, the hidden staves, the
// appearance and the interface size, each stored at once.

#include "view_modes.h"

#include "command_chain.h"
#include "score_page.h"

#include <QHash>
#include <QSettings>

namespace zoza::window {

// Turns the ids of the view commands into changes of the preferences and the score view, saved at
// once. A change of layout, appearance or interface size writes its preference first and then lets
// applyViewMode bring the whole window in line with it. The hidden staves go the other way: the
// score view is changed first and its state copied back to the preferences. The multitrack switch
// goes through setMultitrack, which writes its own setting.
void ViewModes::registerCommands(CommandRegistry& registry)
{
    registry.addCommand(StepMultitrack, idList({"View_Multitrack"}), [this](const QString& id, const QString&) {
        setMultitrack(context.isActionChecked(id), true);
    });
    // The layout ids are matched whole, because the multitrack and hide-staff commands share the
    // "View_" prefix with them.
    registry.addCommandRoute({StepViewLayout,
                              [](const QString& id) {
                                  return id == QLatin1String("View_PageMode")
                                         || id == QLatin1String("View_ContinuousPageMode")
                                         || id == QLatin1String("View_VerticalScreenMode")
                                         || id == QLatin1String("View_HorizontalScreenMode")
                                         || id == QLatin1String("View_PianoRoll");
                              },
                              [this](const QString& id, const QString& label) {
                                  // Without a piano roll the command changes nothing. Otherwise
                                  // "PianoRoll" would be stored as the layout while applyViewMode
                                  // kept showing the score page.
                                  if (id == QLatin1String("View_PianoRoll") && !context.hasPianoRoll())
                                      context.reportNotImplemented(label);
                                  else
                                      switchViewLayout(id);
                                  return true;
                              }});
    registry.addCommand(StepHideStaves, idList({"View_HideStandardNotation", "View_HideTab"}),
                        [this](const QString& id, const QString&) { switchHiddenStaff(id); });
    registry.addPrefixCommand(StepAppearance, QStringLiteral("Settings_Appearance"),
                              [this](const QString& id, const QString&) { switchAppearance(id); });
    registry.addPrefixCommand(StepInterfaceSize, QStringLiteral("Settings_Interface"),
                              [this](const QString& id, const QString&) { switchInterfaceSize(id); });
}

void ViewModes::switchViewLayout(const QString& id)
{
    // The values are the names that layoutFlags looks up, so both tables must spell them alike.
    static const QHash<QString, QString> layouts = {
        {QStringLiteral("View_PageMode"), QStringLiteral("Page")},
        {QStringLiteral("View_ContinuousPageMode"), QStringLiteral("Parchment")},
        {QStringLiteral("View_VerticalScreenMode"), QStringLiteral("Vertical")},
        {QStringLiteral("View_HorizontalScreenMode"), QStringLiteral("Horizontal")},
        {QStringLiteral("View_PianoRoll"), QStringLiteral("PianoRoll")},
    };
    Preferences& preferences = context.preferences;
    const QString layout = layouts.value(id);
    const bool pianoRoll = layout == QLatin1String("PianoRoll");
    preferences.layout = layout;
    // With this preference the screen layouts switch multitrack on and the page layouts switch it
    // off; the piano roll leaves it alone. No refresh is asked for, because applyViewMode lays the
    // score out right after.
    if (preferences.autoMultitrack && !pianoRoll)
        setMultitrack(layout == QLatin1String("Vertical") || layout == QLatin1String("Horizontal"), false);
    applyViewMode();
    if (!context.playbackRunning() && !pianoRoll)
        context.centerOnCursor();
    context.savePreferences();
    context.followCursor(!context.playbackRunning() && !pianoRoll);
}

void ViewModes::switchHiddenStaff(const QString& id)
{
    Preferences& preferences = context.preferences;
    ScorePage* scorePage = &context.scoreView;
    const bool checked = context.isActionChecked(id);
    // Hiding one staff brings the other back, so this command never leaves both hidden. With the
    // tab hidden, checking the standard notation switch sets hideStandardNotation and clears
    // hideTablature.
    if (id == QLatin1String("View_HideStandardNotation")) {
        scorePage->hideStandardNotation = checked;
        if (checked)
            scorePage->hideTablature = false;
    } else {
        scorePage->hideTablature = checked;
        if (checked)
            scorePage->hideStandardNotation = false;
    }
    updateNotationToggleTexts();
    if (scorePage->hideStandardNotation)
        scorePage->cursorOnStaff = false;
    // Both flags are copied, since the switch may have changed both. applyViewMode reads them back
    // from the preferences and would otherwise undo the switch.
    preferences.hideStandardNotation = scorePage->hideStandardNotation;
    preferences.hideTab = scorePage->hideTablature;
    context.savePreferences();
    scorePage->relayout(false);
    context.followCursor(!context.playbackRunning());
    if (context.playbackRunning()) {
        context.refollowPlayhead();
    }
}

void ViewModes::switchAppearance(const QString& id)
{
    // The prefix "Settings_Appearance" is 19 characters long, so "Settings_AppearanceDark" leaves
    // "Dark".
    context.preferences.appearance = id.mid(19);
    applyViewMode();
    context.savePreferences();
}

void ViewModes::switchInterfaceSize(const QString& id)
{
    context.preferences.iconSize =
        id.endsWith(QLatin1String("100")) ? 16 : id.endsWith(QLatin1String("150")) ? 20 : 25;
    applyViewMode();
    context.savePreferences();
}

} // namespace zoza::window
