/*
 * Asks for a range of bars and, on OK, runs the automatic placement over that range of one track.
 * The work is done on a copy: song keeps the opened state and result receives the changed one, so
 * after Cancel the result equals the opened song.
 */
#include "finger_positioning_dialog.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "fret_positioning.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace zoza::dialogs {

ToolOptions::ToolOptions(const zoza::Json& songObject, int cursorTrack, int bar, QWidget* parent)
    : QDialog(parent), song(songObject), track(cursorTrack), result(songObject)
{
    setObjectName(QStringLiteral("FingerPositioningDialog"));
    setWindowTitle(QStringLiteral("Automatic Finger Positioning"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const int bars = std::max(1, int(song.at(doc::song::measureHeaders).size()));
    FirstBar = makeSpinBox("FirstBar", 1, bars, bar + 1);
    LastBar = makeSpinBox("LastBar", 1, bars, bar + 1);
    coupleFirstLast(FirstBar, LastBar);
    auto* group = new QGroupBox(QStringLiteral("Automatic Finger Positioning"), this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(new QLabel(QStringLiteral("Bars")));
    row->addWidget(FirstBar);
    row->addWidget(new QLabel(QStringLiteral("to")));
    row->addWidget(LastBar);
    layout->addWidget(group);
    addOkCancelButtons(this, layout);
}

ToolOptions::~ToolOptions() = default;

void ToolOptions::accept()
{
    // Starts again from the opened song, so nothing from an earlier result carries over.
    result = song;
    zoza::Json& tracks = result.at(doc::song::tracks);
    // The sign is tested first because a negative index would turn into a huge unsigned number.
    // With no such track, or a percussion track, the dialog still closes as accepted with an
    // unchanged copy.
    if (track >= 0 && std::size_t(track) < tracks.size()) {
        zoza::Json& chosen = tracks.at(std::size_t(track));
        if (!chosen.value(doc::track::isPercussionTrack, false))
            zoza::editing::automaticPosition(chosen, FirstBar->value() - 1, LastBar->value() - 1);
    }
    QDialog::accept();
}

} // namespace zoza::dialogs
