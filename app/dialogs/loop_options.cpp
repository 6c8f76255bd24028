/*
 * Lays out the widgets that say what looped playback repeats and at which tempo, and presets them
 * from the caller's values. Bar indexes come in 0-based, are limited to the bars the song has and
 * are shown 1-based. The preset radio buttons are checked first and the enabled states then set by
 * hand; from there on, signals let the bar boxes and the tempo parameters follow their radio
 * buttons.
 */
#include "loop_options.h"

#include "dialog_kit.h"
#include "document_access.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace zoza::dialogs {

namespace {

// The button gets no parent here. The layout of a group box adopts it, and Qt makes sibling radio
// buttons exclusive, so the range and the playback mode are two independent choices.
QRadioButton* optionRadio(const char* objectName, const char* text)
{
    auto* button = new QRadioButton(QString::fromUtf8(text));
    button->setObjectName(QString::fromUtf8(objectName));
    return button;
}

} // namespace

LoopOptions::LoopOptions(const zoza::Json& song, int currentBar, QWidget* parent, bool speedTrainer,
                         int startPercent, int endPercent, int stepPercent, int mode, int firstBar, int lastBar,
                         bool hasSelection)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PlayLoopedDialog"));
    setWindowTitle(QStringLiteral("Play Looped"));
    // A song without a header array counts as one bar, which keeps the spin box range at 1 to 1
    // instead of an empty one.
    const auto headers = song.find(zoza::doc::song::measureHeaders);
    const int barCount =
        std::max(1, headers != song.end() && headers->is_array() ? int(headers->size()) : 0);

    // An explicit first bar wins over the current bar. In a song of 10 bars, firstBar 11 gives 10;
    // firstBar -1 with currentBar 6 gives 7; both negative gives 1.
    const int first = firstBar >= 0 ? std::min(firstBar + 1, barCount)
                      : currentBar < 0 ? 1
                                       : std::min(currentBar + 1, barCount);
    // Without a preset last bar the range is the single bar `first`.
    const int last = lastBar >= 0 ? std::min(lastBar + 1, barCount) : first;

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* range = new QGroupBox(QStringLiteral("Loop Range"));
    auto* rangeLayout = new QVBoxLayout(range);
    LoopWholeSong = optionRadio("LoopWholeSong", "Whole song");
    LoopBarRange = optionRadio("LoopBarRange", "Bar range");
    LoopSelection = optionRadio("LoopSelection", "Current selection");
    LoopFirstBar = makeSpinBox("LoopFirstBar", 1, barCount, first);
    LoopLastBar = makeSpinBox("LoopLastBar", 1, barCount, last);
    LoopFirstBar->setFixedWidth(66);
    LoopLastBar->setFixedWidth(66);
    auto* bars = new QHBoxLayout;
    bars->addSpacing(24);
    bars->addWidget(LoopFirstBar);
    bars->addWidget(new QLabel(QStringLiteral("to")));
    bars->addWidget(LoopLastBar);
    bars->addStretch();
    rangeLayout->addWidget(LoopWholeSong);
    rangeLayout->addWidget(LoopBarRange);
    rangeLayout->addLayout(bars);
    rangeLayout->addWidget(LoopSelection);
    layout->addWidget(range);

    auto* playback = new QGroupBox(QStringLiteral("Playback Mode"));
    auto* playbackLayout = new QVBoxLayout(playback);
    SimpleLoop = optionRadio("SimpleLoop", "Simple Loop");
    SpeedTrainer = optionRadio("SpeedTrainer", "Speed Trainer");
    auto* parameters = new QWidget;
    parameters->setObjectName(QStringLiteral("SpeedTrainerParameters"));
    auto* grid = new QGridLayout(parameters);
    grid->setContentsMargins(16, 4, 0, 4);
    StartTempoPercent = makeSpinBox("StartTempoPercent", 1, 999, startPercent);
    EndTempoPercent = makeSpinBox("EndTempoPercent", 1, 999, endPercent);
    TempoStepPercent = makeSpinBox("TempoStepPercent", 0, 999, stepPercent);
    const std::pair<const char*, QSpinBox*> rows[] = {
        {"Start Tempo:", StartTempoPercent}, {"Final Tempo:", EndTempoPercent}, {"Tempo Change per Loop:", TempoStepPercent}};
    for (int row = 0; row < 3; ++row) {
        rows[row].second->setFixedWidth(60);
        grid->addWidget(new QLabel(QString::fromUtf8(rows[row].first)), row, 0);
        grid->addWidget(rows[row].second, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("%")), row, 2);
    }
    playbackLayout->addWidget(SimpleLoop);
    playbackLayout->addWidget(SpeedTrainer);
    playbackLayout->addWidget(parameters);
    layout->addWidget(playback);

    QDialogButtonBox* buttons = addOkCancelButtons(this, layout);
    buttons->setObjectName(QStringLiteral("LoopButtons"));

    // Mode 2 without a selection ends in the last branch, so a remembered selection mode becomes
    // the whole song and no disabled button is checked.
    if (mode == 2 && hasSelection)
        LoopSelection->setChecked(true);
    else if (mode == 1)
        LoopBarRange->setChecked(true);
    else
        LoopWholeSong->setChecked(true);
    LoopSelection->setEnabled(hasSelection);
    const auto enableBars = [this] {
        LoopFirstBar->setEnabled(LoopBarRange->isChecked());
        LoopLastBar->setEnabled(LoopBarRange->isChecked());
    };
    enableBars();
    // Changing the choice toggles two buttons, so the lambda may run twice; it reads the current
    // state and does not depend on the order.
    for (QRadioButton* button : {LoopWholeSong, LoopBarRange, LoopSelection})
        connect(button, &QRadioButton::toggled, this, enableBars);
    coupleFirstLast(LoopFirstBar, LoopLastBar);

    (speedTrainer ? SpeedTrainer : SimpleLoop)->setChecked(true);
    // Set by hand because the connection below is made after the button was checked. Disabling the
    // container disables the three spin boxes in it.
    parameters->setEnabled(speedTrainer);
    connect(SpeedTrainer, &QRadioButton::toggled, parameters, &QWidget::setEnabled);
}

LoopOptions::~LoopOptions() = default;

} // namespace zoza::dialogs
