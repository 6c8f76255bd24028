/*
 * Collects a scope and options from the widgets, runs the scale analysis on them and lists the
 * ranked matches. Changes to the scope, bar and option widgets lead to analyze(), which rebuilds
 * the whole list and selects its first row. Each row carries its root and scale index as item
 * data, and takeCurrent() passes that pair to `resultCallback` before closing the dialog. The
 * owner sets the callback, the pitch offsets and the selection through the public members after
 * construction.
 */
#include "scale_detection_dialog.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "music_libraries.h"
#include "scale_detection.h"
#include "screen_fit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zoza::dialogs {

namespace {

// Both values sit on column 0 of a result row; analyze() writes them and takeCurrent() reads them
// back, so the displayed texts never need parsing.
constexpr int rootRole = Qt::UserRole;
constexpr int scaleRole = Qt::UserRole + 1;

QString percent(double share)
{
    // Rounds to the nearest whole percent: 0.876 becomes 88%.
    return QString::number(std::lround(share * 100.0)) + QStringLiteral("%");
}

QRadioButton* radio(const char* name, const QString& text)
{
    auto* button = new QRadioButton(text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

IntelligentScaleDetection::IntelligentScaleDetection(const zoza::Json& songObject, int cursorTrack, int cursorBar,
                                                     QWidget* parent)
    : QDialog(parent), song(songObject), track(cursorTrack), bar(cursorBar)
{
    setObjectName(QStringLiteral("IntelligentScaleDetectionDialog"));
    setWindowTitle(QStringLiteral("Intelligent Scale Detection"));
    resizeWithinScreen(this, {780, 520});
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral("Analyze"));
    auto* grid = new QGridLayout(group);
    // The empty column 4 takes all the spare width, which keeps the bar range row packed to the
    // left.
    for (int column = 0; column < 5; ++column)
        grid->setColumnStretch(column, column == 4 ? 1 : 0);
    barRange = radio("ScaleDetectionBarRange", QStringLiteral("Bar range"));
    selectionOnly = radio("ScaleDetectionSelection", QStringLiteral("Selection only"));
    wholeTrack = radio("ScaleDetectionWholeTrack", QStringLiteral("Whole track"));
    // This class never enables the button itself; an owner that fills `selection` has to do so.
    selectionOnly->setEnabled(false);
    wholeTrack->setChecked(true);
    const int bars = std::max(1, int(song.at(doc::song::measureHeaders).size()));
    // Both boxes start at the cursor bar, so switching to the bar range first covers that single
    // bar. They stay disabled until `barRange` is checked.
    firstBar = makeSpinBox("FirstBar", 1, bars, bar + 1);
    lastBar = makeSpinBox("LastBar", 1, bars, bar + 1);
    for (QSpinBox* spin : {firstBar, lastBar}) {
        spin->setFixedWidth(75);
        spin->setEnabled(false);
    }
    allTracks = new QCheckBox(QStringLiteral("Include all tracks"));
    allTracks->setObjectName(QStringLiteral("ScaleDetectionAllTracks"));
    allTracks->setChecked(true);
    grid->addWidget(barRange, 0, 0, Qt::AlignLeft);
    grid->addWidget(firstBar, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("to")), 0, 2, Qt::AlignLeft);
    grid->addWidget(lastBar, 0, 3, Qt::AlignLeft);
    grid->addWidget(selectionOnly, 1, 0, 1, 4);
    grid->addWidget(wholeTrack, 2, 0, 1, 4);
    grid->addWidget(allTracks, 3, 0, 1, 4);
    layout->addWidget(group);

    diatonicOnly = new QCheckBox(QStringLiteral("Diatonic Modes Only"));
    diatonicOnly->setObjectName(QStringLiteral("ScaleDetectionBasicOnly"));
    diatonicOnly->setChecked(true);
    layout->addWidget(diatonicOnly);

    results = new QTreeWidget;
    results->setObjectName(QStringLiteral("ScaleDetectionResults"));
    results->setHeaderLabels({QStringLiteral("Scale"), QStringLiteral("Notes in scale"),
                              QStringLiteral("Root Confidence"), QStringLiteral("Notes")});
    results->headerItem()->setToolTip(2, QStringLiteral("Root confidence: twice the previous tonal-support "
                                                        "percentage, capped at 100%. Based on tonic, "
                                                        "low-register and fifth evidence."));
    results->setRootIsDecorated(false);
    results->setAlternatingRowColors(true);
    // The first three columns fit their contents and the last one takes the remaining width.
    for (int column = 0; column < 3; ++column)
        results->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    results->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    results->header()->setStretchLastSection(true);
    layout->addWidget(results);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    setScale = buttons->addButton(QStringLiteral("Set Scale"), QDialogButtonBox::AcceptRole);
    setScale->setEnabled(false);
    layout->addWidget(buttons);
    // Only the box's rejected signal is connected, which Close emits. "Set Scale" goes through its
    // own clicked signal instead, so that takeCurrent() decides whether the dialog closes.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(setScale, &QPushButton::clicked, this, [this] { takeCurrent(); });
    connect(results, &QTreeWidget::itemDoubleClicked, this, [this] { takeCurrent(); });
    // Keeps the button in step with the current row, which takeCurrent() needs.
    connect(results, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { setScale->setEnabled(current != nullptr); });

    connect(barRange, &QRadioButton::toggled, this, [this](bool on) {
        firstBar->setEnabled(on);
        lastBar->setEnabled(on);
    });
    coupleFirstLast(firstBar, lastBar);
    // The analysis signals are connected after the widgets got their starting values, so building
    // the dialog does not trigger a run for each of them.
    for (QSpinBox* spin : {firstBar, lastBar})
        connect(spin, &QSpinBox::valueChanged, this, [this] { analyze(); });
    // Changing the scope toggles two buttons, the one switched off and the one switched on, so
    // analyze() runs twice. That is harmless to the list, since each run rebuilds it from the
    // current state.
    for (QRadioButton* button : {barRange, selectionOnly, wholeTrack})
        connect(button, &QRadioButton::toggled, this, [this] { analyze(); });
    for (QCheckBox* box : {allTracks, diatonicOnly})
        connect(box, &QCheckBox::toggled, this, [this] { analyze(); });
    // This first run sees empty pitch offsets and the default selection. An owner that sets either
    // one afterwards must call analyze() again, because assigning the members updates nothing.
    analyze();
}

IntelligentScaleDetection::~IntelligentScaleDetection() = default;

void IntelligentScaleDetection::takeCurrent()
{
    QTreeWidgetItem* current = results->currentItem();
    // Without a callback or a current row nothing happens and the dialog stays open.
    if (!resultCallback || !current)
        return;
    // The callback runs while the dialog is still open; accept() follows once it returns.
    resultCallback(current->data(0, rootRole).toInt(), current->data(0, scaleRole).toInt());
    accept();
}

void IntelligentScaleDetection::analyze()
{
    zoza::ScaleDetectionOptions options;
    // The bar range is the fallback when neither of the other two buttons is checked. The bar
    // values below are filled in for every scope.
    options.scope = wholeTrack->isChecked()      ? zoza::ScaleDetectionScope::WholeTrack
                    : selectionOnly->isChecked() ? zoza::ScaleDetectionScope::Selection
                                                 : zoza::ScaleDetectionScope::BarRange;
    options.firstBar = firstBar->value();
    options.lastBar = lastBar->value();
    options.track = track;
    options.includeAllTracks = allTracks->isChecked();
    options.diatonicModesOnly = diatonicOnly->isChecked();
    options.pitchOffsets = pitchOffsets;
    // Filled by position, so the order here must match the fields of the options' selection type.
    options.selection = {selection.firstBar, selection.lastBar,  selection.voice,
                         selection.firstTick, selection.lastTick, selection.allVoices};
    const zoza::ScaleDetectionAnalysis analysis = zoza::analyzeScales(song, options, zoza::scaleLibrary());

    results->clear();
    // Leaves the list empty and explains why in its tooltip; the normal path below clears that
    // tooltip again.
    if (analysis.noPitchedNotes) {
        results->setToolTip(QStringLiteral("No pitched notes in this range."));
        setScale->setEnabled(false);
        return;
    }
    // Rows are appended in the order of `ranked` and the tree does not sort, so the first row is
    // the first ranked result.
    for (const zoza::ScaleDetectionResult& found : analysis.ranked) {
        auto* item = new QTreeWidgetItem(results, {found.displayName, percent(found.inScaleShare),
                                                   percent(found.rootConfidence), found.noteList});
        item->setData(0, rootRole, found.root);
        item->setData(0, scaleRole, found.scaleIndex);
    }
    results->setToolTip(QString());
    if (results->topLevelItemCount() > 0)
        results->setCurrentItem(results->topLevelItem(0));
    // Set directly as well as through currentItemChanged, so the state is also right when the
    // ranking came back empty.
    setScale->setEnabled(results->currentItem() != nullptr);
}

} // namespace zoza::dialogs
