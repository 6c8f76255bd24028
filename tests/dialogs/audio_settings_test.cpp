// The "Audio Settings" dialog: the device and delay it offers and the sample
// it asks for.

#include "audio_settings.h"

#include "shell/shell_test_app.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

using zoza::dialogs::AudioSettings;

TEST(AudioSettings, ChoosesTheCurrentDeviceAndClampsTheDelay)
{
    ensureTestApplication("Zoza Zororo");
    const QStringList devices = {"Zoza Software Synthesizer", "USB Synth", "Port B"};
    struct Case
    {
        QString device;
        int index;
    };
    // A device is found by name without regard to case, so "usb synth" selects index 1; a name
    // that is gone or empty falls back to the first device.
    for (const Case& c : {Case{"usb synth", 1}, Case{"Port B", 2}, Case{"Gone", 0}, Case{"", 0}}) {
        AudioSettings dialog(devices, c.device, 0, [](int) {}, nullptr);
        EXPECT_EQ(dialog.AudioOutput->currentIndex(), c.index) << c.device.toStdString();
    }
    AudioSettings dialog(devices, "USB Synth", 700, [](int) {}, nullptr);
    EXPECT_EQ(dialog.objectName(), "AudioSettingsDialog");
    // The delay of 700 is cut to the maximum of 500, and one step down then takes off 10.
    EXPECT_EQ(dialog.AudioDelay->value(), 500);
    EXPECT_EQ(dialog.AudioDelay->suffix(), " ms");
    dialog.AudioDelay->stepDown();
    EXPECT_EQ(dialog.AudioDelay->value(), 490);
}

TEST(AudioSettings, PlaysTheSampleOnTheChosenDevice)
{
    ensureTestApplication("Zoza Zororo");
    std::vector<int> played;
    // The callback receives the index in the device list, not the name. It writes to a vector
    // declared before the dialog, which therefore outlives it.
    AudioSettings dialog({"A", "B", "C"}, "A", 0, [&](int index) { played.push_back(index); }, nullptr);
    dialog.AudioOutput->setCurrentIndex(2);
    dialog.findChild<QPushButton*>("AudioSample")->click();
    EXPECT_EQ(played, std::vector<int>{2});
}

TEST(AudioSettings, WithoutDevicesNothingCanBeSampledAndOkStillCloses)
{
    ensureTestApplication("Zoza Zororo");
    int played = 0;
    // No devices, a stored name that matches nothing and a negative delay, all at once.
    AudioSettings dialog({}, "Anything", -20, [&](int) { ++played; }, nullptr);
    EXPECT_EQ(dialog.AudioOutput->count(), 0);
    QPushButton* sample = dialog.findChild<QPushButton*>("AudioSample");
    EXPECT_FALSE(sample->isEnabled());
    // Qt ignores click() on a disabled button, so the callback must not run.
    sample->click();
    EXPECT_EQ(played, 0);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.AudioOutput->currentText(), "");
    // A negative delay lies within the range and comes back unchanged.
    EXPECT_EQ(dialog.AudioDelay->value(), -20);
}

} // namespace
