#pragma once

// A small drum machine for percussion tracks: sixteen pads in two rows, each
// holding a drum note and the string it is written on. A click enters the
// pad's note through padClicked; with "Edit" on, a click edits the pad's
// assignment instead, which is stored in the settings file.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class PercussionPad : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;
    ~PercussionPad() override;

    bool editMode = false;
    bool lit = false; // the pad's note sounds at the tick
    int note = 36;
    int preferredString = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PercussionPads : public QWidget
{
public:
    PercussionPads(const QString& settingsPath, QWidget* parent);
    ~PercussionPads() override;

    QString settingsPath;
    bool editMode = false;
    std::array<PercussionPad*, 16> pads{};
    std::function<void(int note, int preferredString)> padClicked;

    // The modal dialog that changes one pad's note and preferred string.
    void editPad(int index);
    // The pad's caption and tooltip from its note and string, and a repaint.
    void refreshPad(int index);

    // The default assignment of a pad index (0..15): note and string.
    static std::pair<int, int> defaultPad(int index);

private:
    void onEditToggled(bool on);
    void onPadClicked(int index);
};

// The name of a drum note: its percussion name for 35..81, else "MIDI note N".
QString percussionNoteName(int note);
