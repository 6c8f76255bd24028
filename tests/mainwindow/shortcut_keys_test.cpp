// The default keys of ui.json: a key code in the low byte, Shift, Ctrl and
// Alt in bits 13 to 15.

#include "shortcut_keys.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortcutKeys, DecodeAsTheToolkitsKeys)
{
    struct Case
    {
        long long value;
        const char* keys; // portable text
    };
    const Case cases[] = {
        {0, ""},
        {0x4053, "Ctrl+S"},
        {0x2071, "Shift+F2"},
        {0x8000 | 46, "Alt+Del"},
        {0x6000 | 9, "Ctrl+Shift+Tab"},
        {0xE000 | 65, "Ctrl+Alt+Shift+A"},
        {13, "Return"},
        {27, "Esc"},
        {35, "End"},
        {36, "Home"},
        {37, "Left"},
        {38, "Up"},
        {39, "Right"},
        {40, "Down"},
        {45, "Ins"},
        {112, "F1"},
        {123, "F12"},
        {32, "Space"},
        {48, "0"},
        {90, "Z"},
        // Bits 8 to 12 and above 15 are not part of the key.
        {0x1F00 | 65, "A"},
        {0x10000 | 0x4053, "Ctrl+S"},
        // Modifiers without a key make no shortcut.
        {0x4000, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeShortcut(c.value).toString(QKeySequence::PortableText).toStdString(), c.keys) << c.value;
}

} // namespace
