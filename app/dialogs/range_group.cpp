/*
 * Builds the controls that pick bars, voices and tracks, and turns their state into a walk over
 * the beats of a song. The constructor takes the bar count and the track names from its song and
 * keeps no reference to it. forEachBeat reads the widgets afresh on each call and checks its
 * indexes against the song it is handed. Row t of the track list stands for track t, so the rows
 * must keep their order.
 */
#include "range_group.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "shown_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace zoza::dialogs {

namespace {

void checkAll(QListWidget* list, Qt::CheckState state)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(state);
}

} // namespace

Range::Range(const zoza::Json& song, int track, int bar, QWidget* parent)
    : QGroupBox(QStringLiteral("Apply to"), parent)
{
    const zoza::Json& headers = song.at(doc::song::measureHeaders);
    // At least 1, so a song without measure headers still gives the spin boxes a valid range of 1
    // to 1.
    const int bars = std::max(1, int(headers.size()));
    FirstBar = makeSpinBox("FirstBar", 1, bars, bar + 1);
    LastBar = makeSpinBox("LastBar", 1, bars, bars);
    coupleFirstLast(FirstBar, LastBar);

    VoiceScope = new QComboBox;
    VoiceScope->setObjectName(QStringLiteral("VoiceScope"));
    VoiceScope->addItems({QStringLiteral("Both voices"), QStringLiteral("Voice 1"), QStringLiteral("Voice 2")});
    VoiceScope->setCurrentIndex(0);

    TrackScope = new QListWidget;
    TrackScope->setObjectName(QStringLiteral("TrackScope"));
    TrackScope->setMaximumHeight(140);
    const zoza::Json& tracks = song.at(doc::song::tracks);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string name = tracks[i].value(doc::track::name, std::string());
        auto* item = new QListWidgetItem(
            QString::number(i + 1) + QStringLiteral(". ") + zoza::shownText(name), TrackScope);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(int(i) == track ? Qt::Checked : Qt::Unchecked);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("From bar"), FirstBar);
    form->addRow(QStringLiteral("To bar"), LastBar);
    form->addRow(QStringLiteral("Voices"), VoiceScope);

    auto* allTracks = new QPushButton(QStringLiteral("All tracks"));
    auto* noTracks = new QPushButton(QStringLiteral("No tracks"));
    connect(allTracks, &QPushButton::clicked, this, [this] { checkAll(TrackScope, Qt::Checked); });
    connect(noTracks, &QPushButton::clicked, this, [this] { checkAll(TrackScope, Qt::Unchecked); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(allTracks);
    buttons->addWidget(noTracks);

    // Passing `this` installs the layout on the group box, which then becomes the parent of the
    // widgets created above without one.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(TrackScope);
    layout->addLayout(buttons);
}

Range::~Range() = default;

void Range::forEachBeat(zoza::Json& song, const std::function<void(zoza::Json& beat, int track)>& visit) const
{
    zoza::Json& tracks = song.at(doc::song::tracks);
    const int voices = VoiceScope->currentIndex();
    for (int t = 0; t < TrackScope->count() && std::size_t(t) < tracks.size(); ++t) {
        if (TrackScope->item(t)->checkState() != Qt::Checked)
            continue;
        zoza::Json& measures = tracks[std::size_t(t)].at(doc::track::measures);
        // Turns the 1-based inclusive bars into 0-based indexes: 3 to 5 in the boxes visits b = 2,
        // 3 and 4. The size test ends the walk early in a track with fewer measures.
        for (int b = FirstBar->value() - 1; b < LastBar->value() && std::size_t(b) < measures.size(); ++b) {
            zoza::Json& voiceList = measures[std::size_t(b)].at(doc::measure::voices);
            for (int v = 0; v < 2 && std::size_t(v) < voiceList.size(); ++v) {
                // Index 0 lets both voices through; index 2 passes only v = 1.
                if (voices != 0 && voices != v + 1)
                    continue;
                zoza::Json& beats = voiceList[std::size_t(v)][doc::voice::beats];
                if (!beats.is_array())
                    continue;
                // The callback gets a reference into the song and may change the beat in place,
                // but it must not add or remove elements of this array, which would invalidate the
                // loop's iterators.
                for (zoza::Json& beat : beats)
                    visit(beat, t);
            }
        }
    }
}

} // namespace zoza::dialogs
