/*
 * Turns stored key numbers into Qt key sequences: decodeShortcut takes the modifiers from the high
 * bits and has shortcutKey translate the low byte.
 */
#include "shortcut_keys.h"

int shortcutKey(int keyCode)
{
    switch (keyCode) {
    case 9:
        return Qt::Key_Tab;
    case 13:
        return Qt::Key_Return;
    case 27:
        return Qt::Key_Escape;
    case 35:
        return Qt::Key_End;
    case 36:
        return Qt::Key_Home;
    case 37:
        return Qt::Key_Left;
    case 38:
        return Qt::Key_Up;
    case 39:
        return Qt::Key_Right;
    case 40:
        return Qt::Key_Down;
    case 45:
        return Qt::Key_Insert;
    case 46:
        return Qt::Key_Delete;
    default:
        // Qt numbers its function keys consecutively, so 116 becomes Key_F1 + 4, which is F5.
        if (keyCode >= 112 && keyCode <= 123)
            return Qt::Key_F1 + (keyCode - 112);
        return keyCode;
    }
}

QKeySequence decodeShortcut(long long value)
{
    // For example, 0x6053 has the Shift and Ctrl bits set and the low byte 0x53, which shortcutKey
    // returns unchanged as Key_S: Ctrl+Shift+S.
    const int bits = int(value & 0xffff);
    if ((bits & 0xff) == 0) // no key: modifiers alone make no shortcut
        return {};
    Qt::KeyboardModifiers modifiers;
    if (bits & 0x2000)
        modifiers |= Qt::ShiftModifier;
    if (bits & 0x4000)
        modifiers |= Qt::ControlModifier;
    if (bits & 0x8000)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(shortcutKey(bits & 0xff))));
}
