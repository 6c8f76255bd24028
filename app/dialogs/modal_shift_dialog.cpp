/*
 * Rewrites the notes of a chosen scope so that the n-th degree of one scale becomes the n-th
 * degree of another on the same root. The scale pickers carry their library index as a property,
 * from which both the live count and the final change read their degrees. Counting and converting
 * walk the same scope and compute the pitch class alike, so the label foretells which notes have a
 * degree to start from. The conversion works on a copy, which becomes the result only when the
 * touched tracks could be fingered again.
 */
#include "modal_shift_dialog.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "music_libraries.h"
#include "retuning.h"
#include "scale_detection_dialog.h"
#include "scales_dialog.h"
#include "settings_file.h"
#include "settings_paths.h"
#include "theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zoza::dialogs {

namespace {

const QString settingsGroup = QStringLiteral("ModalShift");

int scaleIndexOf(const QToolButton* picker)
{
    return picker->property("ScaleIndex").toInt();
}

void showScale(QToolButton* picker, int index)
{
    // The index is kept even when it lies outside the library; the button then shows no text and
    // degreesOf() yields an empty list.
    picker->setProperty("ScaleIndex", index);
    const auto& library = zoza::scaleLibrary();
    picker->setText(index >= 0 && std::size_t(index) < library.size() ? library.at(std::size_t(index)).name
                                                                      : QString());
}

const std::vector<int>& degreesOf(int index)
{
    // The empty list is static because the function returns a reference. With no degrees, no note
    // matches and accept() leaves the frets as they are.
    static const std::vector<int> none;
    const auto& library = zoza::scaleLibrary();
    return index >= 0 && std::size_t(index) < library.size() ? library.at(std::size_t(index)).degrees : none;
}

// A track's lowest open pitch (string plus capo), never above 127.
int lowestOpenPitch(const zoza::Json& track)
{
    int lowest = 127;
    const int offset = track.value(doc::track::offset, 0);
    for (const zoza::Json& string : track.at(doc::track::strings))
        lowest = std::min(lowest, string.at(doc::zororoString::value).get<int>() + offset);
    return lowest;
}

// The open pitch of the note's string plus the capo.
int stringBase(const zoza::Json& track, const zoza::Json& note)
{
    const int string = note.at(doc::note::string).get<int>();
    const zoza::Json& strings = track.at(doc::track::strings);
    // String numbers start at 1. A number outside the track's strings counts as open pitch 0 plus
    // the capo, where at() would throw.
    if (string < 1 || std::size_t(string) > strings.size())
        return track.value(doc::track::offset, 0);
    return strings.at(std::size_t(string - 1)).at(doc::zororoString::value).get<int>() +
           track.value(doc::track::offset, 0);
}

} // namespace

// Builds the controls, restores the stored root and scope, and connects the change signals last,
// so restoring does not recount the notes for each control. A single count at the end fills the
// label. The result starts as the unchanged song and stays so unless accept() succeeds.
ModalShift::ModalShift(const zoza::Json& songObject, int cursorTrack, int bar, bool, QWidget* parent,
                       QString settings, std::vector<int> shifts)
    : QDialog(parent), song(songObject), notationShifts(std::move(shifts)), track(cursorTrack),
      settingsPath(std::move(settings)),
      scope(QStringLiteral("ModalShift"), QStringLiteral("Apply to all tracks"),
            int(songObject.at(doc::song::measureHeaders).size()), bar),
      result(songObject)
{
    setObjectName(QStringLiteral("ModalShiftDialog"));
    setWindowTitle(QStringLiteral("Modal Shift"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(scope.group);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(3, 1);
    rootCombo = new QComboBox;
    rootCombo->setObjectName(QStringLiteral("ModalRoot"));
    rootCombo->addItems(zoza::noteNames());
    const auto& library = zoza::scaleLibrary();
    // Index 0 remains when the library has no scale of this name; the target then equals the
    // initial current scale.
    int minor = 0;
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String("Natural Minor")) {
            minor = int(i);
            break;
        }
    currentScaleButton = makeScalePicker("ModalSourceScale", 0);
    targetScaleButton = makeScalePicker("ModalTargetScale", minor);
    grid->addWidget(new QLabel(QStringLiteral("Root")), 0, 0);
    grid->addWidget(rootCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current scale")), 1, 0);
    grid->addWidget(currentScaleButton, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Target scale")), 2, 0);
    grid->addWidget(targetScaleButton, 2, 1);

    auto* detect = new QToolButton;
    detect->setObjectName(QStringLiteral("ModalDetectScale"));
    detect->setText(QStringLiteral("Detect"));
    detect->setIcon(
        zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Tools_IntelligentScaleDetection.png")));
    detect->setIconSize(QSize(28, 28));
    detect->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    detect->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    detect->setMinimumWidth(90);
    // The button spans the root and current scale rows, so its minimum height is that of both
    // controls plus the gap between them.
    detect->setMinimumHeight(rootCombo->sizeHint().height() + currentScaleButton->sizeHint().height() +
                             grid->verticalSpacing());
    grid->addWidget(detect, 0, 2, 2, 1);
    connect(detect, &QToolButton::clicked, this, [this] { runDetection(); });
    layout->addLayout(grid);

    matchLabel = new QLabel;
    matchLabel->setObjectName(QStringLiteral("ModalMatchingNotes"));
    layout->addWidget(matchLabel);
    QLabel* note = makeWrappedLabel(QStringLiteral(
        "Notes outside the current scale, or without an equivalent target degree, stay unchanged."));
    note->setMaximumWidth(350);
    layout->addWidget(note);
    addOkCancelButtons(this, layout);

    if (!settingsPath.isEmpty()) {
        // The root is stored but the two scales are not, so a new dialog begins with the default
        // scales. A missing key selects the first root.
        QSettings stored(settingsPath, QSettings::IniFormat);
        rootCombo->setCurrentIndex(stored.value(settingsGroup + QStringLiteral("/Root"), 0).toInt());
    }
    scope.restore(settingsPath, settingsGroup, bar);

    connect(rootCombo, &QComboBox::currentIndexChanged, this, [this] { refreshMatchCount(); });
    for (QRadioButton* radio : {scope.barRange, scope.selectionOnly, scope.wholeTrack})
        connect(radio, &QRadioButton::toggled, this, [this] { refreshMatchCount(); });
    connect(scope.allTracks, &QCheckBox::toggled, this, [this] { refreshMatchCount(); });
    for (QSpinBox* spin : {scope.firstBar, scope.lastBar})
        connect(spin, &QSpinBox::valueChanged, this, [this] { refreshMatchCount(); });
    refreshMatchCount();
}

ModalShift::~ModalShift() = default;

// Makes a button whose menu has one submenu per category. Scales appear through the category list,
// so a library scale with a category missing from that list cannot be picked here.
QToolButton* ModalShift::makeScalePicker(const char* objectName, int index)
{
    auto* picker = new QToolButton;
    picker->setObjectName(QString::fromLatin1(objectName));
    picker->setPopupMode(QToolButton::InstantPopup);
    picker->setToolButtonStyle(Qt::ToolButtonTextOnly);
    picker->setMinimumWidth(210);
    auto* menu = new QMenu(picker);
    const auto& library = zoza::scaleLibrary();
    for (const QString& category : scaleCategoryOrder()) {
        // In menu texts a single ampersand marks a shortcut letter; doubling it makes the
        // character itself appear.
        QMenu* submenu = menu->addMenu(style()->standardIcon(QStyle::SP_DirClosedIcon),
                                       QString(category).replace(QLatin1Char('&'), QStringLiteral("&&")));
        for (std::size_t i = 0; i < library.size(); ++i) {
            if (library[i].category != category)
                continue;
            QAction* action =
                submenu->addAction(QString(library[i].name).replace(QLatin1Char('&'), QStringLiteral("&&")));
            action->setData(int(i));
            // The index and the button are captured by value, since both loop variable and local
            // pointer are gone when the action is triggered.
            connect(action, &QAction::triggered, this, [this, picker, i] {
                showScale(picker, int(i));
                refreshMatchCount();
            });
        }
    }
    picker->setMenu(menu);
    showScale(picker, index);
    return picker;
}

// Tracks without an entry count as unshifted, so the list may be shorter than the song's track
// list.
int ModalShift::shiftOf(int t) const
{
    return t >= 0 && std::size_t(t) < notationShifts.size() ? notationShifts[std::size_t(t)] : 0;
}

void ModalShift::setSelectionRange(int firstBar, int lastBar, qint64 firstTick, qint64 lastTick, int voice,
                                   bool allVoices)
{
    // The flag passed along is true when there is no settings file or when the stored scope was
    // the selection; a different stored scope makes it false.
    scope.setSelection({firstBar, lastBar, firstTick, lastTick, voice, allVoices},
                       settingsPath.isEmpty() || scope.savedScope == ShiftScope::SelectionOnly);
    refreshMatchCount();
}

void ModalShift::setCurrentScale(int root, int scaleIndex)
{
    if (root < 0 || root >= rootCombo->count() || scaleIndex < 0 ||
        std::size_t(scaleIndex) >= zoza::scaleLibrary().size())
        return;
    rootCombo->setCurrentIndex(root);
    // showScale() sends no signal, and a root change above has counted with the old scale. The
    // count is therefore repeated once both are in place.
    showScale(currentScaleButton, scaleIndex);
    refreshMatchCount();
}

void ModalShift::refreshMatchCount()
{
    // The pickers and their actions are made before the label, so the pointer can still be null
    // while the dialog is being built.
    if (!matchLabel)
        return;
    const std::vector<int>& degrees = degreesOf(scaleIndexOf(currentScaleButton));
    const int root = rootCombo->currentIndex();
    const zoza::Json& tracks = song.at(doc::song::tracks);
    int total = 0;
    int matching = 0;
    scope.forEachNote(song, track, nullptr, [&](zoza::Json& note, int t) {
        const int base = stringBase(tracks.at(std::size_t(t)), note);
        // The pitch is taken as written, with the staff's shift, and measured from the root. Fret
        // 3 on open pitch 45 with shift 0 and root 0 gives 48, hence pitch class 0.
        const int pc = pitchClassOf(note.at(doc::note::value).get<int>() + base + shiftOf(t) - root);
        ++total;
        if (std::find(degrees.begin(), degrees.end(), pc) != degrees.end())
            ++matching;
    });
    matchLabel->setText(QStringLiteral("%1/%2 notes matching").arg(matching).arg(total));
}

void ModalShift::done(int r)
{
    // This runs for OK and Cancel alike, so the root and scope are remembered even when the song
    // is not changed. The outcome of writing is ignored and does not keep the dialog open.
    if (!settingsPath.isEmpty())
        (void)writeSettings(settingsPath, [this](IniSettings& stored) {
            stored.setValue(settingsGroup + QStringLiteral("/Root"), rootCombo->currentIndex());
            scope.save(stored, settingsGroup);
        });
    QDialog::done(r);
}

void ModalShift::accept()
{
    const std::vector<int>& current = degreesOf(scaleIndexOf(currentScaleButton));
    const std::vector<int>& target = degreesOf(scaleIndexOf(targetScaleButton));
    const int root = rootCombo->currentIndex();
    // The edits go into a copy while pitches and capos are read from the untouched song, so a
    // second attempt after a failure starts from the original notes.
    zoza::Json work = song;
    std::vector<int> touched;
    const zoza::Json& tracks = song.at(doc::song::tracks);

    // The fret that sounds the mapped degree, or the fret itself when the
    // pitch has no degree in the current scale or no counterpart in the target.
    const auto mapFret = [&](int fret, int base, int shift, int floor) {
        // Take root 0, base 48, fret 4 and shift 0: r is 52 and pc is 4. If 4 is entry 2 of the
        // current scale and entry 2 of the target is 3, p becomes 51 and the fret 3.
        const int r = fret + base + shift - root;
        const int pc = pitchClassOf(r);
        const auto found = std::find(current.begin(), current.end(), pc);
        const std::size_t k = std::size_t(found - current.begin());
        // The target may have fewer degrees than the current scale; positions past its end have no
        // counterpart and keep their fret.
        if (found == current.end() || k >= target.size())
            return fret;
        int p = r - pc + root + target[k];
        // A pitch below the track's lowest open string rises by as many whole octaves as needed.
        // With floor 40 and p 35, (5 + 11) / 12 is 1, which gives 47.
        if (p < floor)
            p += ((floor - p + 11) / 12) * 12;
        // The fret can be negative when the pitch lies below this string but not below the lowest
        // one. The re-fingering further down has to place it on another string.
        return p - shift - base;
    };

    scope.forEachNote(
        work, track, [&](int t) { touched.push_back(t); },
        [&](zoza::Json& note, int t) {
            const zoza::Json& trackObject = tracks.at(std::size_t(t));
            const int base = stringBase(trackObject, note);
            const int shift = shiftOf(t);
            // The shift is added because mapFret compares the floor with a pitch that includes the
            // shift too.
            const int floor = lowestOpenPitch(trackObject) + shift;
            note[doc::note::value] = mapFret(note.at(doc::note::value).get<int>(), base, shift, floor);
            zoza::Json& effect = note.at(doc::note::effect);
            if (!effect.is_object())
                return;
            // Both ornaments keep their pitch under the same fret key and are mapped from the
            // note's own string. Dead ones have no pitch to move and are skipped; a missing fret
            // counts as 0.
            for (const char* key : {doc::noteEffect::grace, doc::noteEffect::trill}) {
                const auto ornament = effect.find(key);
                if (ornament == effect.end() || !ornament->is_object() ||
                    ornament->value(doc::graceEffect::isDead, false))
                    continue;
                (*ornament)[doc::graceEffect::fret] =
                    mapFret(ornament->value(doc::graceEffect::fret, 0), base, shift, floor);
            }
        });

    zoza::Json copy = work;
    bool ok = true;
    // The call stands left of the && so that the remaining tracks are still processed after one
    // has failed. The original track is the reference and the edited copy is what gets changed.
    for (int t : touched)
        ok = zoza::editing::preserveTuningPitches(
                 tracks.at(std::size_t(t)), copy.at(doc::song::tracks).at(std::size_t(t)), false, false) &&
             ok;
    if (!ok) {
        QMessageBox::warning(
            this, QStringLiteral("Modal Shift"),
            QStringLiteral("The shifted notes cannot fit the track's strings or exceed MIDI note "
                           "127. Choose another scale or scope."),
            QMessageBox::Ok);
        // Returning without QDialog::accept() keeps the dialog open, with the result still as it
        // was.
        return;
    }
    result = std::move(copy);
    QDialog::accept();
}

void ModalShift::runDetection()
{
    IntelligentScaleDetection detection(song, track, scope.firstBar->value() - 1, this);
    detection.diatonicOnly->setChecked(true);
    detection.diatonicOnly->setEnabled(false);
    const std::size_t trackCount = song.at(doc::song::tracks).size();
    // Detection gets the same shifts per track as the match count, so both judge the written
    // pitches.
    detection.pitchOffsets.clear();
    for (std::size_t i = 0; i < trackCount; ++i)
        detection.pitchOffsets.push_back(shiftOf(int(i)));
    detection.analyze();
    {
        // The signals are held back while the three controls take over this dialog's scope. The
        // block ends before the radio buttons are set, and analyze() is then called explicitly.
        const QSignalBlocker blockAll(detection.allTracks);
        const QSignalBlocker blockFirst(detection.firstBar);
        const QSignalBlocker blockLast(detection.lastBar);
        detection.allTracks->setChecked(scope.allTracks->isChecked());
        detection.firstBar->setValue(scope.firstBar->value());
        detection.lastBar->setValue(scope.lastBar->value());
    }
    if (scope.wholeTrack->isChecked())
        detection.wholeTrack->setChecked(true);
    else
        detection.barRange->setChecked(true);
    detection.analyze();
    // A first bar below 0 means that there is no selection; the range chosen above then stays in
    // force.
    if (scope.selectionOnly->isChecked() && scope.selection.firstBar >= 0) {
        const ScopeSelection& chosen = scope.selection;
        // The order of the fields differs from that of ScopeSelection: here the voice comes before
        // the two ticks.
        detection.selection = {chosen.firstBar,  chosen.lastBar,  chosen.voice,
                               chosen.firstTick, chosen.lastTick, chosen.allVoices};
        detection.selectionOnly->setEnabled(true);
        detection.selectionOnly->setChecked(true);
        detection.analyze();
    }
    // The callback writes into this dialog's controls. It belongs to a local object, so it does
    // not outlive the exec() below.
    detection.resultCallback = [this](int root, int scaleIndex) {
        rootCombo->setCurrentIndex(root);
        showScale(currentScaleButton, scaleIndex);
        refreshMatchCount();
    };
    detection.exec();
}

} // namespace zoza::dialogs
