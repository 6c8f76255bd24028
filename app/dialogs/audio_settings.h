#pragma once

// The "Audio Settings" dialog: the MIDI output device and playback delay,
// with a test sample on the chosen device. The caller reads AudioOutput's
// text and AudioDelay's value after exec().

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QSpinBox;

namespace zoza::dialogs {

class AudioSettings : public QDialog
{
public:
    // playSample gets the index of the device chosen in AudioOutput.
    AudioSettings(const QStringList& devices, const QString& device, int delay, std::function<void(int)> playSample,
                  QWidget* parent);
    ~AudioSettings() override;

    QComboBox* AudioOutput = nullptr;
    QSpinBox* AudioDelay = nullptr;
};

} // namespace zoza::dialogs
