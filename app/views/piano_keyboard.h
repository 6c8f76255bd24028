#pragma once

// The small piano of the keyboard tool bar: 96 keys from C0. It draws the
// pitches its owner writes into it (dots, rings, dimmed unplayable keys) and
// reports a left click on a key through noteClicked.

#include <QRectF>
#include <QWidget>

#include <functional>
#include <set>

class PianoKeyboard : public QWidget
{
public:
    using QWidget::QWidget;
    ~PianoKeyboard() override;

    QSize sizeHint() const override;

    std::set<int> markedPitches;   // filled dots
    std::set<int> outlinedPitches; // rings
    std::set<int> playablePitches; // keys outside are dimmed once dimUnplayable is set
    bool dimUnplayable = false;
    int firstNote = 12; // the leftmost key, C0
    std::function<void(int note)> noteClicked;

    static constexpr int keyCount = 96;

    // The MIDI note of the key under a point, -1 for none; black keys win
    // where they cover a white key.
    int keyAt(const QPointF& pos) const;
    // The rectangle of a key; empty for a note outside the shown range.
    QRectF keyRect(int note) const;
    static bool isBlack(int note);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
