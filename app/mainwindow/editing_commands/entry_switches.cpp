// The switches of note entry: the voice the cursor edits, greying the
// inactive voice and whether a dynamic applies to the whole chord; the last
// two are stored at once.

#include "editing_commands.h"
#include "stored_setting.h"

#include "score_page.h"

#include <QSettings>

namespace zoza::window {

void EditingCommands::switchDynamicsToChord()
{
    context.dynamicsToChord = context.isActionChecked(QStringLiteral("Dynamic_ApplyToChord"));
    writeSetting(context.settingsPath, "Editor/DynamicsToChord", context.dynamicsToChord);
    context.syncActionStates(1);
}

void EditingCommands::switchVoice(const QString& id)
{
    const qint64 tick = scorePage->cursorTick();
    scorePage->selectionActive = false;
    scorePage->selectWholeBars = false;
    scorePage->update();
    scorePage->setCursorVoiceAt(id.endsWith(QLatin1Char('1')) ? 0 : 1, tick);
    scorePage->cursorPitchValid = false;
    scorePage->relayout(false);
    context.followCursor(true);
}

void EditingCommands::switchGrayInactiveVoices()
{
    scorePage->grayInactiveVoices = context.isActionChecked(QStringLiteral("Voice_GrayInactive"));
    writeSetting(context.settingsPath, "Voices/GrayInactive", scorePage->grayInactiveVoices);
    scorePage->update();
}

} // namespace zoza::window
