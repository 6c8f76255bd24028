#pragma once

// The small pieces from which the tool dialogs build their controls in one way.

#include <QList>
#include <QString>

#include <vector>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

// A spin box named `objectName` with the range minimum..maximum, showing
// `value` clamped into it. It has no parent until a layout takes it.
QSpinBox* makeSpinBox(const char* objectName, int minimum, int maximum, int value);

// A label showing `text` with word wrap on, without parent.
QLabel* makeWrappedLabel(const QString& text);

// An OK / Cancel button row appended to `layout`, accepting or rejecting
// `dialog` (through its virtual accept() and reject()).
QDialogButtonBox* addOkCancelButtons(QDialog* dialog, QBoxLayout* layout);

// Keeps a first / last pair of spin boxes ordered: raising the first above
// the last raises the last, lowering the last below the first lowers the
// first.
void coupleFirstLast(QSpinBox* first, QSpinBox* last);

// A General MIDI drum kit: its zero-based program number and its name.
struct DrumKit
{
    int program = 0;
    QString name;
};

// The General MIDI drum kits, ascending by program, that every drum kit
// control offers. Built once; the same list on every call.
const QList<DrumKit>& drumKitNames();
