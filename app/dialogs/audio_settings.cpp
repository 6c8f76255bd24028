/*
 * Shows the output device and delay as editable widgets and saves nothing itself. The constructor
 * fills them from its arguments and wires the sample button to the given callback, which receives
 * whichever device is selected at the time of the click. The input section is a disabled
 * placeholder without any connection.
 */
#include "audio_settings.h"

#include "dialog_kit.h"
#include "screen_fit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace zoza::dialogs {

namespace {

QLabel* wrappedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

AudioSettings::AudioSettings(const QStringList& devices, const QString& device, int delay,
                             std::function<void(int)> playSample, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AudioSettingsDialog"));
    setWindowTitle(QStringLiteral("Audio Settings"));
    resizeWithinScreen(this, {550, 300});
    auto* layout = new QVBoxLayout(this);

    auto* output = new QGroupBox(QStringLiteral("MIDI output"));
    auto* form = new QFormLayout(output);
    AudioOutput = new QComboBox;
    AudioOutput->setObjectName(QStringLiteral("AudioOutput"));
    AudioOutput->addItems(devices);
    // The lookup ignores letter case. A device that is no longer listed gives -1, which max turns
    // into 0, the first entry; with an empty list there is nothing to select and the index stays
    // -1.
    AudioOutput->setCurrentIndex(std::max(0, AudioOutput->findText(device, Qt::MatchFixedString)));
    form->addRow(QStringLiteral("Device"), AudioOutput);
    AudioDelay = makeSpinBox("AudioDelay", -500, 500, delay);
    AudioDelay->setSuffix(QStringLiteral(" ms"));
    AudioDelay->setSingleStep(10);
    AudioDelay->setToolTip(
        QStringLiteral("Negative sends notes before the playhead; positive sends later. Applied at next playback."));
    form->addRow(QStringLiteral("Delay"), AudioDelay);
    auto* patch = new QComboBox;
    patch->addItem(QStringLiteral("General MIDI"));
    form->addRow(QStringLiteral("Instrument patch"), patch);
    auto* sample = new QPushButton(QStringLiteral("Play sample"));
    sample->setObjectName(QStringLiteral("AudioSample"));
    // Without devices the combo's index is -1, so the button is disabled to keep that index from
    // reaching playSample.
    sample->setEnabled(!devices.isEmpty());
    // The callback is moved into the closure because clicks arrive after the constructor has
    // returned. It has to hold a callable: invoking an empty std::function throws.
    connect(sample, &QPushButton::clicked, this,
            [this, playSample = std::move(playSample)] { playSample(AudioOutput->currentIndex()); });
    form->addRow(sample);
    layout->addWidget(output);

    auto* input = new QGroupBox(QStringLiteral("MIDI input"));
    auto* inputLayout = new QVBoxLayout(input);
    inputLayout->addWidget(wrappedLabel(QStringLiteral("Live MIDI input is not available yet.")));
    auto* inputDevices = new QComboBox;
    inputDevices->addItem(QStringLiteral("Unavailable"));
    inputDevices->setEnabled(false);
    inputLayout->addWidget(inputDevices);
    layout->addWidget(input);

    layout->addWidget(wrappedLabel(
        QStringLiteral("All tracks play through the selected output. Additional output ports and pitch-limit options "
                       "are configured in Settings > MIDI Outputs. Negative delay compensates for latency during "
                       "playback.")));
    // The stretch takes up spare height, keeping the button row at the bottom when the dialog
    // grows.
    layout->addStretch();
    addOkCancelButtons(this, layout);
}

AudioSettings::~AudioSettings() = default;

} // namespace zoza::dialogs
