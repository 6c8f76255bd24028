/*
 * Lets the user decide how each track of a MIDI file becomes a track of a score, and runs the
 * conversion. The constructor proposes a tuning, a port, a channel and a program per track; every
 * edit leads to validate(), which tests the fingering and the channel use and switches the Import
 * button. Table row, `rows` and `file.tracks` share one index, so rows are hidden but not removed.
 * importSettings() turns the widgets into plain values for both validate() and accept(). accept()
 * converts copies on a worker thread and closes the dialog only when `importedDocument` has been
 * set.
 */
#include "midi_import_dialog.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "fingering.h"
#include "music_libraries.h"
#include "piano_roll_notes.h"
#include "screen_fit.h"
#include "settings_paths.h"
#include "shown_text.h"
#include "track_properties_dialog.h"
#include "tuning_library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>

namespace zoza::dialogs {

namespace doc = zoza::doc;
using zoza::Json;
using zoza::midiImport::ImportTrackSettings;
using zoza::midiImport::MidiTrack;
using zoza::midiImport::Note;

namespace {

constexpr int kPercussionChannel = 9; // channel 10, 0-based
// MIDI pitches from the highest string down, the order in which the strings of a track are
// numbered from 1.
const std::vector<int> kFallbackTuning = {64, 59, 55, 50, 45, 40};
// A percussion track keeps six strings of value 0: its notes are placed on
// them by drum voice, not by pitch.
constexpr int kDrumStrings = 6;

// The header labels and the widths in the constructor are listed in this order, so a new column
// needs an entry in both.
enum Column {
    ImportColumn,
    NameColumn,
    SourceColumn,
    TuningColumn,
    OctaveColumn,
    PortColumn,
    Ch1Column,
    Ch2Column,
    ProgramColumn,
    NotesColumn,
    RangeColumn,
    FitColumn,
    ColumnCount
};

// Loaded on first use and kept for the life of the program, which is why the dialog can hold a
// plain pointer to it.
const Json& presetTable()
{
    static const Json table = zoza::tuningPresets();
    return table;
}

// Takes the first preset with exactly this name. An unknown name gives the six-string fallback, so
// the caller always has strings to work with.
std::vector<int> presetValues(const Json& presets, const char* name)
{
    for (const Json& preset : presets)
        if (preset.value(doc::tuningPreset::name, std::string()) == name)
            return preset.at(doc::tuningPreset::values).get<std::vector<int>>();
    return kFallbackTuning;
}

std::vector<int> stringValues(const Json& track)
{
    std::vector<int> values;
    for (const Json& string : track.at(doc::track::strings))
        values.push_back(string.at(doc::zororoString::value).get<int>());
    return values;
}

// Compares the whole list of pitches, so the number and order of the strings must match too.
// Returns a null string when no entry does.
QString namedTuning(const Json& list, const std::vector<int>& tuning)
{
    for (const Json& entry : list) {
        const Json values = entry.value(doc::tuningPreset::values, Json::array());
        if (values.is_array() && values == Json(tuning))
            return QString::fromStdString(entry.value(doc::tuningPreset::name, std::string()));
    }
    return {};
}

// A tuning may hold a value without a note name; 130, for instance, is shown as "MIDI 130".
QString pitchLabel(int pitch)
{
    return pitch >= 0 && pitch <= 127 ? zoza::pitchName(pitch) : QStringLiteral("MIDI %1").arg(pitch);
}

QPixmap fitIndicator(bool fits)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = fits ? QColor(30, 180, 65) : QColor(220, 45, 45);
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return pixmap;
}

} // namespace

MidiImportOctaveSpin::~MidiImportOctaveSpin() = default;

// "Same" stands for 0 and is matched in any case. Its beginnings, such as "sa" and the empty text,
// are Intermediate, or the user could not type the word letter by letter. Everything else is
// judged as a number by the base class.
QValidator::State MidiImportOctaveSpin::validate(QString& input, int& pos) const
{
    const QString same = QStringLiteral("Same");
    if (input.compare(same, Qt::CaseInsensitive) == 0)
        return QValidator::Acceptable;
    if (same.startsWith(input, Qt::CaseInsensitive))
        return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}

// Reads back what textFromValue() writes: "Same" gives 0 and "+3" gives 3. A number out of range
// is clamped, so "9" gives 6, and text that is no number gives 0.
int MidiImportOctaveSpin::valueFromText(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("Same"), Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? std::clamp(value, -6, 6) : 0;
}

// The plus sign marks a shift upwards, as in "+2"; negative numbers bring their own sign.
// valueFromText() must understand each form produced here.
QString MidiImportOctaveSpin::textFromValue(int value) const
{
    if (value == 0)
        return QStringLiteral("Same");
    return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

// An empty settings path selects the program's own settings file. Each row is stored in `rows`
// before its helpers run, and the signals of the table and the grids are connected after these are
// filled, so the first full check is the validate() call at the end.
MidiImport::MidiImport(zoza::midiImport::MidiFile midiFile, zoza::Json base, std::array<QStringList, 4> names,
                       QString settingsPath, QWidget* parent)
    : QDialog(parent), file(std::move(midiFile)), baseDocument(std::move(base)),
      settingsFile(settingsPath.isEmpty() ? settingsFilePath() : std::move(settingsPath)),
      programNames(std::move(names)), presets(&presetTable())
{
    setObjectName(QStringLiteral("MidiImportDialog"));
    setWindowTitle(QStringLiteral("Import MIDI"));
    resizeWithinScreen(this, {1390, 580});
    auto* layout = new QVBoxLayout(this);

    table = new QTableWidget(int(file.tracks.size()), ColumnCount);
    table->setObjectName(QStringLiteral("MidiImportTracks"));
    table->setHorizontalHeaderLabels({"Import", "MIDI Track", "Source Ch", "Tuning", "Octave", "Port", "Ch1", "Ch2",
                                      "Instrument", "Notes", "Range", "OK?"});
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[ColumnCount] = {50, 170, 68, 215, 68, 68, 68, 68, 230, 60, 92, 50};
    for (int c = 0; c < ColumnCount; ++c)
        table->setColumnWidth(c, widths[c]);
    layout->addWidget(table, 1);

    // The first track of the base document is the pattern for all imported tracks, so that
    // document must hold at least one; at() throws otherwise.
    const Json& templateTrack = baseDocument.at(doc::document::song).at(doc::song::tracks).at(0);
    // Counts only melodic tracks with notes, so empty tracks use up no output channel.
    int melodic = 0;
    rows.reserve(file.tracks.size());
    for (size_t i = 0; i < file.tracks.size(); ++i) {
        const MidiTrack& source = file.tracks[i];
        const int row = int(i);
        const bool hasNotes = !source.notes.empty();
        const bool drum = source.channel == kPercussionChannel;
        int port = 1;
        int channel = kPercussionChannel;
        // Each port offers 15 melodic channels, because index 9 is skipped. The 9th track gets
        // port 1, channel 8, the 10th channel 10, the 15th channel 15 and the 16th port 2, channel
        // 0. After 60 tracks the port stays at 4 and channels repeat, which validate() reports as
        // sharing.
        if (!drum) {
            port = std::min(melodic / 15 + 1, 4);
            channel = melodic % 15 + (melodic % 15 > 8 ? 1 : 0);
            if (hasNotes)
                ++melodic;
        }
        table->setRowHeight(row, 29);

        auto* importItem = new QTableWidgetItem;
        // A track without notes gets an unticked box that cannot be changed, so it is left out of
        // the import for good.
        importItem->setFlags(hasNotes ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::NoItemFlags);
        importItem->setCheckState(hasNotes ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, ImportColumn, importItem);
        table->setItem(row, NameColumn, new QTableWidgetItem(zoza::shownText(source.name)));
        table->setItem(row, SourceColumn, new QTableWidgetItem(hasNotes ? QString::number(source.channel + 1)
                                                                        : QStringLiteral("—")));

        TrackRow r;
        r.trackButton = new QPushButton;
        r.trackButton->setObjectName(QStringLiteral("ImportTuning_%1").arg(row));
        table->setCellWidget(row, TuningColumn, r.trackButton);
        r.octave = new MidiImportOctaveSpin;
        r.octave->setObjectName(QStringLiteral("ImportOctave_%1").arg(row));
        r.octave->setRange(-6, 6);
        r.octave->setValue(0);
        r.octave->setEnabled(!drum);
        table->setCellWidget(row, OctaveColumn, r.octave);
        r.port = makeSpinBox("", 1, 4, port);
        table->setCellWidget(row, PortColumn, r.port);
        // The boxes count channels from 1, while the track and the settings count from 0. Both
        // channels of a row start out equal.
        r.channel = makeSpinBox("", 1, 16, channel + 1);
        table->setCellWidget(row, Ch1Column, r.channel);
        r.effectChannel = makeSpinBox("", 1, 16, channel + 1);
        table->setCellWidget(row, Ch2Column, r.effectChannel);
        r.program = new QComboBox;
        r.program->setObjectName(QStringLiteral("ImportProgram_%1").arg(row));
        table->setCellWidget(row, ProgramColumn, r.program);
        auto* notesItem = new QTableWidgetItem(QString::number(source.notes.size()));
        notesItem->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, NotesColumn, notesItem);
        r.rangeItem = new QTableWidgetItem;
        r.rangeItem->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, RangeColumn, r.rangeItem);
        r.fitLabel = new QLabel;
        r.fitLabel->setObjectName(QStringLiteral("ImportFit_%1").arg(row));
        r.fitLabel->setAlignment(Qt::AlignCenter);
        table->setCellWidget(row, FitColumn, r.fitLabel);

        std::vector<int> tuning(size_t(kDrumStrings), 0);
        // Programs 32 to 39 are the General MIDI basses in 0-based numbers; other melodic tracks
        // start with the guitar preset.
        if (!drum)
            tuning = presetValues(*presets, source.program >= 32 && source.program <= 39 ? "Bass - 4 strings"
                                                                                          : "Zororo - Standard");
        // True for melodic tunings of up to five strings. A bass gets a clef transposed by 12 and
        // the colour (255, 255, 0); a six-string track gets 0 and (255, 0, 0), and drums get 0 and
        // (255, 0, 255).
        const bool small = !drum && tuning.size() <= 5;
        Json track = templateTrack;
        track[doc::track::name] = source.name.toStdString();
        track[doc::track::isPercussionTrack] = drum;
        track[doc::track::port] = port;
        track[doc::track::channel][doc::midiChannel::channel] = channel;
        track[doc::track::channel][doc::midiChannel::effectChannel] = channel;
        track[doc::track::channel][doc::midiChannel::instrument] = source.program;
        Json strings = Json::array();
        for (size_t s = 0; s < tuning.size(); ++s)
            strings.push_back({{doc::typeTag, "ZororoString"},
                               {doc::zororoString::number, int(s) + 1},
                               {doc::zororoString::value, tuning[s]}});
        track[doc::track::strings] = std::move(strings);
        track[doc::track::clefTranspose] = small ? 12 : 0;
        track[doc::track::color] = {{doc::typeTag, "Color"},
                                    {doc::color::r, 255},
                                    {doc::color::g, small ? 255 : 0},
                                    {doc::color::b, drum ? 255 : 0}};
        r.track = std::move(track);
        // The helpers below look the row up in `rows`, so it has to be stored first.
        rows.push_back(std::move(r));

        fillPrograms(row, source.program);
        updateTrackButton(row);
        updateRange(row);
        TrackRow& added = rows.back();
        // The handlers capture the row number, not a reference to the row, and fetch the row again
        // on each call.
        connect(added.trackButton, &QPushButton::clicked, this, [this, row] { editTrack(row); });
        connect(added.octave, &QSpinBox::valueChanged, this, [this, row] {
            updateRange(row);
            validate();
        });
        connect(added.program, &QComboBox::currentIndexChanged, this, [this] { validate(); });
        // Each port has its own list of program names, so the list is filled anew while the chosen
        // program number is kept.
        connect(added.port, &QSpinBox::valueChanged, this, [this, row] {
            fillPrograms(row, rows[size_t(row)].program->currentData().toInt());
            validate();
        });
        connect(added.channel, &QSpinBox::valueChanged, this, [this] { validate(); });
        connect(added.effectChannel, &QSpinBox::valueChanged, this, [this] { validate(); });
        if (!hasNotes)
            table->setRowHidden(row, true);
    }

    // Lengths in ticks at 960 to the quarter: an eighth triplet is 960 / 3 = 320, a sixteenth
    // triplet 480 / 3 = 160. The preset index 2 below is the sixteenth.
    const std::pair<const char*, int> grids[] = {{"Quarter", 960},        {"Eighth", 480},
                                                 {"Sixteenth", 240},      {"32nd", 120},
                                                 {"64th", 60},            {"Eighth triplet", 320},
                                                 {"Sixteenth triplet", 160}};
    auto* gridRow = new QHBoxLayout;
    positionGrid = new QComboBox;
    positionGrid->setObjectName(QStringLiteral("ImportPositionQuantize"));
    lengthGrid = new QComboBox;
    lengthGrid->setObjectName(QStringLiteral("ImportLengthQuantize"));
    for (QComboBox* combo : {positionGrid, lengthGrid}) {
        for (const auto& [name, ticks] : grids)
            combo->addItem(QString::fromUtf8(name), ticks);
        combo->setCurrentIndex(2);
    }
    gridRow->addWidget(new QLabel(QStringLiteral("Note position quantize")));
    gridRow->addWidget(positionGrid);
    gridRow->addSpacing(18);
    gridRow->addWidget(new QLabel(QStringLiteral("Note length quantize")));
    gridRow->addWidget(lengthGrid);
    gridRow->addStretch();
    layout->addLayout(gridRow);

    status = new QLabel;
    status->setObjectName(QStringLiteral("MidiImportStatus"));
    status->setWordWrap(true);
    layout->addWidget(status);

    auto* buttons = addOkCancelButtons(this, layout);
    importButton = buttons->button(QDialogButtonBox::Ok);
    importButton->setObjectName(QStringLiteral("MidiImportButton"));
    importButton->setText(QStringLiteral("Import"));
    importButton->setDefault(true);

    connect(table, &QTableWidget::itemChanged, this, [this] { validate(); });
    connect(positionGrid, &QComboBox::currentIndexChanged, this, [this] { validate(); });
    connect(lengthGrid, &QComboBox::currentIndexChanged, this, [this] { validate(); });

    validate();
    // A disabled button cannot take the focus, so it stays elsewhere when the file needs changes
    // first.
    if (importButton->isEnabled())
        importButton->setFocus();
}

MidiImport::~MidiImport() = default;

// Goes by the channel in the MIDI file, not by the output channel chosen in the row, so a row
// keeps its kind whatever the user sets.
bool MidiImport::isDrumRow(int row) const
{
    return file.tracks[size_t(row)].channel == kPercussionChannel;
}

// Names the tuning from the built-in presets, then from the user's library, and finally by its
// pitches. The library is read again on each call, so a tuning saved a moment ago is found.
QString MidiImport::rowLabel(int row) const
{
    if (isDrumRow(row))
        return QStringLiteral("Drums");
    const std::vector<int> tuning = stringValues(rows[size_t(row)].track);
    QString name = namedTuning(*presets, tuning);
    if (name.isEmpty())
        name = namedTuning(zoza::loadTuningLibrary(settingsFile), tuning);
    if (!name.isEmpty())
        return name;
    QStringList pitches;
    for (int pitch : tuning)
        pitches.append(pitchLabel(pitch));
    return pitches.join(QStringLiteral("  "));
}

void MidiImport::editTrack(int row)
{
    // Copies the row's widgets into its track, lets the track dialog edit that, and brings an
    // accepted result back into the row.
    TrackRow& r = rows[size_t(row)];
    // The row's output settings go into the track first, so the track
    // dialog shows them; they stay even when it is cancelled.
    r.track[doc::track::port] = r.port->value();
    r.track[doc::track::channel][doc::midiChannel::channel] = r.channel->value() - 1;
    r.track[doc::track::channel][doc::midiChannel::effectChannel] = r.effectChannel->value() - 1;
    r.track[doc::track::channel][doc::midiChannel::instrument] = r.program->currentData().toInt();
    // The four name lists are indexed from 0, so port 1 uses programNames[0].
    const int port = std::clamp(r.port->value(), 1, 4);
    zoza::AddTrackPropertiesDialog dialog(r.track, this, settingsFile, false, programNames[size_t(port - 1)]);
    // Plays pitches with the port and channel of the row but the program and string doubling
    // currently set in the track dialog. It holds that dialog by reference, which is sound because
    // the dialog itself owns the callbacks and they run during exec(). Without an `audition`
    // callback nothing is played.
    const auto play = [this, row, &dialog](const QList<int>& pitches) {
        if (!audition)
            return;
        const TrackRow& current = rows[size_t(row)];
        const auto twelve = dialog.options.find(doc::track::is12StringedZororoTrack);
        const bool doubling = twelve != dialog.options.end() && twelve->second && twelve->second->isChecked();
        audition(pitches, current.port->value(), current.channel->value() - 1, dialog.program,
                 current.track.at(doc::track::channel).value(doc::midiChannel::bank, 0), doubling);
    };
    dialog.pitchPreview = [play](int pitch) { play({pitch}); };
    dialog.tuningPreview = play;
    // A change in the library can name or unname the tuning of other rows too, so all labels are
    // built again.
    dialog.tuningLibraryChanged = [this] {
        for (int other = 0; other < int(rows.size()); ++other)
            updateTrackButton(other);
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    TrackRow& edited = rows[size_t(row)];
    edited.track = dialog.result;
    {
        // Keeps the new name from emitting itemChanged, which would run validate() while the row
        // is only half updated. The check follows once, at the end.
        const QSignalBlocker blocker(table);
        if (QTableWidgetItem* name = table->item(row, NameColumn))
            name->setText(zoza::shownText(edited.track.value(doc::track::name, std::string())));
    }
    fillPrograms(row, edited.track.at(doc::track::channel).value(doc::midiChannel::instrument, 0));
    updateTrackButton(row);
    // An empty key matches no computed one, so validate() tests the fingering again.
    edited.fitKey.clear();
    validate();
}

// The text is cut to 190 pixels to fit the button in its 215 pixel column; the tooltip holds the
// full label.
void MidiImport::updateTrackButton(int row)
{
    QPushButton* button = rows[size_t(row)].trackButton;
    const QString label = rowLabel(row);
    button->setText(QFontMetrics(button->font()).elidedText(label, Qt::ElideRight, 190));
    button->setToolTip(label + QStringLiteral("\nEdit track properties"));
}

// Fills the list of a row and selects `program` again. The combo box signals are blocked, since
// clearing and refilling would otherwise run validate() at each step; callers that change
// something run it afterwards.
void MidiImport::fillPrograms(int row, int program)
{
    QComboBox* combo = rows[size_t(row)].program;
    const QSignalBlocker blocker(combo);
    combo->clear();
    if (isDrumRow(row)) {
        for (const DrumKit& kit : drumKitNames())
            combo->addItem(QStringLiteral("%1 - %2 Drum Kit").arg(kit.program).arg(kit.name), kit.program);
        // A kit number missing from the list gets its own entry, so the number from the file
        // survives the import.
        if (combo->findData(program) < 0)
            combo->addItem(QStringLiteral("Program %1 (unknown drum kit)").arg(program), program);
    } else {
        // Always offers 128 programs; numbers beyond the end of the name list appear as "Program
        // 57" and the like.
        const int port = std::clamp(rows[size_t(row)].port->value(), 1, 4);
        const QStringList& names = programNames[size_t(port - 1)];
        for (int i = 0; i < 128; ++i)
            combo->addItem(QStringLiteral("%1 - %2").arg(i).arg(i < names.size() ? names[i]
                                                                               : QStringLiteral("Program %1").arg(i)),
                           i);
    }
    // A number that is not in the list selects the first entry, so currentData() always yields a
    // program.
    combo->setCurrentIndex(std::max(0, combo->findData(program)));
}

// Shows the lowest and highest pitch after the octave shift. Pitches 40 to 76 with shift 1 become
// 52 to 88; with shift -4 the lowest would be 40 - 48 = -8, so "N/A" is shown. This is display
// only: the verdict on the row comes from validate().
void MidiImport::updateRange(int row)
{
    const std::vector<Note>& notes = file.tracks[size_t(row)].notes;
    TrackRow& r = rows[size_t(row)];
    // minmax_element() on an empty list returns the end iterator, which must not be read below.
    if (notes.empty()) {
        r.rangeItem->setText(QStringLiteral("—"));
        return;
    }
    const auto [lowest, highest] = std::minmax_element(
        notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.pitch < b.pitch; });
    const int shift = r.octave->value();
    const int low = lowest->pitch + 12 * shift;
    const int high = highest->pitch + 12 * shift;
    if (low >= 0 && high <= 127) {
        r.rangeItem->setText(zoza::pitchName(low) + QStringLiteral(" – ") + zoza::pitchName(high));
        r.rangeItem->setToolTip(QStringLiteral("MIDI pitches %1–%2 (octave shift %3)").arg(low).arg(high).arg(shift));
    } else {
        r.rangeItem->setText(QStringLiteral("N/A"));
        r.rangeItem->setToolTip(
            QStringLiteral("The selected octave places notes outside the MIDI pitch range (0–127)."));
    }
}

// Takes a snapshot with one entry per row, rows that are not ticked included, so that entry i
// belongs to file.tracks[i]. Channels change from 1-based to 0-based here. The entries are copies,
// which lets accept() hand them to another thread.
std::vector<ImportTrackSettings> MidiImport::importSettings() const
{
    std::vector<ImportTrackSettings> settings;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TrackRow& r = rows[i];
        ImportTrackSettings s;
        s.import = table->item(int(i), ImportColumn)->checkState() == Qt::Checked;
        s.tuning = stringValues(r.track);
        s.channel = r.channel->value() - 1;
        s.effectChannel = r.effectChannel->value() - 1;
        s.port = r.port->value();
        s.program = r.program->currentData().toInt();
        s.octaveShift = r.octave->value();
        s.track = r.track;
        settings.push_back(std::move(s));
    }
    return settings;
}

// Judges all rows again after any change: whether the notes can be fingered, whether the channels
// are allowed and free, and whether anything is ticked. It updates the dots, the enabled editors,
// the status text and the Import button.
void MidiImport::validate()
{
    // The button is created late in the constructor, so a null pointer means the dialog is not
    // complete yet. The flag stops a change made in here from starting a second pass.
    if (!importButton || validating)
        return;
    validating = true;
    const std::vector<ImportTrackSettings> settings = importSettings();
    if (rows.empty()) {
        importButton->setEnabled(false);
        status->setText(QStringLiteral("No tracks selected."));
    } else {
        bool ok = true;
        bool anyImported = false;
        QString message;
        std::map<std::pair<int, int>, int> used; // (port, channel index) -> row
        const int position = positionGrid->currentData().toInt();
        const int length = lengthGrid->currentData().toInt();
        for (size_t i = 0; i < rows.size(); ++i) {
            TrackRow& r = rows[i];
            const ImportTrackSettings& s = settings[i];
            const bool drum = isDrumRow(int(i));
            // Holds everything in the row and the grids that leads to a new fingering test:
            // strings, octave shift and both grids. A change of port, channel or program leaves
            // the key alone, so the costly search is not repeated.
            const QString key = QString::fromStdString(r.track.at(doc::track::strings).dump()) +
                                QStringLiteral("/%1/%2/%3").arg(s.octaveShift).arg(position).arg(length);
            if (key != r.fitKey) {
                r.fitKey = key;
                r.fitMessage.clear();
                if (drum) {
                    // Drum notes take any free string whatever their pitch.
                    r.fits = true;
                } else {
                    // The test uses the quantized notes, because the grids decide which notes
                    // start together and how long they overlap.
                    const std::vector<Note> notes =
                        zoza::midiImport::quantizeTrackNotes(file.tracks[i], s, position, length);
                    try {
                        std::map<int, int> scratch;
                        r.fits = zoza::midiImport::findFingering(notes, s.tuning, false, scratch);
                    } catch (const std::exception& error) {
                        // A failing search counts as a tuning that does not fit, with the error
                        // text as the tooltip.
                        r.fits = false;
                        r.fitMessage = QString::fromUtf8(error.what());
                    }
                }
            }
            r.fitLabel->setPixmap(fitIndicator(r.fits));
            r.fitLabel->setProperty("FitsTuning", r.fits);
            r.fitLabel->setToolTip(!r.fitMessage.isEmpty() ? r.fitMessage
                                   : r.fits ? QStringLiteral("All notes and chords fit")
                                            : QStringLiteral("Some notes or chords cannot fit this tuning. "
                                                             "Change tuning or octave."));
            for (QWidget* editor : std::initializer_list<QWidget*>{r.trackButton, r.octave, r.program, r.port,
                                                                   r.channel, r.effectChannel})
                editor->setEnabled(s.import);
            // Must follow the loop, which has just enabled the octave box of a ticked drum row.
            if (drum)
                r.octave->setEnabled(false);
            // A row that is left out neither blocks the import nor occupies a channel, though its
            // dot is kept up to date above.
            if (!s.import)
                continue;
            anyImported = true;
            // A row that does not fit sets no status text; its red dot and tooltip give the
            // reason.
            ok = ok && r.fits;
            const bool onPercussion = s.channel == kPercussionChannel || s.effectChannel == kPercussionChannel;
            // A drum row needs index 9 for both of its channels, and a melodic row must use it for
            // neither. A melodic row with Ch1 3 and Ch2 10 is therefore refused.
            if (drum ? s.channel != kPercussionChannel || s.effectChannel != kPercussionChannel : onPercussion) {
                message = QStringLiteral("Channel 10 is reserved for percussion.");
                ok = false;
            }
            // Equal channels are entered once, or the row would clash with itself in the loop
            // below.
            std::vector<int> channels = {s.channel};
            if (s.effectChannel != s.channel)
                channels.push_back(s.effectChannel);
            std::sort(channels.begin(), channels.end());
            for (int c : channels) {
                const auto pair = std::make_pair(s.port, c);
                const auto found = used.find(pair);
                if (found != used.end()) {
                    const int other = found->second;
                    // A channel plays one program at a time, so drum rows may share theirs only
                    // when they use the same kit.
                    const bool sharedKit = drum && isDrumRow(other) && settings[size_t(other)].program == s.program;
                    if (!sharedKit) {
                        message = QStringLiteral(
                            "Selected tracks share an output channel. Choose separate channels or ports.");
                        ok = false;
                    }
                }
                used[pair] = int(i);
            }
        }
        // A later problem replaces an earlier message, so the text names one of them, while `ok`
        // remembers that there was any.
        importButton->setEnabled(ok && anyImported);
        status->setText(anyImported ? message : QStringLiteral("No tracks selected."));
    }
    status->setVisible(!status->text().isEmpty());
    validating = false;
}

// Converts with the current settings and closes the dialog on success. After a cancel or a failure
// it returns with the dialog still open and the choices unchanged, so the user can try again.
void MidiImport::accept()
{
    // The conversion runs on a worker thread, behind a progress dialog whose
    // Cancel stops it; this dialog waits in an event loop meanwhile.
    struct Shared {
        // Atomic because the worker writes the progress while the timer handler reads it, and the
        // cancel flag goes the other way. `total` starts at 1, so the division below is valid
        // before the first report.
        std::atomic<long long> done{0};
        std::atomic<long long> total{1};
        std::atomic<bool> cancelled{false};
    };
    const auto shared = std::make_shared<Shared>();
    // The widgets are read here, before the worker starts, because Qt widgets may be used only in
    // the GUI thread.
    const int position = positionGrid->currentData().toInt();
    const int length = lengthGrid->currentData().toInt();
    // The worker's failure travels back as the exception itself.
    struct Outcome {
        Json document;
        std::exception_ptr failure;
    };
    // The worker owns copies of the settings, the file and the base document. It can consume the
    // base, which needs `mutable`, while the dialog keeps its own for another attempt.
    QFuture<Outcome> conversion =
        QtConcurrent::run([shared, position, length, settings = importSettings(), source = file,
                           base = baseDocument]() mutable {
            Outcome outcome;
            try {
                outcome.document = zoza::midiImport::midiToScore(
                    source, settings, position, length, std::move(base), [shared](long long done, long long total) {
                        shared->done = done;
                        // Keeps a reported total of 0 from becoming a divisor.
                        shared->total = std::max(total, 1LL);
                        // The answer tells the converter whether to go on, so a cancel takes
                        // effect at its next progress report.
                        return !shared->cancelled;
                    });
            } catch (...) {
                // Caught here because Qt Concurrent passes on foreign exception types only as its
                // own unhandled exception, and the handlers below need the real type.
                outcome.failure = std::current_exception();
            }
            return outcome;
        });

    QProgressDialog progress(QStringLiteral("Converting the MIDI file..."), QStringLiteral("Cancel"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("MidiImportProgress"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    // Without these two, the dialog could reset or hide itself; it is closed by hand below.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // A conversion that ends within half a second normally shows no progress dialog at all.
    progress.setMinimumDuration(500);
    progress.setValue(0);
    QEventLoop loop;
    QFutureWatcher<Outcome> watcher;
    connect(&watcher, &QFutureWatcher<Outcome>::finished, &loop, &QEventLoop::quit);
    connect(&progress, &QProgressDialog::canceled, &loop, [shared] { shared->cancelled = true; });
    QTimer poll;
    connect(&poll, &QTimer::timeout, &progress, [&progress, shared] {
        // Scales to thousandths: 30 of 120 steps give 250. The cap of 999 keeps the bar short of
        // its end until the worker has really finished.
        if (progress.wasCanceled())
            shared->cancelled = true;
        else
            progress.setValue(int(std::clamp(shared->done * 1000 / shared->total, 0LL, 999LL)));
    });
    poll.start(50);
    // Set after the connection to `finished`, so that the signal of a very quick conversion is not
    // missed.
    watcher.setFuture(conversion);
    // The signal arrives through this thread's event queue, so a conversion that ends between the
    // test and exec() still ends the loop.
    if (!conversion.isFinished())
        loop.exec();
    // The work is over, so polling ends before the progress dialog closes; a cancel flagged from
    // here on has no effect.
    poll.stop();
    progress.close();

    // Moves the result out of the future, which may be done only once.
    Outcome outcome = conversion.takeResult();
    try {
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        importedDocument = std::move(outcome.document);
    } catch (const zoza::midiImport::ImportCancelled&) {
        status->setText(QStringLiteral("The import was cancelled."));
        status->show();
        return;
    } catch (const std::exception& error) {
        status->setText(QString::fromUtf8(error.what()));
        status->show();
        return;
    }
    // Reached only with `importedDocument` set, so whoever sees Accepted can take the document
    // from there.
    QDialog::accept();
}

} // namespace zoza::dialogs
