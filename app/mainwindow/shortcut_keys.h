#pragma once

// The default keys of ui.json: a 16-bit number whose low byte is the key
// code (a virtual-key code: 9 Tab, 13 Return, 27 Escape, 35 End, 36 Home,
// 37-40 the arrows, 45 Insert, 46 Delete, 112-123 F1-F12; any other code is
// taken as the toolkit's key code, so digits, letters and space are
// themselves) and whose bits 13, 14 and 15 add Shift, Ctrl and Alt. Bits 8-12
// and above 15 are ignored; a key code of 0 means no key.

#include <QKeySequence>

// The toolkit key of a key code.
int shortcutKey(int keyCode);

// The one-key sequence of an encoded key; empty for 0.
QKeySequence decodeShortcut(long long value);
