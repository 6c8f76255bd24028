#pragma once

// The marks placed at mix-table changes on the score page: the mix-table
// marker icons, the tempo marks and the "accel." / "rall." runs of gradual
// tempo changes.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zoza {

struct MixTableMarker {
    QRectF rect; // 14 x 14 icon in page coordinates
    int track = 0;
    int bar = 0;
    int voice = 0;
    int beatIndex = 0;
    int tick = 0;
    bool fromOtherTrack = false; // the change belongs to another track than the system's
    QString text;                // name of the track that owns the change
    std::int64_t page = 0;

    // Where the icon is drawn: on whole pixels, so that it stays crisp.
    QRect target() const
    {
        const double left = std::round(rect.x());
        const double top = std::round(rect.y());
        return QRect(int(left), int(top), int(std::round(rect.width() + (rect.x() - left) * 0.5)),
                     int(std::round(rect.height() + (rect.y() - top) * 0.5)));
    }
    // Every pixel the icon may cover wherever its system comes to stand:
    // the box grown by the half pixel its drawing rounds it by.
    QRectF reach() const { return rect.adjusted(-0.5, -0.5, 0.5, 0.5); }
};

struct TempoMark {
    QPointF pos; // anchor in page coordinates
    int bpm = 0;
    int tick = 0; // the change's tick, or the ramp end - 1 for a mark closing a gradual change
    QString name;
    bool hideTempo = false;
    double width = 0; // measured when the mark is made, in the fonts of its layout
    std::int64_t page = 0;
};

struct TempoTextRun {
    QPointF from;            // baseline start
    QPointF to;              // baseline end
    QString text;            // "accel." or "rall."
    bool startsHere = false; // the change begins in this system (a continuation draws only the line)
    std::int64_t page = 0;
};

// A mark in one of the rows of marks of a system: it wants its left edge
// at x and is `width` wide; placing it sets where it stands and in which
// row (0 the first).
struct RowMark {
    double x = 0;
    double width = 0;
    double left = 0;
    int row = 0;
};

// Places marks so that marks of one row never overlap: in the order of
// their x, each goes to the first row where it keeps `gap` from the marks
// already there while standing at its x or moved right by at most its own
// width, and without reaching past `right` unless at its own x; a mark that
// fits no row starts the next one at its x. A mark of no width takes no
// room and stays at its x in the first row. Returns the number of rows.
int placeInRows(std::vector<RowMark>& marks, double gap, double right);

} // namespace zoza
