#pragma once

// The neck of the current track: wooden board, equal-tempered frets, inlays,
// nut, graded strings and an optional capo, with labelled pills on the notes
// of the present moment and a dimmer layer for the bar, the next beat or a
// scale. A left click reports (string, fret) through fretClicked.

#include <QWidget>

#include <functional>
#include <set>
#include <utility>

#include "compiled_score.h"

class QPainter;

class Fretboard : public QWidget
{
public:
    using QWidget::QWidget;
    ~Fretboard() override;

    // The owner copies stringCount, offset, isPercussionTrack, tuning,
    // is12StringedZororoTrack and isBanjoTrack of the current track here.
    zoza::Track track;
    int transposition = 0; // added to pill labels and scale matching
    int fretCount = 24;    // frets drawn
    std::set<std::pair<int, int>> beatPositions;    // (string, fret): bright pills
    std::set<std::pair<int, int>> contextPositions; // dim pills
    std::set<int> scalePitches;                     // dim pills wherever a position sounds one
    std::function<void(int string, int fret)> fretClicked;

    // Recomputes the three layers for the current track at a tick and
    // repaints when anything changed. The instrument fields come from `track`.
    void setNotes(const zoza::Track& scoreTrack, long long tick, int mode, int scaleRoot, int scaleIndex,
                  bool sounding, bool showBeatNotes, int transposition);
    // (string, fret) under a point, (0, -1) on no playable position.
    std::pair<int, int> hitTest(QPointF point) const;
    double fretX(int n) const;
    double fifthStringNutX() const;
    double stringY(int string) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasShortFifthString() const;
    // Fret used for pitches: the capo raises lower frets, except on a banjo's
    // short fifth string below a capo at fret 5.
    int effectiveFret(int string, int fret) const;
    void drawInlay(QPainter& painter, double x, double y, double r) const;
    void drawString(QPainter& painter, int string, double y, double startX, double baseThickness, int pitch) const;
};
