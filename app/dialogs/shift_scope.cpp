/*
 * Builds the scope widgets and turns their state into bar limits and a walk over the notes of a
 * song. code() reads the radio buttons at each call, so firstBarIndex(), lastBarIndex() and
 * forEachNote() follow the current choice. The selection scope takes its limits from
 * setSelection(), and its radio stays disabled until that is called. forEachNote() hands out
 * references into the song, so the callback changes notes in place.
 */
#include "shift_scope.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "ini_settings.h"
#include "zoza_json.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>

namespace zoza::dialogs {

namespace {

constexpr int deadNoteType = 3;

QRadioButton* scopeRadio(const QString& name, const QString& text)
{
    auto* radio = new QRadioButton(text);
    radio->setObjectName(name);
    return radio;
}

// A note without a type, or with one that is not an object, does not count as dead and is visited.
bool isDeadNote(const zoza::Json& note)
{
    const auto type = note.find(doc::note::type);
    return type != note.end() && type->is_object() && enumValueOr(*type, 0) == deadNoteType;
}

} // namespace

int pitchClassOf(int pitch)
{
    // In C++ the remainder keeps the sign of the pitch, hence the added 12: -1 gives -1, then 11.
    // For 62 it is 2, then 14, then 2 again.
    return ((pitch % 12) + 12) % 12;
}

ShiftScope::ShiftScope(const QString& prefix, const QString& allTracksText, int barCount, int bar)
{
    // At least one bar keeps the spin boxes' range valid for an empty song. lastBarIndex() later
    // reads this count back from the maximum.
    const int bars = std::max(1, barCount);
    group = new QGroupBox(QStringLiteral("Apply to"));
    barRange = scopeRadio(prefix + QStringLiteral("BarRange"), QStringLiteral("Bar range"));
    selectionOnly = scopeRadio(prefix + QStringLiteral("Selection"), QStringLiteral("Selection only"));
    wholeTrack = scopeRadio(prefix + QStringLiteral("WholeTrack"), QStringLiteral("Whole track"));
    allTracks = new QCheckBox(allTracksText);
    allTracks->setObjectName(prefix + QStringLiteral("AllTracks"));
    firstBar = makeSpinBox("FirstBar", 1, bars, bar + 1);
    lastBar = makeSpinBox("LastBar", 1, bars, bar + 1);
    firstBar->setEnabled(false);
    lastBar->setEnabled(false);
    selectionOnly->setEnabled(false);
    wholeTrack->setChecked(true);

    // Adding the radios to this grid gives them the group as common parent, which makes them
    // mutually exclusive.
    auto* grid = new QGridLayout(group);
    grid->addWidget(barRange, 0, 0);
    grid->addWidget(firstBar, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to")), 0, 2);
    grid->addWidget(lastBar, 0, 3);
    grid->addWidget(selectionOnly, 1, 0, 1, 4);
    grid->addWidget(wholeTrack, 2, 0, 1, 4);
    grid->addWidget(allTracks, 3, 0, 1, 4);

    // The lambda holds this, so the ShiftScope must stay at its address for as long as the group
    // can emit signals.
    QObject::connect(barRange, &QRadioButton::toggled, group, [this](bool on) {
        firstBar->setEnabled(on);
        lastBar->setEnabled(on);
    });
    coupleFirstLast(firstBar, lastBar);
}

void ShiftScope::restore(const QString& settingsPath, const QString& groupName, int bar)
{
    if (settingsPath.isEmpty())
        return;
    QSettings settings(settingsPath, QSettings::IniFormat);
    allTracks->setChecked(settings.value(groupName + QStringLiteral("/AllTracks"), false).toBool());
    // The code is kept as read, but only a bar range is applied here. A saved selection scope
    // needs setSelection(), whose caller can consult savedScope.
    savedScope = settings.value(groupName + QStringLiteral("/Scope"), int(WholeTrack)).toInt();
    if (savedScope == BarRange) {
        // The spin box limits a saved bar to the song: 40 becomes 16 in a song of 16 bars.
        firstBar->setValue(settings.value(groupName + QStringLiteral("/First"), bar + 1).toInt());
        lastBar->setValue(settings.value(groupName + QStringLiteral("/Last"), bar + 1).toInt());
        barRange->setChecked(true);
    }
}

void ShiftScope::save(zoza::IniSettings& settings, const QString& groupName) const
{
    settings.setValue(groupName + QStringLiteral("/AllTracks"), allTracks->isChecked());
    settings.setValue(groupName + QStringLiteral("/Scope"), int(code()));
    // The bars are stored as shown, counted from 1, whatever the scope is.
    settings.setValue(groupName + QStringLiteral("/First"), firstBar->value());
    settings.setValue(groupName + QStringLiteral("/Last"), lastBar->value());
}

void ShiftScope::setSelection(const ScopeSelection& chosen, bool preselect)
{
    selection = chosen;
    selectionOnly->setEnabled(true);
    if (preselect)
        selectionOnly->setChecked(true);
}

ShiftScope::Code ShiftScope::code() const
{
    if (barRange->isChecked())
        return BarRange;
    return selectionOnly->isChecked() ? SelectionOnly : WholeTrack;
}

int ShiftScope::firstBarIndex() const
{
    switch (code()) {
    case WholeTrack:
        return 0;
    case SelectionOnly:
        return selection.firstBar;
    case BarRange:
        break;
    }
    return firstBar->value() - 1;
}

int ShiftScope::lastBarIndex() const
{
    switch (code()) {
    case WholeTrack:
        // The maximum is the bar count, so 16 bars give index 15.
        return firstBar->maximum() - 1;
    case SelectionOnly:
        return selection.lastBar;
    case BarRange:
        break;
    }
    return lastBar->value() - 1;
}

void ShiftScope::forEachNote(zoza::Json& song, int track, const std::function<void(int track)>& onTrack,
                             const std::function<void(zoza::Json& note, int track)>& visit) const
{
    zoza::Json& tracks = song.at(doc::song::tracks);
    const bool every = allTracks->isChecked();
    const bool onlySelection = code() == SelectionOnly;
    // An unset selection has -1 for both bars; the first becomes 0, the last stays -1, and the bar
    // loop does not run.
    const int first = std::max(0, firstBarIndex());
    const int last = lastBarIndex();
    for (int t = 0; std::size_t(t) < tracks.size(); ++t) {
        if (!every && t != track)
            continue;
        zoza::Json& trackObject = tracks.at(std::size_t(t));
        if (trackObject.value(doc::track::isPercussionTrack, false))
            continue;
        // Called even when the track turns out to have no note in scope. Unlike visit, this
        // callback may be empty.
        if (onTrack)
            onTrack(t);
        zoza::Json& measures = trackObject.at(doc::track::measures);
        for (int b = first; b <= last && std::size_t(b) < measures.size(); ++b) {
            zoza::Json& voices = measures.at(std::size_t(b)).at(doc::measure::voices);
            for (int v = 0; v < 2 && std::size_t(v) < voices.size(); ++v) {
                // The voice limit holds for the cursor track alone; with all tracks chosen, only
                // the bar and tick limits apply.
                if (onlySelection && !every && !selection.allVoices && v != selection.voice)
                    continue;
                for (zoza::Json& beat : voices.at(std::size_t(v)).at(doc::voice::beats)) {
                    if (onlySelection) {
                        // Only a beat's start counts, so a beat that begins before firstTick and
                        // sounds into the selection is left out.
                        const qint64 start = beat.at(doc::beat::start).get<qint64>();
                        if (start < selection.firstTick || start > selection.lastTick)
                            continue;
                    }
                    // visit may change a note but must not add or remove notes in this array,
                    // since the loop is iterating over it.
                    for (zoza::Json& note : beat.at(doc::beat::notes))
                        if (!isDeadNote(note))
                            visit(note, t);
                }
            }
        }
    }
}

} // namespace zoza::dialogs
