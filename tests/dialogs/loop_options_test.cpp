// The "Play Looped" dialog: its initial state from the caller's values and
// the coupling of its widgets.

#include "loop_options.h"

#include "shell/shell_test_app.h"

#include "zoza_json.h"

#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using zoza::dialogs::LoopOptions;

zoza::Json songOfBars(int bars)
{
    zoza::Json song = {{"measureHeaders", zoza::Json::array()}};
    for (int i = 0; i < bars; ++i)
        song["measureHeaders"].push_back(zoza::Json::object());
    return song;
}

struct Preset
{
    int bars;
    int currentBar;
    int mode;
    int firstBar;
    int lastBar;
    bool hasSelection;
    // Expected:
    const char* checked;
    int first;
    int last;
};

TEST(LoopOptions, StartsFromTheCallersValuesClampedToTheSong)
{
    ensureTestApplication("Zoza Zororo");
    const Preset presets[] = {
        {1, 0, 1, -1, -1, false, "LoopBarRange", 1, 1},     // one bar: both spins at 1
        {5, 2, 2, -1, -1, false, "LoopWholeSong", 3, 3},    // a selection mode without a selection
        {5, 0, 1, 9, -1, false, "LoopBarRange", 5, 5},      // past the end; last follows first
        {5, -1, 0, -1, -1, false, "LoopWholeSong", 1, 1},   // no cursor
        {8, 0, 2, 2, 6, true, "LoopSelection", 3, 7},
        {0, 3, 1, -1, -1, false, "LoopBarRange", 1, 1},     // no bars counts as one
    };
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.bars * 100 + p.mode);
        LoopOptions dialog(songOfBars(p.bars), p.currentBar, nullptr, false, 50, 100, 10, p.mode, p.firstBar,
                           p.lastBar, p.hasSelection);
        EXPECT_EQ(dialog.findChild<QRadioButton*>(p.checked)->isChecked(), true);
        EXPECT_EQ(dialog.LoopFirstBar->value(), p.first);
        EXPECT_EQ(dialog.LoopLastBar->value(), p.last);
        EXPECT_EQ(dialog.LoopFirstBar->maximum(), std::max(p.bars, 1));
        EXPECT_EQ(dialog.LoopSelection->isEnabled(), p.hasSelection);
        EXPECT_EQ(dialog.LoopFirstBar->isEnabled(), dialog.LoopBarRange->isChecked());
    }
}

TEST(LoopOptions, WidgetsFollowEachOther)
{
    ensureTestApplication("Zoza Zororo");
    LoopOptions dialog(songOfBars(12), 2, nullptr, true, 1200, 0, 5, 1, 2, 6, false);
    EXPECT_EQ(dialog.objectName(), "PlayLoopedDialog");
    EXPECT_EQ(dialog.windowTitle(), "Play Looped");
    // The percentages clamped into their ranges.
    EXPECT_EQ(dialog.StartTempoPercent->value(), 999);
    EXPECT_EQ(dialog.EndTempoPercent->value(), 1);
    EXPECT_EQ(dialog.TempoStepPercent->value(), 5);
    QWidget* parameters = dialog.findChild<QWidget*>("SpeedTrainerParameters");
    EXPECT_TRUE(dialog.SpeedTrainer->isChecked());
    EXPECT_TRUE(parameters->isEnabled());
    // A simple loop disables the trainer's rows but keeps their values.
    dialog.SimpleLoop->setChecked(true);
    EXPECT_FALSE(parameters->isEnabled());
    EXPECT_EQ(dialog.StartTempoPercent->value(), 999);

    // The first bar pushes the last up; the last pulls the first down.
    dialog.LoopFirstBar->setValue(10);
    EXPECT_EQ(dialog.LoopLastBar->value(), 10);
    dialog.LoopLastBar->setValue(2);
    EXPECT_EQ(dialog.LoopFirstBar->value(), 2);
    // The bar spins only for a bar range.
    dialog.LoopWholeSong->setChecked(true);
    EXPECT_FALSE(dialog.LoopFirstBar->isEnabled());
    EXPECT_FALSE(dialog.LoopLastBar->isEnabled());
    dialog.LoopBarRange->setChecked(true);
    EXPECT_TRUE(dialog.LoopLastBar->isEnabled());
}

} // namespace
