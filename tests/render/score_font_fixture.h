#pragma once

// A test fixture that starts and ends every test with the default score-font
// settings, and sets one slot.

#include "score_font_slots.h"

#include <gtest/gtest.h>

class ScoreFontFixture : public ::testing::Test
{
protected:
    void SetUp() override { zoza::theme::setScoreFontSettings(zoza::theme::defaultScoreFontSettings()); }
    void TearDown() override { zoza::theme::setScoreFontSettings(zoza::theme::defaultScoreFontSettings()); }

    static void setSlot(int slot, ScoreFontSetting setting)
    {
        ScoreFontSettings all = zoza::theme::scoreFontSettings();
        all[size_t(slot)] = setting;
        zoza::theme::setScoreFontSettings(all);
    }
};
