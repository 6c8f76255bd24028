#pragma once

// The widgets of one string row of the track properties dialog's tuning
// area: the pitch box that shows and takes note names, the small chevron step
// buttons, the drawn string and the capo bar across the strings. The dialog
// places, names and connects them; these classes only hold a few values and
// draw.

#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

class QPainter;

namespace zoza {

// The width of a drawn string of a MIDI pitch: 2^((64 - pitch) / 18) px,
// limited to 0.65..6 (E4 is 1 px, lower strings are thicker).
double tuningStringThickness(int pitch);

// A MIDI pitch shown as its note name ("C#4"); typing a note name (any letter
// case) or a number sets it.
class TuningPitchEdit : public QSpinBox
{
public:
    explicit TuningPitchEdit(QWidget* parent);
    ~TuningPitchEdit() override;

    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

// A flat tool button with an up (+1) or down (-1) chevron.
class TuningStepButton : public QToolButton
{
public:
    explicit TuningStepButton(QWidget* parent);
    ~TuningStepButton() override;

    int step = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One string drawn across the row: thickness from the pitch, wound strings
// hatched, a 12-string pair with its octave string, a banjo's short fifth
// string starting halfway.
class TuningStringLine : public QWidget
{
public:
    explicit TuningStringLine(QWidget* parent);
    ~TuningStringLine() override;

    int pitch = 64;
    bool twelveString = false;
    bool banjo = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The capo bar across the shown strings; draws nothing without a capo.
class TuningCapoOverlay : public QWidget
{
public:
    explicit TuningCapoOverlay(QWidget* parent);
    ~TuningCapoOverlay() override;

    int capo = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zoza
