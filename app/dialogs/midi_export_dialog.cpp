/*
 * Shows one table row per track of a score, with tick boxes for exporting and preparing it, next
 * to the drum map list and the general options. The constructor presets the ticks from the solo
 * and mute flags of the document and from the options passed in. A row index means the same track
 * in the table, in `tracks` and in `zororoCapable`, and the general "always" boxes write to the
 * rows by that index. The const methods read the widgets at the moment of the call, so they
 * reflect whatever is ticked then.
 */
#include "midi_export_dialog.h"

#include "compiled_score.h"
#include "document_access.h"
#include "screen_fit.h"
#include "shown_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zoza::midiExport {

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Programs are 0-based: 24 to 31 are the General MIDI guitars, 33 and 34 the fingered and picked
// electric basses. 32 and 35 do not count.
bool guitarProgram(int program)
{
    return (program >= 24 && program <= 31) || program == 33 || program == 34;
}

// A guitar or bass program on the track, or switched to by a mix table.
bool zororoCapableTrack(const zoza::Track& track)
{
    // Tested before the program, because a drum track can carry a number such as 25 without being
    // a guitar.
    if (track.isPercussionTrack)
        return false;
    if (guitarProgram(track.instrument))
        return true;
    // Searches every beat, since a track that starts on another instrument may switch to a guitar
    // later. The first match ends the search.
    for (const zoza::Bar& bar : track.bars)
        for (const zoza::Beat& beat : bar.beats) {
            if (!beat.mixTableChange.is_object())
                continue;
            const Json& instrument = beat.mixTableChange.value(doc::mixTableChange::instrument, Json());
            // -1 lies outside the guitar numbers, so a change that yields this default does not
            // count.
            if (instrument.is_object() && guitarProgram(zoza::valueValue(instrument, -1)))
                return true;
        }
    return false;
}

// Puts a tick box in the middle of a table cell. The box sits in a holder widget with a centring
// layout, because a cell widget is stretched over its whole cell. The table takes ownership of the
// holder, and the holder that of the box, so the returned pointer is valid only as long as the
// cell keeps its widget.
QCheckBox* centredCheck(QTableWidget* table, int row, int column, const QString& name, const QString& tip)
{
    auto* holder = new QWidget;
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setAlignment(Qt::AlignCenter);
    auto* check = new QCheckBox;
    check->setObjectName(QStringLiteral("MidiExport_%1_%2").arg(row).arg(name));
    check->setToolTip(tip);
    box->addWidget(check);
    table->setCellWidget(row, column, holder);
    return check;
}

QCheckBox* optionBox(const char* text, const char* name, bool checked)
{
    auto* box = new QCheckBox(QString::fromUtf8(text));
    box->setObjectName(QString::fromUtf8(name));
    box->setChecked(checked);
    return box;
}

} // namespace

// Builds the rows before the drum map group, because the rows show whether there is any
// percussion. The general boxes are connected only after their initial state is set, so presetting
// them does not overwrite the rows.
ExportMidiDialog::ExportMidiDialog(const zoza::Score& score, const ExportMidiOptions& options, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportMidiDialog"));
    setWindowTitle(QStringLiteral("Export MIDI"));
    resizeWithinScreen(this, {800, 420});

    const QStringList tips = {
        QStringLiteral("Include this track. Defaults to the current solo/mute status."), QStringLiteral("Track name."),
        QStringLiteral("Transpose notes +12; normal velocity 110, palm mute 40, pinch harmonic 127 at the written "
                       "pitch."),
        QStringLiteral("Create separate MIDI tracks when the instrument program changes."),
        QStringLiteral("Remove MIDI CC and program changes after splitting; retain pitch bends.")};
    const QStringList headers = {"Export", "Track", "Zororo", "Split", "Clean"};

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top, 1);
    auto* table = new QTableWidget(int(score.tracks.size()), 5);
    table->setObjectName(QStringLiteral("MidiExportTracks"));
    for (int c = 0; c < 5; ++c) {
        auto* item = new QTableWidgetItem(headers[c]);
        item->setToolTip(tips[c]);
        table->setHorizontalHeaderItem(c, item);
    }
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The 0 for the track column is a placeholder: that column stretches and is left out of the
    // loop below.
    const int widths[5] = {55, 0, 57, 46, 49};
    for (int c : {0, 2, 3, 4}) {
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        table->setColumnWidth(c, widths[c]);
    }
    table->setMinimumWidth(455);
    top->addWidget(table, 1);

    const Json& docTracks = score.document.at(doc::document::song).at(doc::song::tracks);
    // Needed before the first row is built, since one solo track anywhere changes the default of
    // all the others.
    bool anySolo = false;
    for (const Json& t : docTracks)
        anySolo = anySolo || t.value(doc::track::isSolo, false);
    bool anyPercussion = false;
    for (size_t i = 0; i < score.tracks.size(); ++i) {
        const int row = int(i);
        const zoza::Track& track = score.tracks[i];
        anyPercussion = anyPercussion || track.isPercussionTrack;
        table->setRowHeight(row, 27);
        table->setItem(
            row, 1,
            new QTableWidgetItem(QStringLiteral("%1. %2").arg(row + 1).arg(zoza::shownText(track.name))));
        TrackChecks checks;
        checks.exportBox = centredCheck(table, row, 0, QStringLiteral("Export"), tips[0]);
        checks.zororo = centredCheck(table, row, 2, QStringLiteral("Zororo"), tips[2]);
        checks.split = centredCheck(table, row, 3, QStringLiteral("Split"), tips[3]);
        checks.clean = centredCheck(table, row, 4, QStringLiteral("Clean"), tips[4]);
        // A document with fewer tracks than the score gives an empty object here, and such a track
        // counts as neither muted nor solo.
        const Json& t = i < docTracks.size() ? docTracks.at(i) : Json::object();
        const bool muted = t.value(doc::track::isMute, false);
        const bool solo = t.value(doc::track::isSolo, false);
        // With tracks A, B and C and only B on solo, only B is ticked. Without any solo, each
        // track that is not muted is ticked. Mute wins when a track has both flags.
        checks.exportBox->setChecked(!muted && (solo || !anySolo));
        const bool capable = zororoCapableTrack(track);
        zororoCapable.push_back(capable);
        // The box can be used on each melodic track, even one without a guitar program; `capable`
        // only decides the preset.
        checks.zororo->setEnabled(!track.isPercussionTrack);
        checks.zororo->setChecked(options.alwaysShreddage && capable);
        checks.split->setChecked(options.alwaysSplitProgramChanges);
        checks.clean->setChecked(options.alwaysCleanCC);
        tracks.push_back(checks);
    }

    auto* group = new QGroupBox(QStringLiteral("Drum Mapping"));
    group->setFixedWidth(272);
    auto* groupLayout = new QVBoxLayout(group);
    drumMapBox = new QComboBox;
    drumMapBox->setObjectName(QStringLiteral("MidiExportDrumMap"));
    drumMapBox->addItem(QStringLiteral("General MIDI"), QString());
    QString errors;
    maps = drumMaps(&errors);
    // The fixed first entry already stands for General MIDI. This must happen before the combo box
    // is filled, because chosenDrumMap() relies on maps[i] being combo entry i + 1.
    std::erase_if(maps, [](const DrumMap& map) { return isGeneralMidiFile(map.name); });
    for (const DrumMap& map : maps)
        drumMapBox->addItem(QFileInfo(map.name).completeBaseName(), map.name);
    // findData() returns -1 for a map that is no longer in the list, and max() turns that into
    // entry 0, General MIDI.
    drumMapBox->setCurrentIndex(std::max(0, drumMapBox->findData(options.drumMap, Qt::UserRole, Qt::MatchExactly |
                                                                                                  Qt::MatchCaseSensitive)));
    drumMapBox->setEnabled(anyPercussion);
    groupLayout->addWidget(drumMapBox);
    splitUnmapped = optionBox("Split Unmapped Drums", "MidiExportSplitUnmapped", options.splitUnmapped);
    alwaysShreddage = optionBox("Always Export Zororos for Shreddage", "MidiExportAlwaysShreddage",
                                options.alwaysShreddage);
    alwaysSplitProgramChanges = optionBox("Always Split Program Changes", "MidiExportAlwaysSplit",
                                          options.alwaysSplitProgramChanges);
    alwaysCleanCC = optionBox("Always Clean CC", "MidiExportAlwaysClean", options.alwaysCleanCC);
    includeMarkers = optionBox("Export Markers", "MidiExportMarkers", options.includeMarkers);
    includeMarkers->setToolTip(QStringLiteral("Include section markers as MIDI markers."));
    for (QCheckBox* box : {splitUnmapped, alwaysShreddage, alwaysSplitProgramChanges, alwaysCleanCC, includeMarkers})
        groupLayout->addWidget(box);
    // Problems met while reading the drum maps are shown in the group and do not stop the dialog.
    if (!errors.isEmpty()) {
        auto* label = new QLabel(errors);
        label->setWordWrap(true);
        groupLayout->addWidget(label);
    }
    groupLayout->addStretch();
    top->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setText(QStringLiteral("Export"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });

    // Switching on ticks the capable tracks and unticks the others; switching off clears all rows.
    // Ticks set by hand are lost either way.
    connect(alwaysShreddage, &QCheckBox::toggled, this, [this](bool on) {
        for (size_t i = 0; i < tracks.size(); ++i)
            tracks[i].zororo->setChecked(on && zororoCapable[i]);
    });
    connect(alwaysSplitProgramChanges, &QCheckBox::toggled, this, [this](bool on) {
        for (const TrackChecks& row : tracks)
            row.split->setChecked(on);
    });
    connect(alwaysCleanCC, &QCheckBox::toggled, this, [this](bool on) {
        for (const TrackChecks& row : tracks)
            row.clean->setChecked(on);
    });
    // At least one track must be ticked for Export to be enabled; with no tracks at all, any_of()
    // is false and the button stays off.
    const auto updateOk = [this] {
        okButton->setEnabled(std::any_of(tracks.begin(), tracks.end(),
                                         [](const TrackChecks& row) { return row.exportBox->isChecked(); }));
    };
    for (const TrackChecks& row : tracks)
        connect(row.exportBox, &QCheckBox::toggled, this, updateOk);
    // The rows got their ticks before the connections existed, so the first state is worked out
    // here.
    updateOk();
}

ExportMidiDialog::~ExportMidiDialog() = default;

// Collects the general options only. The drum map is identified by the name stored as item data,
// not by the text shown, which lacks the file suffix.
ExportMidiOptions ExportMidiDialog::chosenOptions() const
{
    ExportMidiOptions options;
    options.drumMap = drumMapBox->currentData().toString();
    options.splitUnmapped = splitUnmapped->isChecked();
    options.alwaysCleanCC = alwaysCleanCC->isChecked();
    options.alwaysShreddage = alwaysShreddage->isChecked();
    options.alwaysSplitProgramChanges = alwaysSplitProgramChanges->isChecked();
    options.includeMarkers = includeMarkers->isChecked();
    return options;
}

// One entry per track in score order, unticked tracks included, so that the caller can index it by
// track.
std::vector<bool> ExportMidiDialog::exportTicks() const
{
    std::vector<bool> ticks;
    for (const TrackChecks& row : tracks)
        ticks.push_back(row.exportBox->isChecked());
    return ticks;
}

// Has an entry for each track, exported or not, as exportTicks() does. A disabled box counts as
// off, which covers the first flag of percussion tracks. The order in the braces must match that
// of TrackExportFlags.
std::vector<TrackExportFlags> ExportMidiDialog::trackFlags() const
{
    std::vector<TrackExportFlags> flags;
    const auto on = [](const QCheckBox* box) { return box->isEnabled() && box->isChecked(); };
    for (const TrackChecks& row : tracks)
        flags.push_back({on(row.zororo), on(row.split), on(row.clean)});
    return flags;
}

// Entry 1 is maps[0], entry 2 is maps[1]. Entry 0, no selection (-1) and a map whose count is not
// positive all give null. The pointer leads into `maps`, so it must not outlive the dialog or a
// change to that vector.
const DrumMap* ExportMidiDialog::chosenDrumMap() const
{
    const int index = drumMapBox->currentIndex();
    if (index < 1 || size_t(index) > maps.size() || maps[size_t(index - 1)].count <= 0)
        return nullptr;
    return &maps[size_t(index - 1)];
}

} // namespace zoza::midiExport
