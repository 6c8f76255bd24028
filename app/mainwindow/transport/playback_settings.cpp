// The playback settings switched from the transport's actions: the metronome,
// the count-in and the tempo presets.

#include "transport.h"
#include "stored_setting.h"

#include <QAction>
#include <QSettings>

namespace zoza::window {

void Transport::switchMetronome(const QString& id)
{
    const bool checked = context.isActionChecked(id);
    const bool isMetronome = id == QLatin1String("Transport_Metronome");
    if (isMetronome)
        metronome = checked;
    else
        countIn = checked;
    writeSetting(context.settingsPath, isMetronome ? "Playback/Metronome" : "Playback/Countdown", checked);
    // The metronome changes at once in a running playback; the count-in
    // only at the next start.
    if (isMetronome)
        transportPlayer.setMetronome(checked);
    updateTransportActions();
}

void Transport::applyTempoPreset(const QString& id)
{
    tempoCoefficient = id.mid(17).toInt();
    if (tempoCoefficientToggle)
        tempoCoefficientToggle->setChecked(true);
    updateTempoCoefficientText();
}

} // namespace zoza::window
