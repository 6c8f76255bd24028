#pragma once

// The two thin widgets that frame the piano roll's note grid: the bar ruler
// above it and the pitch gutter left of it. Neither lies inside the scroll
// area; both read its scroll bars and the canvas's geometry and draw with
// those offsets. They take no keyboard focus and give it to the canvas after
// a click.

#include <QWidget>

#include <functional>
#include <set>

class PianoRollCanvas;
class QScrollArea;

namespace zoza {
struct Score;
}

// Bar numbers, bar lines with repeat signs, marker titles and direction and
// alternate-ending icons; a left click moves the cursor to a bar, a right
// click selects the bar's notes.
class PianoRollRuler : public QWidget
{
public:
    explicit PianoRollRuler(QWidget* parent = nullptr);
    ~PianoRollRuler() override;

    PianoRollCanvas* canvas = nullptr;
    QScrollArea* scrollArea = nullptr;
    const zoza::Score* score = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// One row per MIDI pitch: a sideways piano keyboard, or drum names on a
// percussion track; shades the pitches the track cannot play and marks the
// highlighted and the cursor pitch. A left click adds a note of that pitch at
// the cursor, a right click selects the notes of that pitch.
class PianoRollKeyboardGutter : public QWidget
{
public:
    explicit PianoRollKeyboardGutter(QWidget* parent = nullptr);
    ~PianoRollKeyboardGutter() override;

    // The General MIDI percussion name of a note 35..81, else empty.
    static QString percussionName(int note);

    PianoRollCanvas* canvas = nullptr;
    QScrollArea* scrollArea = nullptr;
    std::set<int> highlightedPitches;
    std::function<void(int pitch, bool additive)> pitchSelectRequested;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
