#pragma once

// The small pieces from which the tool dialogs build their controls in one way.

#include <QString>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QSpinBox;

// A spin box named `objectName` with the range minimum..maximum, showing
// `value` clamped into it. It has no parent until a layout takes it.
QSpinBox* makeSpinBox(const char* objectName, int minimum, int maximum, int value);

// An OK / Cancel button row appended to `layout`, accepting or rejecting
// `dialog` (through its virtual accept() and reject()).
QDialogButtonBox* addOkCancelButtons(QDialog* dialog, QBoxLayout* layout);

// Keeps a first / last pair of spin boxes ordered: raising the first above
// the last raises the last, lowering the last below the first lowers the
// first.
void coupleFirstLast(QSpinBox* first, QSpinBox* last);

#include <utility>
#include <vector>

// The General MIDI drum kits as (program, name), ascending by program:
// 0 "Standard", 8 "Room", 16 "Power", 24 "Electronic", 25 "TR-808",
// 32 "Jazz", 40 "Brush", 48 "Orchestra", 56 "Sound Effects".
const std::vector<std::pair<int, QString>>& drumKitNames();
