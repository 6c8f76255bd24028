/*
 * Edits one chord, held as a Json object in `chord`, which the spelling lists, the diagram and the
 * lists of ready chords all read and write. A change of spelling rewrites the definition and the
 * name and starts a short timer; when it fires, voicings are searched and the first one supplies
 * the frets. A fret edit runs the other way: the chord is fingered again, the controls are
 * refreshed and names that fit the sounding notes are listed. While controls are filled from the
 * chord, `updating` or blocked signals keep their handlers from treating that as an edit.
 */
#include "chord_diagram_dialog.h"

#include "chord_diagram_preview.h"
#include "chord_names.h"
#include "chord_voicings.h"
#include "bounded_readers.h"
#include "document_access.h"
#include "field_readers.h"
#include "screen_fit.h"
#include "shown_text.h"
#include "stored_text_edit.h"
#include "theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace doc = zoza::doc;
using zoza::Json;
namespace chords = zoza::chords;

namespace {

// The row after the twelve pitch classes 0 to 11 in the root list. It has no pitch class, so
// rootChanged() and searchSolutions() test for it before they use the row as a root.
constexpr int userRootRow = 12;

// Row 0 is selected before the caller connects anything, so this first selection runs no handler.
QListWidget* makeListWidget(const QString& objectName, const QStringList& items, int minimumWidth)
{
    auto* list = new QListWidget;
    list->setObjectName(objectName);
    list->addItems(items);
    list->setCurrentRow(0);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMinimumWidth(minimumWidth);
    return list;
}

// A list without a current row reports -1; it reads as row 0, the plain choice in the spelling
// lists.
int rowOf(const QListWidget* list)
{
    return std::max(0, list->currentRow());
}

// Without the blocker currentRowChanged would run spellingChanged() again from inside the code
// that is correcting the lists.
void setRowQuietly(QListWidget* list, int row)
{
    const QSignalBlocker block(list);
    list->setCurrentRow(row);
}

// The text serves as the data of list items, read back by parseItemData(), and as the key by which
// fillUsedList() finds duplicates.
QString compactText(const Json& value)
{
    return QString::fromStdString(value.dump());
}

// The last argument of parse turns exceptions off: text that is not valid yields a discarded
// value, which is no object. Callers therefore need only the is_object() test, which covers a
// missing item as well.
Json parseItemData(const QListWidgetItem* item)
{
    if (!item)
        return nullptr;
    // Held in a local because both pointers given to parse point into its buffer.
    const QByteArray text = item->data(Qt::UserRole).toString().toUtf8();
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

// The chord's "strings" as ints, cut or padded with -1 to `count`.
Json normalisedStrings(const Json& chord, int count)
{
    // Frets are edited from -1 (not played) to 99: a chord beyond that, from
    // a file or the stored library, is refused ("Score value out of bounds").
    std::vector<int> frets;
    // A missing or null member is not an error: the chord then gets `count` strings that are not
    // played.
    if (const auto it = chord.find(doc::chord::strings); it != chord.end() && !it->is_null()) {
        // chooseItem() catches this for an entry of a list; the constructor lets it through to the
        // code that opens the dialog.
        if (!it->is_array())
            throw std::runtime_error("The frets of the chord are not a list.");
        for (const Json& fret : *it)
            frets.push_back(zoza::readBoundedInt(fret, -1, 99));
    }
    // With a count of 4, the frets {0, 2} become {0, 2, -1, -1}, and of six frets the first four
    // stay.
    frets.resize(size_t(count), -1);
    Json strings = Json::array();
    for (const int fret : frets)
        strings.push_back(fret);
    return strings;
}

// Chords come from the score and from the user's stored library: a member of
// the wrong type reads as its fallback.
bool boolMember(const Json& object, const char* key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return it == object.end() || !it->is_boolean() ? fallback : it->get<bool>();
}

// The chord's name as far as a page shows it.
QString chordName(const Json& chord)
{
    if (!chord.is_object())
        return {};
    const auto name = chord.find(doc::chord::name);
    return name != chord.end() && name->is_string() ? zoza::shownText(name->get_ref<const std::string&>())
                                                    : QString();
}

// The chord's stored name, null when it has none.
Json storedName(const Json& chord)
{
    return chord.is_object() ? chord.value(doc::chord::name, Json()) : Json();
}

// The remainder of a negative number is negative in C++, hence the second step: -3 gives -3, then
// 9, and 14 gives 2, then 14, then 2.
int pitchClass(int value)
{
    return ((value % 12) + 12) % 12;
}

// The text "=" is a marker for the icon button; other texts are shown as they are. The parent is
// also the context of the connection, so the action is no longer called once the dialog is
// destroyed.
QToolButton* addSmallToolButton(QWidget* parent, const QString& text, const QString& toolTip, QBoxLayout* layout,
                                std::function<void()> action)
{
    auto* button = new QToolButton(parent);
    if (text == QLatin1String("=")) {
        button->setIcon(zoza::theme::flatIcon(parent->style()->standardIcon(QStyle::SP_DialogApplyButton), 0));
        button->setIconSize(QSize(12, 12));
    } else {
        button->setText(text);
    }
    button->setToolTip(toolTip);
    button->setFixedSize(15, 16);
    layout->addWidget(button);
    QObject::connect(button, &QToolButton::clicked, parent, [action = std::move(action)] { action(); });
    return button;
}

} // namespace

// The order matters. The chord and the tuning are made complete first, because buildControls()
// takes the accidentals, the number of strings and the fret limits from them. The lists can be
// filled only after buildControls() has created them. `updating` stays set until the controls
// match the chord, so that filling them does not count as an edit.
ChordDiagramDialog::ChordDiagramDialog(const Json& chordValue, int stringCountValue, QWidget* parent,
                                       const std::vector<int>& tuningValue, int offsetValue,
                                       const Json& usedChords, QString settingsPathValue, int fretCountValue,
                                       int displayTranspositionValue)
    : EffectDialogBase(chordValue, QStringLiteral("ChordDiagramDialog"), QStringLiteral("Chord"), parent)
    , stringCount(std::clamp(stringCountValue, 1, 7))
    , offset(offsetValue)
    , fretCount(std::clamp(fretCountValue, 5, 99))
    , displayTransposition(displayTranspositionValue)
    , settingsPath(std::move(settingsPathValue))
{
    updating = true;
    cleared = false;
    chord = chordValue.is_object() ? chordValue : chords::newChordObject(stringCount);

    // The track's own strings, as many as the diagram shows; only a tuning
    // too short for them falls back to a guitar's.
    if (int(tuningValue.size()) >= stringCount) {
        // Index i is string i + 1 here and in the frets, the spins and the finger buttons.
        tuning.assign(tuningValue.begin(), tuningValue.begin() + stringCount);
    } else {
        // Seven open pitches from high to low, enough for the largest string count the clamp above
        // allows.
        static const int guitar[] = {64, 59, 55, 50, 45, 40, 35};
        tuning.assign(guitar, guitar + stringCount);
    }

    // From here on the chord holds exactly one integer per string, which later code relies on when
    // it reads the frets without checks of its own.
    chord[doc::chord::strings] = normalisedStrings(chord, stringCount);
    // A chord without the flag is laid over a new chord object: members it lacks or holds as null
    // take the new object's values, the others win. The frets made uniform above are carried over
    // in the same way.
    if (!boolMember(chord, doc::chord::newFormat, false)) {
        Json converted = chords::newChordObject(stringCount);
        for (auto it = chord.begin(); it != chord.end(); ++it)
            if (!it.value().is_null())
                converted[it.key()] = it.value();
        converted[doc::chord::newFormat] = true;
        chord = std::move(converted);
    }

    searchTimer = new QTimer(this);
    // Each start of a running timer begins the wait anew, so several quick changes of spelling
    // lead to one search, 80 ms after the last.
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(80);
    connect(searchTimer, &QTimer::timeout, this, [this] { searchSolutions(); });

    buildControls();
    loadLibrary();
    refreshLibraryList();
    fillUsedList(usedChords);

    syncSpellingControls();
    // `updating` is still set, so the textChanged handler returns at once and the name in the
    // chord stays as stored.
    const Json stored = storedName(chord);
    zoza::showStoredText(nameEdit, stored.is_string() ? stored.get_ref<const std::string&>() : std::string());
    // This asks the value passed in, not `chord`, whose flag is true by now in either case. A null
    // chord starts with the diagram on.
    useDiagramBox->setChecked(chordValue.is_object() ? boolMember(chordValue, doc::chord::newFormat, false) : true);
    fingeringBox->setChecked(boolMember(chord, doc::chord::show, true));
    refreshDiagramControls();
    updating = false;

    // The enabled states are set directly. spellingChanged() would also mark an edit, drop the
    // omissions, rename the chord and start a search, all for a chord that was only opened.
    const int type = rowOf(qualityList);
    const int extension = rowOf(extensionList);
    extensionList->setEnabled(type <= 11);
    tonalityList->setEnabled(extension > 0);
    ninthList->setEnabled(extension > 1 && !addBox->isChecked());
    eleventhList->setEnabled(extension > 2 && !addBox->isChecked());
    addBox->setEnabled(extension > 0);

    // A new chord starts from the spelling the lists show, gets its name, and is searched at once
    // instead of after the timer. Clearing `modified` at the end means that this proposal does not
    // count as the user's edit.
    if (chordValue.is_null()) {
        const chords::Definition definition = definitionFromControls();
        chords::writeDefinition(chord, definition);
        setChordName(zoza::chordDisplayName(definition));
        searchSolutions();
        modified = false;
    }

    resizeWithinScreen(this, {710, 550});
    setMinimumSize(sizeWithinScreen(this, {690, 525}));
    setSizeGripEnabled(false);
}

ChordDiagramDialog::~ChordDiagramDialog() = default;

// Creates the widgets and connects most of them at the very end, so that the rows, texts and
// ranges set on the way reach no handler. The few connected earlier either react to `clicked`,
// which setChecked() does not emit, or test `updating` first.
void ChordDiagramDialog::buildControls()
{
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    // The spelling, the diagram, the names and the solutions scroll where
    // the screen is too small for them; the library column beside them,
    // which ends in OK and Cancel, stays in view.
    auto* columns = new QHBoxLayout;
    columns->setSpacing(7);
    layout->addLayout(columns);
    auto* page = new QWidget;
    auto* outer = new QGridLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(7);
    for (int column = 0; column < 3; ++column)
        outer->setColumnStretch(column, column < 2 ? 2 : 1);
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("ChordPage"));
    scroller->setFrameShape(QFrame::NoFrame);
    // The page then grows with the scroll area and scrolls only when its minimum size no longer
    // fits.
    scroller->setWidgetResizable(true);
    scroller->setWidget(page);
    columns->addWidget(scroller, 5);

    // Spelling.
    const bool sharp = boolMember(chord, doc::chord::sharp, true);
    QStringList noteNames;
    for (int i = 0; i < 12; ++i)
        noteNames << zoza::pitchClassName(i, sharp);
    auto* spelling = new QFrame;
    spelling->setFrameShape(QFrame::StyledPanel);
    auto* spellingGrid = new QGridLayout(spelling);
    spellingGrid->setContentsMargins(5, 5, 5, 5);
    spellingGrid->setSpacing(3);
    // The row numbers of these lists are the values that go into the chord definition, so entries
    // cannot be reordered or inserted freely. In the root list row i is pitch class i and "User"
    // lands on userRootRow. In the fifth list row 1 lowers the tone by a semitone and row 2 raises
    // it, as findAlternativeNames() counts it.
    rootList = makeListWidget(QStringLiteral("ChordRoot"), noteNames + QStringList{QStringLiteral("User")}, 43);
    qualityList = makeListWidget(QStringLiteral("ChordQuality"), zoza::chordQualitySuffix(), 49);
    extensionList = makeListWidget(QStringLiteral("ChordExtension"), {"", "9", "11", "13"}, 45);
    tonalityList = makeListWidget(QStringLiteral("ChordTonality"), {"", "-", "+"}, 45);
    fifthList = makeListWidget(QStringLiteral("ChordFifth"), {"", "/5-", "/5+"}, 45);
    ninthList = makeListWidget(QStringLiteral("ChordNinth"), {"", "/9-", "/9+"}, 45);
    eleventhList = makeListWidget(QStringLiteral("ChordEleventh"), {"", "/11-", "/11+"}, 45);
    addBox = new QCheckBox(QStringLiteral("add"));
    addBox->setObjectName(QStringLiteral("ChordAdd"));
    spellingGrid->addWidget(rootList, 0, 0, 3, 1);
    spellingGrid->addWidget(qualityList, 0, 1, 4, 1);
    spellingGrid->addWidget(extensionList, 0, 2);
    spellingGrid->addWidget(tonalityList, 1, 2);
    spellingGrid->addWidget(addBox, 2, 2);
    spellingGrid->addWidget(fifthList, 0, 3);
    spellingGrid->addWidget(ninthList, 1, 3);
    spellingGrid->addWidget(eleventhList, 2, 3);
    auto* accidentals = new QHBoxLayout;
    sharpButton = new QToolButton;
    sharpButton->setText(QStringLiteral("#"));
    sharpButton->setToolTip(QStringLiteral("Sharp names"));
    flatButton = new QToolButton;
    flatButton->setText(QStringLiteral("b"));
    flatButton->setToolTip(QStringLiteral("Flat names"));
    accidentals->addWidget(sharpButton);
    accidentals->addWidget(flatButton);
    spellingGrid->addLayout(accidentals, 3, 0);
    complexityGroup = new QButtonGroup(this);
    auto* levels = new QVBoxLayout;
    const QStringList levelNames{QStringLiteral("Simple"), QStringLiteral("Medium"), QStringLiteral("All")};
    // The id is the level that searchSolutions() hands to the voicing search: 0, 1 or 2, with 1
    // chosen at the start.
    for (int id = 0; id < levelNames.size(); ++id) {
        auto* button = new QRadioButton(levelNames[id]);
        button->setChecked(id == 1);
        complexityGroup->addButton(button, id);
        levels->addWidget(button);
    }
    spellingGrid->addLayout(levels, 3, 2, 1, 2);
    spellingGrid->addWidget(new QLabel(QStringLiteral("Inversion")), 4, 0, 1, 2);
    spellingGrid->addWidget(new QLabel(QStringLiteral("Bass")), 4, 2, 1, 2);
    inversionCombo = new QComboBox;
    inversionCombo->setObjectName(QStringLiteral("ChordInversion"));
    inversionCombo->addItems({"Root", "Inversion #1", "Inversion #2", "Inversion #3", "Inversion #4", "Inversion #5"});
    bassCombo = new QComboBox;
    bassCombo->setObjectName(QStringLiteral("ChordBass"));
    bassCombo->addItems(noteNames);
    spellingGrid->addWidget(inversionCombo, 5, 0, 1, 2);
    spellingGrid->addWidget(bassCombo, 5, 2, 1, 2);
    solutionCountLabel = new QLabel(QStringLiteral("0/0"));
    spellingGrid->addWidget(solutionCountLabel, 6, 0, 1, 4);
    outer->addWidget(spelling, 0, 0);

    // Diagram.
    auto* diagramFrame = new QFrame;
    diagramFrame->setFrameShape(QFrame::StyledPanel);
    auto* diagramBox = new QVBoxLayout(diagramFrame);
    diagramBox->setContentsMargins(4, 4, 4, 4);
    auto* previewRow = new QHBoxLayout;
    diagramPreview = new ChordDiagramPreview;
    diagramPreview->setObjectName(QStringLiteral("ChordPreview"));
    diagramPreview->setMinimumSize(175, 185);
    diagramPreview->tuning = tuning;
    diagramPreview->offset = offset;
    previewRow->addWidget(diagramPreview);
    auto* barreColumn = new QVBoxLayout;
    barreColumn->setContentsMargins(0, 38, 0, 26);
    // Box j stands for fret j above the first fret shown, not for a fixed fret: with first fret 3,
    // the third box is fret 5.
    for (int j = 0; j < 5; ++j) {
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("ChordBarre%1").arg(j + 1));
        box->setToolTip(QStringLiteral("Barre at displayed fret %1").arg(j + 1));
        barreColumn->addWidget(box);
        barreBoxes[size_t(j)] = box;
        connect(box, &QCheckBox::clicked, this, [this, j](bool checked) { toggleBarre(j, checked); });
    }
    previewRow->addLayout(barreColumn);
    diagramBox->addLayout(previewRow);
    auto* fingerRow = new QHBoxLayout;
    fingerRow->setSpacing(1);
    for (int i = 0; i < stringCount; ++i) {
        auto* button = new QToolButton;
        button->setFixedWidth(23);
        button->setToolTip(QStringLiteral("String %1 fingering").arg(i + 1));
        fingerButtons << button;
        connect(button, &QToolButton::clicked, this, [this, i, button] {
            showFingeringMenu(i, button->mapToGlobal(button->rect().bottomLeft()));
        });
    }
    fingerRow->addStretch();
    // Added from the last string to the first, so that string 1 stands at the right.
    for (int i = stringCount - 1; i >= 0; --i)
        fingerRow->addWidget(fingerButtons[i]);
    fingerRow->addStretch();
    diagramBox->addLayout(fingerRow);
    auto* degreeGrid = new QGridLayout;
    degreeGrid->setSpacing(1);
    const char* degreeHeaders[] = {"1'", "3'", "5'", "7'", "9'", "11'", "13'"};
    // The index is shared with chordIntervals() and with the omissions of the definition. A click
    // by the user keeps the omissions, since the boxes are what states them.
    for (int i = 0; i < 7; ++i) {
        degreeGrid->addWidget(new QLabel(QLatin1String(degreeHeaders[i])), 0, i, Qt::AlignCenter);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("ChordDegree%1").arg(i));
        degreeBoxes[size_t(i)] = box;
        degreeGrid->addWidget(box, 1, i, Qt::AlignCenter);
        degreeLabels[size_t(i)] = new QLabel;
        degreeGrid->addWidget(degreeLabels[size_t(i)], 2, i, Qt::AlignCenter);
        connect(box, &QCheckBox::clicked, this, [this] { spellingChanged(true); });
    }
    diagramBox->addLayout(degreeGrid);
    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("ChordName"));
    // setChordName() cuts generated names to this length as well.
    nameEdit->setMaxLength(22);
    diagramBox->addWidget(nameEdit);
    auto* listenRow = new QHBoxLayout;
    listenRow->addStretch();
    QPushButton* listenButton = zoza::theme::listenButton(this);
    listenButton->setObjectName(QStringLiteral("ChordAudition"));
    listenRow->addWidget(listenButton);
    diagramBox->addLayout(listenRow);
    outer->addWidget(diagramFrame, 0, 1);

    // Alternative names and used chords.
    auto* namesColumn = new QVBoxLayout;
    namesColumn->setSpacing(3);
    namesColumn->addWidget(new QLabel(QStringLiteral("Alternative names")));
    alternativeNamesList = new QListWidget;
    alternativeNamesList->setObjectName(QStringLiteral("ChordDifferentNames"));
    alternativeNamesList->setMaximumHeight(135);
    namesColumn->addWidget(alternativeNamesList);
    namesColumn->addWidget(new QLabel(QStringLiteral("Used")));
    usedList = new QListWidget;
    usedList->setObjectName(QStringLiteral("ChordUsed"));
    namesColumn->addWidget(usedList);
    outer->addLayout(namesColumn, 0, 2, 2, 1);

    // Library, options and buttons.
    auto* libraryColumn = new QVBoxLayout;
    libraryColumn->setSpacing(3);
    auto* libraryRow = new QHBoxLayout;
    libraryRow->setSpacing(0);
    libraryRow->addWidget(new QLabel(QStringLiteral("Library")));
    libraryRow->addStretch();
    // `library` and `libraryOrigins` run in parallel, one origin per entry, so what adds, removes
    // or moves an entry must do the same to both. An entry added here gets the origin -1.
    // Selecting its row loads nothing, because only a click on the list is connected.
    addSmallToolButton(this, QStringLiteral("+"), QStringLiteral("Add chord to library"), libraryRow, [this] {
        library.push_back(effect());
        libraryOrigins.push_back(-1);
        refreshLibraryList();
        libraryList->setCurrentRow(libraryList->count() - 1);
    });
    // refreshLibraryList() keeps the row number, so the entry after the removed one becomes
    // current, or the new last one if the end was removed.
    addSmallToolButton(this, QStringLiteral("\u2212"), QStringLiteral("Remove library chord"), libraryRow, [this] {
        const int row = libraryList->currentRow();
        if (row < 0 || size_t(row) >= library.size())
            return;
        library.erase(library.begin() + row);
        libraryOrigins.erase(libraryOrigins.begin() + row);
        refreshLibraryList();
    });
    // The entry is replaced in place, so its origin stays with it.
    addSmallToolButton(this, QStringLiteral("="), QStringLiteral("Update library chord"), libraryRow, [this] {
        const int row = libraryList->currentRow();
        if (row < 0 || size_t(row) >= library.size())
            return;
        library[size_t(row)] = effect();
        refreshLibraryList();
    });
    // Row 0 has nowhere to go, and -1 means that no row is current. The selection follows the
    // moved entry, so repeated clicks carry the same chord further.
    addSmallToolButton(this, QStringLiteral("\u2191"), QStringLiteral("Move library chord up"), libraryRow, [this] {
        const int row = libraryList->currentRow();
        if (row <= 0 || size_t(row) >= library.size())
            return;
        std::swap(library[size_t(row - 1)], library[size_t(row)]);
        std::swap(libraryOrigins[size_t(row - 1)], libraryOrigins[size_t(row)]);
        refreshLibraryList();
        libraryList->setCurrentRow(row - 1);
    });
    addSmallToolButton(this, QStringLiteral("\u2193"), QStringLiteral("Move library chord down"), libraryRow, [this] {
        const int row = libraryList->currentRow();
        // Adding one to the row, rather than taking one from the size, keeps the unsigned
        // comparison right for an empty library.
        if (row < 0 || size_t(row) + 1 >= library.size())
            return;
        std::swap(library[size_t(row)], library[size_t(row + 1)]);
        std::swap(libraryOrigins[size_t(row)], libraryOrigins[size_t(row + 1)]);
        refreshLibraryList();
        libraryList->setCurrentRow(row + 1);
    });
    libraryColumn->addLayout(libraryRow);
    libraryList = new QListWidget;
    libraryList->setObjectName(QStringLiteral("ChordLibrary"));
    libraryColumn->addWidget(libraryList);
    useDiagramBox = new QCheckBox(QStringLiteral("Use diagram"));
    useDiagramBox->setObjectName(QStringLiteral("ChordShowDiagram"));
    libraryColumn->addWidget(useDiagramBox);
    fingeringBox = new QCheckBox(QStringLiteral("Fingering"));
    fingeringBox->setObjectName(QStringLiteral("ChordShowFingering"));
    fingeringBox->setChecked(true);
    libraryColumn->addWidget(fingeringBox);
    auto* clearButton = new QPushButton(QStringLiteral("Clear"));
    clearButton->setObjectName(QStringLiteral("ChordClear"));
    libraryColumn->addWidget(clearButton);
    libraryColumn->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical);
    buttons->setObjectName(QStringLiteral("EffectButtons"));
    libraryColumn->addWidget(buttons);
    columns->addLayout(libraryColumn, 1);

    // Solutions, with the omissions hint over them.
    solutionsList = new QListWidget;
    solutionsList->setObjectName(QStringLiteral("ChordSolutions"));
    solutionsList->setViewMode(QListView::IconMode);
    solutionsList->setResizeMode(QListView::Adjust);
    solutionsList->setMovement(QListView::Static);
    solutionsList->setItemDelegate(new ChordShapeDelegate(solutionsList));
    solutionsList->setGridSize(QSize(59, 60));
    solutionsList->setMinimumHeight(155);
    outer->addWidget(solutionsList, 1, 0, 1, 2);
    omissionsHint = new QLabel(QStringLiteral("Please choose omissions"));
    omissionsHint->setObjectName(QStringLiteral("ChordOmissionsHint"));
    omissionsHint->setAlignment(Qt::AlignCenter);
    // The hint shares its grid cells with the solution list, which would show through a label
    // without a background.
    omissionsHint->setAutoFillBackground(true);
    omissionsHint->hide();
    outer->addWidget(omissionsHint, 1, 0, 1, 2);

    // The per-string frets and the first fret: hidden models of the diagram.
    for (int i = 0; i < stringCount; ++i) {
        // The spins belong to the dialog but to no layout. They hold the highest fret of each
        // string, which the clicks in the diagram are checked against.
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QStringLiteral("ChordString_%1").arg(i + 1));
        // The highest fret keeps the sounding pitch at 127 or below and never exceeds 99: an open
        // pitch of 64 with offset 0 allows 63, one of 20 allows 99. If the open string itself is
        // too high, 0 remains.
        spin->setRange(-1, std::max(0, std::min(99, 127 - tuning[size_t(i)] - offset)));
        spin->hide();
        stringSpins << spin;
        connect(spin, &QSpinBox::valueChanged, this, [this, i, spin](int value) {
            if (updating || i >= stringCount || value > spin->maximum())
                return;
            writeFret(i, value);
        });
    }
    firstFretSpin = new QSpinBox(this);
    firstFretSpin->setObjectName(QStringLiteral("ChordFirstFret"));
    firstFretSpin->setRange(1, 99);
    firstFretSpin->setValue(1);
    firstFretSpin->hide();

    // Connections.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    connect(rootList, &QListWidget::currentRowChanged, this, [this](int row) { rootChanged(row); });
    // A new quality, extension or alteration changes which degrees the chord has, so old omissions
    // are dropped. Bass, complexity and accidentals leave the degrees alone, and their handlers
    // keep them.
    for (QListWidget* list : {qualityList, extensionList, tonalityList, fifthList, ninthList, eleventhList})
        connect(list, &QListWidget::currentRowChanged, this, [this] { spellingChanged(false); });
    connect(addBox, &QCheckBox::clicked, this, [this] { spellingChanged(false); });
    connect(bassCombo, &QComboBox::currentIndexChanged, this, [this] { spellingChanged(true); });
    connect(complexityGroup, &QButtonGroup::idClicked, this, [this] { spellingChanged(true); });
    connect(inversionCombo, &QComboBox::currentIndexChanged, this, [this](int index) { inversionChanged(index); });
    connect(sharpButton, &QToolButton::clicked, this, [this] { setSharpNames(true); });
    connect(flatButton, &QToolButton::clicked, this, [this] { setSharpNames(false); });
    // Only the preview is redrawn, since a name changes neither the frets nor the fingering.
    connect(nameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (updating)
            return;
        chord[doc::chord::name] = text.toStdString();
        markEdit();
        diagramPreview->chord = chord;
        diagramPreview->update();
    });
    // The search fills this list with its signals blocked, so this runs for a later choice of row.
    // The name is taken from the field because it may have been typed after the search. The
    // spelling controls need no update: each solution already carries the definition that was
    // searched for.
    connect(solutionsList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || size_t(row) >= solutions.size())
            return;
        solutionCountLabel->setText(QStringLiteral("%1/%2").arg(row + 1).arg(solutions.size()));
        Json copy = solutions[size_t(row)];
        copy[doc::chord::name] = nameEdit->text().toStdString();
        loadChord(copy, false);
    });
    for (QListWidget* list : {alternativeNamesList, usedList, libraryList})
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { chooseItem(item); });
    // The box is not copied into the chord; effect() reads it when the result is built.
    connect(useDiagramBox, &QCheckBox::clicked, this, [this] { markEdit(); });
    connect(fingeringBox, &QCheckBox::clicked, this, [this] {
        markEdit();
        refreshDiagramControls();
    });
    // `modified` is set by hand because markEdit() would take `cleared` back. With `cleared` set,
    // effect() returns null.
    connect(clearButton, &QPushButton::clicked, this, [this] {
        cleared = true;
        modified = true;
        accept();
    });
    connect(listenButton, &QPushButton::clicked, this, [this] { listen(); });
    connect(firstFretSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (updating)
            return;
        chord[doc::chord::firstFret] = value;
        markEdit();
        refreshDiagramControls();
    });
    diagramPreview->onFretClicked = [this](int string, int fret) { setFretFromPreview(string, fret); };
    diagramPreview->onBarreDragged = [this](int from, int to, int fret) { setBarreFromPreview(from, to, fret); };
    diagramPreview->onContextRequested = [this](int string, QPoint at) { showFingeringMenu(string, at); };
}

// An edit after a clear makes the chord count again. While `updating` is set the call has no
// effect, which is why loadChord() restores that flag before it calls this.
void ChordDiagramDialog::markEdit()
{
    if (updating)
        return;
    modified = true;
    cleared = false;
}

// Begins with the definition stored in the chord, so that what these controls do not hold, the
// omissions and the choice of sharp or flat names, is carried over. The "User" row would read as
// root 11 here because of the clamp, so the search tests for that row first.
chords::Definition ChordDiagramDialog::definitionFromControls() const
{
    chords::Definition d = chords::readDefinition(chord);
    d.root = std::clamp(rootList->currentRow(), 0, 11);
    d.type = rowOf(qualityList);
    d.extension = rowOf(extensionList);
    d.tonality = rowOf(tonalityList);
    d.fifth = rowOf(fifthList);
    d.ninth = rowOf(ninthList);
    d.eleventh = rowOf(eleventhList);
    d.bass = std::max(0, bassCombo->currentIndex());
    d.add = addBox->isChecked();
    return d;
}

// A negative interval means that the chord lacks this degree: its box is unchecked and disabled
// and its label is empty. A box is checked when the degree exists and is not omitted.
void ChordDiagramDialog::updateDegreeControls(const chords::Definition& d, bool blockSignals)
{
    const std::array<int, 7> intervals = chords::chordIntervals(d);
    for (size_t i = 0; i < 7; ++i) {
        // A blocker made with a null pointer does nothing, so the flag decides whether signals get
        // through.
        const QSignalBlocker block(blockSignals ? degreeBoxes[i] : nullptr);
        degreeBoxes[i]->setChecked(!d.omissions[i] && intervals[i] >= 0);
        degreeBoxes[i]->setEnabled(intervals[i] >= 0);
        degreeLabels[i]->setText(intervals[i] >= 0 ? zoza::pitchClassName(d.root + intervals[i], d.sharp)
                                                   : QString());
    }
}

// Shows the chord's definition without changing it. Stored numbers outside a list's rows are
// clamped for display only. Signals are blocked throughout, since a handler would write a
// half-updated set of controls back into the chord.
void ChordDiagramDialog::syncSpellingControls()
{
    const chords::Definition d = chords::readDefinition(chord);
    setRowQuietly(rootList, std::clamp(d.root, 0, 11));
    setRowQuietly(qualityList, std::clamp(d.type, 0, 14));
    setRowQuietly(extensionList, std::clamp(d.extension, 0, 3));
    setRowQuietly(tonalityList, std::clamp(d.tonality, 0, 2));
    setRowQuietly(fifthList, std::clamp(d.fifth, 0, 2));
    setRowQuietly(ninthList, std::clamp(d.ninth, 0, 2));
    setRowQuietly(eleventhList, std::clamp(d.eleventh, 0, 2));
    {
        const QSignalBlocker block(bassCombo);
        bassCombo->setCurrentIndex(std::clamp(d.bass, 0, 11));
    }
    {
        const QSignalBlocker block(addBox);
        addBox->setChecked(d.add);
    }
    updateDegreeControls(d, true);
}

// Takes the spelling from the controls, reduces it to a combination the rules below allow, shows
// that in the controls again, stores it with a new name and schedules a search. With
// `keepOmissions` the unchecked degree boxes stay omitted; otherwise all degrees come back.
void ChordDiagramDialog::spellingChanged(bool keepOmissions)
{
    if (updating)
        return;
    markEdit();
    chords::Definition d = definitionFromControls();
    const int t = d.type;
    const int e = d.extension;
    // Qualities from 12 on take no extension and therefore none of its alterations; of these only
    // 14 may keep an altered fifth.
    if (t >= 12) {
        d.extension = d.tonality = d.ninth = d.eleventh = 0;
        d.add = false;
        if (t != 14)
            d.fifth = 0;
    } else if (e == 0) {
        // Without an extension there is nothing to alter or to add, but the fifth keeps its
        // setting.
        d.tonality = d.ninth = d.eleventh = 0;
        d.add = false;
    } else if (t == 3 || (t >= 7 && t <= 11)) {
        // For these qualities an extension is always an added tone, so the box is forced on and
        // the ninth and eleventh cannot be altered. Quality 8 with extension 2 ends with add on
        // and both alterations 0.
        d.add = true;
        d.ninth = d.eleventh = 0;
    } else if (e == 1) {
        // A separate ninth needs at least extension 2. Of the qualities left in this branch, only
        // 0 and 4 may keep `add`.
        d.ninth = d.eleventh = 0;
        if (t == 1 || t == 2 || t == 5 || t == 6)
            d.add = false;
    } else {
        // The eleventh can be altered only with extension 3. For quality 0, extension 2 and add
        // off, a chosen eleventh is reset while the ninth stays.
        if (e == 2)
            d.eleventh = 0;
        if (d.add)
            d.ninth = d.eleventh = 0;
    }
    // The corrected values go back into the lists, so that the next call does not read the
    // rejected ones again.
    setRowQuietly(extensionList, d.extension);
    setRowQuietly(tonalityList, d.tonality);
    setRowQuietly(fifthList, d.fifth);
    setRowQuietly(ninthList, d.ninth);
    setRowQuietly(eleventhList, d.eleventh);
    {
        const QSignalBlocker block(addBox);
        addBox->setChecked(d.add);
    }
    const int extension = d.extension;
    // The qualities for which the user may choose `add`. For 3 and 7 to 11 the value was forced
    // above, so the box is disabled.
    const bool extendsQuality = t == 0 || t == 1 || t == 2 || t == 4 || t == 5 || t == 6;
    extensionList->setEnabled(t <= 11);
    tonalityList->setEnabled(extension > 0);
    fifthList->setEnabled(t != 12 && t != 13);
    ninthList->setEnabled(extension >= 2 && !d.add);
    eleventhList->setEnabled(extension == 3 && !d.add);
    addBox->setEnabled(extension > 0 && extendsQuality);
    // This must read the boxes before updateDegreeControls() sets them anew. The box of a degree
    // the chord lacks is unchecked too, so that degree is flagged as omitted as well.
    for (size_t i = 0; i < 7; ++i)
        d.omissions[i] = keepOmissions && !degreeBoxes[i]->isChecked();
    chords::writeDefinition(chord, d);
    updateDegreeControls(d, true);
    setChordName(zoza::chordDisplayName(d));
    searchTimer->start(80);
}

// With the "User" row the spelling controls are disabled and the solutions are dropped, while the
// frets and the name stay as they are. For a pitch class the bass follows the root and
// spellingChanged() does the rest, including the finer enabled states of the lists.
void ChordDiagramDialog::rootChanged(int row)
{
    if (updating)
        return;
    const bool user = row == userRootRow;
    for (QWidget* control : std::initializer_list<QWidget*>{qualityList, extensionList, tonalityList, fifthList,
                                                            ninthList, eleventhList, addBox, bassCombo,
                                                            inversionCombo})
        control->setEnabled(!user);
    if (user) {
        searchTimer->stop();
        // Emptied before the widget, so that a row change sent while the list is cleared finds no
        // solution to load.
        solutions.clear();
        solutionsList->clear();
        solutionCountLabel->setText(QStringLiteral("0/0"));
        omissionsHint->hide();
        return;
    }
    {
        // Without the blocker the bass would run spellingChanged() once on its own before the call
        // below.
        const QSignalBlocker block(bassCombo);
        bassCombo->setCurrentIndex(std::clamp(row, 0, 11));
    }
    spellingChanged(false);
}

// Turns an inversion into a bass note: entry n is the n-th tone the chord has, and entries past
// the end give the last tone. With the tones 0, 4 and 7, entry 1 gives 4 and entry 5 gives 7. The
// change of the bass box then runs spellingChanged() with the omissions kept.
void ChordDiagramDialog::inversionChanged(int index)
{
    if (updating)
        return;
    const chords::Definition d = definitionFromControls();
    std::vector<int> tones;
    for (const int interval : chords::chordIntervals(d))
        if (interval >= 0)
            tones.push_back(pitchClass(d.root + interval));
    if (tones.empty() || index < 0)
        return;
    bassCombo->setCurrentIndex(tones[std::min(size_t(index), tones.size() - 1)]);
}

// The flag goes into the chord first, because definitionFromControls() takes it from there when
// spellingChanged() builds the new name. The loop stops at 12, so the "User" row keeps its text.
void ChordDiagramDialog::setSharpNames(bool sharp)
{
    chord[doc::chord::sharp] = sharp;
    for (int i = 0; i < 12; ++i) {
        rootList->item(i)->setText(zoza::pitchClassName(i, sharp));
        bassCombo->setItemText(i, zoza::pitchClassName(i, sharp));
    }
    spellingChanged(true);
}

// The chord gets the text the field holds after shortening, so the two agree. The blocked signal
// keeps a generated name from being marked as typed.
void ChordDiagramDialog::setChordName(const QString& text)
{
    {
        const QSignalBlocker block(nameEdit);
        nameEdit->setText(zoza::shownPrefix(text, nameEdit->maxLength()));
    }
    chord[doc::chord::name] = nameEdit->text().toStdString();
}

// Makes `source` the edited chord, laid over a new chord object so that missing or null members
// have values. A solution is loaded without `syncSpelling`, as its spelling is already shown.
// Unreadable members throw, and `updating` is then still set, so a caller that catches the error
// has to restore it.
void ChordDiagramDialog::loadChord(const Json& source, bool syncSpelling)
{
    if (!source.is_object())
        return;
    // Put back at the end instead of being cleared, so that a call made while the controls are
    // being filled leaves them muted.
    const bool wasUpdating = updating;
    updating = true;
    Json loaded = chords::newChordObject(stringCount);
    for (auto it = source.begin(); it != source.end(); ++it)
        if (!it.value().is_null())
            loaded[it.key()] = it.value();
    // The loaded chord always carries the flag, so the diagram box below has to ask `source`
    // whether it was set.
    loaded[doc::chord::newFormat] = true;
    loaded[doc::chord::strings] = normalisedStrings(loaded, stringCount);
    chord = std::move(loaded);
    if (syncSpelling)
        syncSpellingControls();
    setChordName(chordName(chord));
    useDiagramBox->setChecked(boolMember(source, doc::chord::newFormat, false));
    // A missing flag, or one of another type, counts as fingering shown.
    const auto show = source.find(doc::chord::show);
    fingeringBox->setChecked(show == source.end() || !show->is_boolean() || show->get<bool>());
    refreshDiagramControls();
    updating = wasUpdating;
    markEdit();
}

// Searches voicings for the spelling shown, fills the solution list and puts the first voicing
// into the chord. Without a result the chord keeps its earlier frets.
void ChordDiagramDialog::searchSolutions()
{
    if (rootList->currentRow() == userRootRow)
        return;
    const chords::Definition shown = definitionFromControls();
    chords::Definition sounding = shown;
    // The lists show transposed names, while the tuning holds sounding pitches. With a display
    // transposition of 2, a shown root of 0 is searched as pitch class 10; findAlternativeNames()
    // adds the 2 again on the way back.
    sounding.root = pitchClass(shown.root - displayTransposition);
    sounding.bass = pitchClass(shown.bass - displayTransposition);
    const int level = std::max(0, complexityGroup->checkedId());
    solutions = chords::voicings(sounding, tuning, offset, level, fretCount);
    // The search worked with the sounding root, so each result gets the shown definition before it
    // is displayed or loaded.
    for (Json& solution : solutions)
        chords::writeDefinition(solution, shown);

    // Blocks to the end of the function, so that selecting row 0 below does not go through
    // loadChord() and mark an edit.
    const QSignalBlocker block(solutionsList);
    solutionsList->clear();
    const std::string name = nameEdit->text().toStdString();
    for (const Json& solution : solutions) {
        Json copy = solution;
        copy[doc::chord::name] = name;
        auto* item = new QListWidgetItem(solutionsList);
        item->setData(Qt::UserRole, compactText(copy));
    }
    solutionCountLabel->setText(QStringLiteral("%1/%2").arg(solutions.empty() ? 0 : 1).arg(solutions.size()));

    // Each string sounds one tone, so a chord with more distinct tones than strings cannot be
    // played whole: seven tones on six strings bring up the hint. Degrees already omitted do not
    // count, and two degrees on one pitch class count once.
    std::set<int> tones;
    const std::array<int, 7> intervals = chords::chordIntervals(shown);
    for (size_t i = 0; i < 7; ++i)
        if (intervals[i] >= 0 && !shown.omissions[i])
            tones.insert(pitchClass(shown.root + intervals[i]));
    omissionsHint->setVisible(int(tones.size()) > stringCount);

    if (!solutions.empty()) {
        solutions.front()[doc::chord::name] = name;
        const Json& first = solutions.front();
        // Only these four members are taken over; the name, the spelling and the rest of the chord
        // stay.
        for (const char* key : {doc::chord::strings, doc::chord::fingerings, doc::chord::barres, doc::chord::firstFret})
            chord[key] = first.at(key);
        solutionsList->setCurrentRow(0);
        refreshDiagramControls();
    }
}

// Finds names by trial. The sounding notes become a mask with one bit per pitch class, and each
// possible spelling whose own mask is equal is listed. The notes 0, 4 and 7 give 1 + 16 + 128 =
// 145. The loops try 3060 spellings on each refresh: 255 for each of twelve roots.
void ChordDiagramDialog::findAlternativeNames()
{
    const QSignalBlocker block(alternativeNamesList);
    alternativeNamesList->clear();
    const Json& strings = chord.at(doc::chord::strings);
    int mask = 0;
    // Above any pitch that can occur, so the first played string replaces it. The lowest pitch
    // gives the bass of every candidate.
    int lowest = 999;
    for (int i = 0; i < stringCount && size_t(i) < strings.size(); ++i) {
        const int fret = strings[size_t(i)].get<int>();
        if (fret < 0)
            continue;
        const int pitch = fret + offset + tuning[size_t(i)] + displayTransposition;
        mask |= 1 << pitchClass(pitch);
        lowest = std::min(lowest, pitch);
    }
    if (mask == 0)
        return;
    const bool sharp = boolMember(chord, doc::chord::sharp, true);
    QStringList names;
    for (int root = 0; root < 12; ++root) {
        for (int type = 0; type <= 14; ++type) {
            // Qualities from 12 on are tried once per root, without extension or altered fifth.
            const bool plain = type >= 12;
            for (int extension = 0; extension <= (plain ? 0 : 3); ++extension) {
                for (int fifth = 0; fifth <= (plain ? 0 : 2); ++fifth) {
                    // The second round tries the same spelling with the extension as an added
                    // tone, which needs an extension and a quality up to 11.
                    for (int addRound = 0; addRound < 2; ++addRound) {
                        if (addRound == 1 && (extension == 0 || type > 11))
                            continue;
                        chords::Definition candidate;
                        candidate.root = root;
                        candidate.type = type;
                        candidate.extension = extension;
                        candidate.fifth = fifth;
                        candidate.add = addRound == 1;
                        candidate.bass = pitchClass(lowest);
                        candidate.sharp = sharp;
                        // The unaltered fifth in semitones above the root: 6 for quality 12, 8 for
                        // 13 and 7 for the rest. With root 0, quality 0 and fifth 1 the tone is 7
                        // - 1 = 6.
                        const int natural = type == 12 ? 6 : type == 13 ? 8 : 7;
                        const int fifthTone = pitchClass(root + natural + (fifth == 1 ? -1 : fifth == 2 ? 1 : 0));
                        // A chord may lack its plain fifth and still bear the name; the fifth is
                        // then recorded as omitted. An altered fifth must sound, as the name
                        // states it, and qualities 9 and 11 need theirs as well.
                        if (!(mask & (1 << fifthTone))) {
                            if (fifth != 0 || type == 9 || type == 11)
                                continue;
                            candidate.omissions[2] = true;
                        }
                        const std::array<int, 7> intervals = chords::chordIntervals(candidate);
                        int set = 0;
                        for (size_t i = 0; i < 7; ++i)
                            if (intervals[i] >= 0 && !(i == 2 && candidate.omissions[2]))
                                set |= 1 << pitchClass(root + intervals[i]);
                        // The masks must be equal: a note too many rules a name out just as a
                        // missing one does.
                        if (set != mask)
                            continue;
                        const QString name = zoza::chordDisplayName(candidate);
                        if (names.contains(name))
                            continue;
                        names << name;
                        // The item carries the whole chord with the same frets and the new
                        // spelling, so that a click can load it like an entry of the library.
                        Json respelled = chord;
                        chords::writeDefinition(respelled, candidate);
                        respelled[doc::chord::name] = name.toStdString();
                        auto* item = new QListWidgetItem(name, alternativeNamesList);
                        item->setData(Qt::UserRole, compactText(respelled));
                    }
                }
            }
        }
    }
}

// Sets the spins, finger buttons, preview, barre boxes and first fret from `chord`, with the
// signals of the inputs blocked so that nothing is written back. It relies on one integer fret per
// string. Code that changes the frets, the barres or the fingering calls this afterwards.
void ChordDiagramDialog::refreshDiagramControls()
{
    const Json& strings = chord.at(doc::chord::strings);
    const Json* fingerings = nullptr;
    if (const auto it = chord.find(doc::chord::fingerings); it != chord.end() && it->is_array())
        fingerings = &*it;
    for (int i = 0; i < stringCount; ++i) {
        {
            const QSignalBlocker block(stringSpins[i]);
            stringSpins[i]->setValue(strings.at(size_t(i)).get<int>());
        }
        // -2 stands for no finger and also for a list that is too short. Values 0 to 4 pick a
        // letter from "T1234"; anything else shows a dot.
        const int finger =
            fingerings && fingerings->size() > size_t(i) ? zoza::enumValueOr(fingerings->at(size_t(i)), -2) : -2;
        fingerButtons[i]->setText(finger >= 0 && finger <= 4 ? QString(QLatin1Char("T1234"[finger]))
                                                             : QStringLiteral("\u00B7"));
    }
    // The preview gets its own copy, so the state of the fingering box can be set there without
    // touching the edited chord.
    diagramPreview->chord = chord;
    diagramPreview->chord[doc::chord::show] = fingeringBox->isChecked();
    diagramPreview->showFingering = fingeringBox->isChecked();
    diagramPreview->update();
    const auto storedFirstFret = chord.find(doc::chord::firstFret);
    // Missing, null, zero and negative values all become 1, the lowest fret the spin accepts.
    const int firstFret = std::max(
        1, storedFirstFret == chord.end() || storedFirstFret->is_null() ? 1 : zoza::readUnboundedInt(*storedFirstFret));
    const Json barres = chord.value(doc::chord::barres, Json::array());
    for (int j = 0; j < 5; ++j) {
        bool held = false;
        // A barre outside the five frets shown stays in the chord but has no box: with first fret
        // 3 the boxes cover frets 3 to 7.
        for (const Json& barre : barres)
            held = held || zoza::valueFret(barre, 0) == j + firstFret;
        const QSignalBlocker block(barreBoxes[size_t(j)]);
        barreBoxes[size_t(j)]->setChecked(held);
    }
    {
        const QSignalBlocker block(firstFretSpin);
        firstFretSpin->setValue(firstFret);
    }
    findAlternativeNames();
}

// Fingers the chord again before the refresh, so that the buttons and the preview show the
// fingering of the new frets.
void ChordDiagramDialog::writeFret(int string, int fret)
{
    chord[doc::chord::strings][size_t(string)] = fret;
    chords::fingerChord(chord);
    markEdit();
    refreshDiagramControls();
}

// A click on the fret a string already has turns the string off: fret 3 on a string at 3 gives -1.
// Frets above the spin's maximum are ignored, as their pitch would pass 127.
void ChordDiagramDialog::setFretFromPreview(int string, int fret)
{
    if (string < 0 || string >= stringCount)
        return;
    const int current = chord.at(doc::chord::strings).at(size_t(string)).get<int>();
    const int value = current == fret ? -1 : fret;
    if (value > stringSpins[string]->maximum())
        return;
    writeFret(string, value);
}

// The strings may come in either order, and ends beyond the diagram are cut to its strings. A
// string that cannot reach the fret keeps its old one. The fingering is worked out once, after all
// strings are set.
void ChordDiagramDialog::setBarreFromPreview(int fromString, int toString, int fret)
{
    const int first = std::max(0, std::min(fromString, toString));
    const int last = std::min(stringCount - 1, std::max(fromString, toString));
    for (int i = first; i <= last; ++i)
        if (fret <= stringSpins[i]->maximum())
            chord[doc::chord::strings][size_t(i)] = fret;
    chords::fingerChord(chord);
    markEdit();
    refreshDiagramControls();
}

// Removes a barre already at this fret in both cases, so that checking the box cannot add a second
// one, and adds a new one if it was checked.
void ChordDiagramDialog::toggleBarre(int index, bool checked)
{
    const int fret = firstFretSpin->value() + index;
    Json barres = Json::array();
    for (const Json& barre : chord.value(doc::chord::barres, Json::array()))
        if (zoza::valueFret(barre, 0) != fret)
            barres.push_back(barre);
    if (checked) {
        int first = -1;
        int last = -1;
        const Json& strings = chord.at(doc::chord::strings);
        // The barre spans from the first to the last string held at this fret or higher; lower
        // strings in between do not stop it. The frets {1, 1, 2, 3, 3, 1} with a barre at 1 give
        // start 6 and end 1.
        for (int i = 0; i < stringCount; ++i)
            if (strings.at(size_t(i)).get<int>() >= fret) {
                if (first < 0)
                    first = i;
                last = i;
            }
        // A barre needs two strings, and a chord holds at most five. If none is added, the refresh
        // below unchecks the box again.
        if (first >= 0 && first < last && barres.size() <= 4)
            barres.push_back(Json{{"$type", "Barre"}, {doc::barre::fret, fret}, {doc::barre::start, last + 1},
                                  {doc::barre::end, first + 1}});
    }
    chord[doc::chord::barres] = std::move(barres);
    markEdit();
    refreshDiagramControls();
}

void ChordDiagramDialog::showFingeringMenu(int string, QPoint globalPos)
{
    QMenu menu(this);
    const std::pair<const char*, int> choices[] = {{"None", -2}, {"T", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}};
    for (const auto& [text, value] : choices)
        menu.addAction(QString::fromLatin1(text))->setData(value);
    // exec() waits for the choice and returns null when the menu is closed without one. The action
    // belongs to the local menu, so it stays valid to the end of this function.
    const QAction* chosen = menu.exec(globalPos);
    if (!chosen || string < 0 || string >= stringCount)
        return;
    Json& fingerings = chord[doc::chord::fingerings];
    // Padded with "no finger" to seven entries, the largest string count, so that the index of any
    // string exists.
    while (fingerings.size() < 7)
        fingerings.push_back(chords::enumObject("Fingering", -2));
    fingerings[size_t(string)] = chords::enumObject("Fingering", chosen->data().toInt());
    markEdit();
    refreshDiagramControls();
}

// Leaves out the display transposition, unlike findAlternativeNames(): these are the pitches
// heard, not the names shown. Strings not played and pitches above 127 are skipped.
std::vector<int> ChordDiagramDialog::soundingPitches() const
{
    std::vector<int> pitches;
    const Json& strings = chord.at(doc::chord::strings);
    // Each string sounds at its own open pitch: index i is string i + 1.
    for (int i = 0; i < stringCount && size_t(i) < strings.size(); ++i) {
        const int fret = strings[size_t(i)].get<int>();
        if (fret < 0)
            continue;
        const int pitch = fret + offset + tuning[size_t(i)];
        if (pitch <= 127)
            pitches.push_back(pitch);
    }
    return pitches;
}

void ChordDiagramDialog::listen()
{
    // The callback is optional; while none is set the button does nothing.
    if (audition)
        audition(soundingPitches());
}

// Builds the result on request: null after a clear, an object made from the name and string count
// alone when the diagram is off, otherwise the edited chord.
Json ChordDiagramDialog::effect() const
{
    if (cleared)
        return nullptr;
    // The opened chord's name stays whole unless the name shown changed.
    Json name = storedName(initial);
    zoza::takeEditedText(nameEdit, name);
    if (!useDiagramBox->isChecked())
        return chords::namedChordObject(name.get_ref<const std::string&>(), stringCount);
    // The name, the first fret and the fingering box are added to a copy here, because the chord
    // itself does not follow each of these controls.
    Json value = chord;
    value[doc::chord::name] = std::move(name);
    value[doc::chord::firstFret] = firstFretSpin->value();
    value[doc::chord::show] = fingeringBox->isChecked();
    value[doc::chord::newFormat] = true;
    return value;
}

// If OK comes within the 80 ms after a change of spelling, the search runs now; otherwise the
// result would join the new name to the old frets. Cancel does not come this way, so it does not
// reach the saving of the library.
void ChordDiagramDialog::accept()
{
    if (searchTimer->isActive()) {
        searchTimer->stop();
        searchSolutions();
    }
    EffectDialogBase::accept();
    saveLibrary();
}

void ChordDiagramDialog::chooseItem(QListWidgetItem* item)
{
    const Json value = parseItemData(item);
    if (!value.is_object())
        return;
    // The user's stored library may hold chords with members of any type or
    // size. One that cannot be read leaves the chord shown as it was, and its
    // entry is marked and no longer chosen; the library keeps it as it is.
    const Json shown = chord;
    // A load that throws leaves `updating` set. It must be put back before the second load, which
    // would otherwise take the set flag for the normal state and leave the handlers muted.
    const bool wasUpdating = updating;
    try {
        loadChord(value, true);
    } catch (const std::exception&) {
        updating = wasUpdating;
        loadChord(shown, true);
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        item->setToolTip(QStringLiteral("This chord holds values that cannot be read."));
    }
}

// Rebuilds the list in the order of `library`, so that a row is also an index into it. The current
// row is kept as far as it exists: after the last of five entries is removed, row 4 becomes row 3.
void ChordDiagramDialog::refreshLibraryList()
{
    const int remembered = libraryList->currentRow();
    const QSignalBlocker block(libraryList);
    libraryList->clear();
    for (const Json& entry : library) {
        auto* item =
            new QListWidgetItem(chordName(entry), libraryList);
        item->setData(Qt::UserRole, compactText(entry));
    }
    if (libraryList->count() > 0)
        libraryList->setCurrentRow(std::clamp(remembered, 0, libraryList->count() - 1));
}

// Lists each different chord once. The whole text is compared, so two chords with the same name
// but other frets both appear. Entries that are not objects are passed over.
void ChordDiagramDialog::fillUsedList(const Json& usedChords)
{
    if (!usedChords.is_array())
        return;
    QSet<QString> seen;
    for (const Json& used : usedChords) {
        if (!used.is_object())
            continue;
        const QString key = compactText(used);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        auto* item = new QListWidgetItem(chordName(used), usedList);
        item->setData(Qt::UserRole, key);
    }
}
