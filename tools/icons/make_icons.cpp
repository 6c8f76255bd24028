// Draws the icons of the assets folder: one PNG per command of ui.json and
// the icons the program asks for by name. Every icon is a black silhouette
// on a transparent ground (the program tints it for the appearance), drawn
// on a 20-unit grid at 2 pixels per unit, so that it stays sharp at the
// 20-pixel toolbar size and scales to the others. Music symbols come from the
// program's own notation font (assets/Zoza.ttf), letters from DejaVu Sans and
// DejaVu Serif. "app.png" is the coloured application icon.
//
// Usage: make_icons <assets folder>   (writes <assets>/icons/*.png and <assets>/app.png)

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// save() makes an image of 20 * 2 = 40 pixels a side and scales the painter by the same factor.
// Shapes are therefore written in grid units, and changing this value alters the resolution but
// not the drawing.
constexpr int pixelsPerUnit = 2;
constexpr int gridUnits = 20;
// Default stroke width in grid units, so 1.7 comes out as 3.4 pixels in the saved image.
constexpr double lineWidth = 1.7;
constexpr double thinWidth = 1.2;

// Set once by main() after the notation font has loaded. glyph() reads it at the moment an icon is
// drawn, so no drawing function may run before main() has filled it in.
QString musicFamily;

// One icon being drawn: a union of filled shapes, with knock-outs.
class Icon
{
public:
    // Calls to add() and cut() take effect in order. A cut removes only what has been added before
    // it, and a later add may fill the cleared area again, which is how a mark is placed inside
    // its own gap.
    void add(const QPainterPath& path) { shape = shape.united(path); }
    void cut(const QPainterPath& path) { shape = shape.subtracted(path); }
    // Starts empty, so the first add() yields just the added path. main() hands the final outline
    // to save(), which fills it in one go.
    QPainterPath shape;
};

// Turns a centre line into the filled area a pen of this width would cover. Icons are built from
// areas because united() and subtracted() work on filled regions, and a bare line has none.
QPainterPath stroked(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::RoundCap,
                     Qt::PenJoinStyle join = Qt::RoundJoin)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    // The raw stroke outline can cross itself at corners and tight curves; simplified() merges
    // those overlaps into one clean contour before other shapes are joined to it.
    return stroker.createStroke(path).simplified();
}

// A centre line without area of its own. It has to go through stroked() before it is visible; the
// crossed-out icons use it directly to cut a band wider than the line they then draw.
QPainterPath linePath(double x1, double y1, double x2, double y2)
{
    QPainterPath p(QPointF(x1, y1));
    p.lineTo(x2, y2);
    return p;
}

// With the default round cap the line reaches w / 2 past both end points: from x = 2 to 18 at
// width 1.7 it covers 1.15 to 18.85. Pass Qt::FlatCap where the end must stop exactly on the
// coordinate, for instance against a barline.
QPainterPath line(double x1, double y1, double x2, double y2, double w = lineWidth,
                  Qt::PenCapStyle cap = Qt::RoundCap)
{
    return stroked(linePath(x1, y1, x2, y2), w, cap);
}

// The path through the points, closed or open.
QPainterPath pathThrough(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath p;
    bool first = true;
    for (const QPointF& point : points) {
        // The first point has to start the subpath; a lineTo() on a fresh path would draw from the
        // origin. An empty list gives an empty path.
        if (first)
            p.moveTo(point);
        else
            p.lineTo(point);
        first = false;
    }
    // Closing joins the last point to the first, so a stroke along the path gets a proper corner
    // there instead of two loose caps.
    if (closed)
        p.closeSubpath();
    return p;
}

// Draws the line along the points with width w, while polygon() below fills the area they enclose.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false, double w = lineWidth)
{
    return stroked(pathThrough(points, closed), w);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    return pathThrough(points, true);
}

// (x, y) is the top left corner, and y grows downwards as in the rest of the drawing code. A
// radius of 0 gives square corners.
QPainterPath box(double x, double y, double w, double h, double radius = 0)
{
    QPainterPath p;
    if (radius > 0)
        p.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    else
        p.addRect(QRectF(x, y, w, h));
    return p;
}

// The stroke straddles the given rectangle, half outside and half inside. frame(3, 3, 14, 14, 1.6,
// 1.2) covers 2.2 to 17.8 on the outside and leaves 3.8 to 16.2 open, with corner radii 2.0 and
// 0.4. The opening exists only while w and h are larger than width.
QPainterPath frame(double x, double y, double w, double h, double width = lineWidth, double radius = 0)
{
    QPainterPath outer = box(x - width / 2, y - width / 2, w + width, h + width, radius > 0 ? radius + width / 2 : 0);
    // For rounded frames the inner radius shrinks by half the stroke so that both edges stay
    // parallel; the clamp gives square inner corners when the radius is smaller than that half.
    QPainterPath inner = box(x + width / 2, y + width / 2, w - width, h - width, radius > 0 ? std::max(0.0, radius - width / 2) : 0);
    return outer.subtracted(inner);
}

QPainterPath disc(double cx, double cy, double r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// r is the radius of the middle of the stroke: ring(10, 10, 7.4, 1.5) runs from 6.65 to 8.15. It
// must exceed width / 2 for a hole to remain.
QPainterPath ring(double cx, double cy, double r, double width = lineWidth)
{
    return disc(cx, cy, r + width / 2).subtracted(disc(cx, cy, r - width / 2));
}

// Angles follow Qt's arcs: degrees, 0 at three o'clock, positive counterclockwise on screen. A
// start of 0 with a span of 180 is the upper half, and 200 with 140 is a curve sagging below the
// centre, as used for ties.
QPainterPath arc(double cx, double cy, double rx, double ry, double startDeg, double spanDeg, double w = lineWidth)
{
    QPainterPath p;
    QRectF r(cx - rx, cy - ry, 2 * rx, 2 * ry);
    // Moves to the start of the arc first, because arcTo() connects the current position to it
    // with a straight line, which would otherwise come from the origin.
    p.arcMoveTo(r, startDeg);
    p.arcTo(r, startDeg, spanDeg);
    return stroked(p, w);
}

// A text or glyph outline fitted into a box: scaled to the height (or to the
// width when it would be wider), centred on (cx, cy).
QPainterPath fitted(QPainterPath path, double cx, double cy, double height, double maxWidth = 1e9)
{
    // The bounds are those of the ink, not of the font's line or baseline, so the visible shape is
    // what ends up centred and sized.
    const QRectF b = path.boundingRect();
    // An outline without width or height, such as that of a blank, is returned as it is; the
    // divisions below would fail on it.
    if (b.isEmpty())
        return path;
    // Width and height share one scale, so proportions are kept. An outline 60 wide and 100 high
    // fitted to height 10 gets 0.1 and becomes 6 wide; with maxWidth 4 the scale drops to 4 / 60
    // and the height to about 6.7.
    double s = height / b.height();
    if (b.width() * s > maxWidth)
        s = maxWidth / b.width();
    // QTransform applies the last call first: the outline's centre moves to the origin, is scaled
    // there, and is then moved to (cx, cy). In another order the scale would shift the shape as
    // well.
    QTransform t;
    t.translate(cx, cy);
    t.scale(s, s);
    t.translate(-b.center().x(), -b.center().y());
    return t.map(path);
}

// Height means the height of the drawn letters, so a word of low letters is enlarged until it is
// as tall as one with capitals. Callers that want two texts to match in letter size must choose
// the heights accordingly.
QPainterPath text(const QString& text, double cx, double cy, double height, double maxWidth = 1e9,
                  bool serif = false, bool italic = false, bool bold = true)
{
    QFont font(serif ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
    // Only a working size for a finely shaped outline; fitted() replaces it with the wanted
    // height. The same holds for the 200 in glyph().
    font.setPixelSize(100);
    font.setBold(bold);
    font.setItalic(italic);
    QPainterPath p;
    p.addText(0, 0, font, text);
    return fitted(p, cx, cy, height, maxWidth);
}

// A character of the notation font.
QPainterPath glyph(int code, double cx, double cy, double height, double maxWidth = 1e9)
{
    // Depends on musicFamily, so it may run only after main() has loaded the font. The code is a
    // character position in that font, and what it shows is decided by the font alone.
    QFont font(musicFamily);
    font.setPixelSize(200);
    QPainterPath p;
    p.addText(0, 0, font, QString(QChar(code)));
    return fitted(p, cx, cy, height, maxWidth);
}

// (x, y) is the tip and size the length from tip to base. The angle is measured with y pointing
// down, so 0 is right, 90 down, 180 left and -90 up, the reverse of the turning sense in arc().
QPainterPath arrowHead(double x, double y, double angleDeg, double size = 4.2)
{
    const double a = angleDeg * M_PI / 180;
    const QPointF tip(x, y);
    const QPointF back(x - size * std::cos(a), y - size * std::sin(a));
    // The base is 1.24 times the length. Tip (2.5, 7.5), angle 180 and size 5 put the base at x =
    // 7.5, from y = 4.4 to 10.6.
    const QPointF side(-std::sin(a) * size * 0.62, std::cos(a) * size * 0.62);
    return polygon({tip, back + side, back - side});
}

// A straight arrow whose head ends at (x2, y2).
QPainterPath arrow(double x1, double y1, double x2, double y2, double w = lineWidth, double head = 4.2)
{
    const double angle = std::atan2(y2 - y1, x2 - x1) * 180 / M_PI;
    const double a = angle * M_PI / 180;
    // The shaft stops 0.6 of the head's length before the tip, where the triangle is already wider
    // than the shaft, so its flat end is hidden and the tip stays pointed. An arrow from (3, 10)
    // to (17, 10) has its shaft end at x = 14.48 and the base of its head at 12.8.
    QPainterPath p = line(x1, y1, x2 - std::cos(a) * head * 0.6, y2 - std::sin(a) * head * 0.6, w, Qt::FlatCap);
    return p.united(arrowHead(x2, y2, angle, head));
}

// A note: head centred at (x, y), stem up to y - stem (0: none), `flags`
// flags; hollow heads for half and whole notes.
QPainterPath note(double x, double y, double stem, int flags, bool hollow = false, double scale = 1)
{
    QPainterPath head;
    QTransform t;
    t.translate(x, y);
    // With y pointing down, a negative angle lifts the right end of the head. The rotation is
    // applied before the translation, so the ellipse turns about its own centre.
    t.rotate(-22);
    QPainterPath ellipse;
    ellipse.addEllipse(QPointF(0, 0), 3.1 * scale, 2.15 * scale);
    // The hole is flatter than the head and leaves a rim of 1.1 at the ends and 1.2 above and
    // below, before scaling.
    if (hollow) {
        QPainterPath inner;
        inner.addEllipse(QPointF(0, 0), 2.0 * scale, 0.95 * scale);
        ellipse = ellipse.subtracted(inner);
    }
    head = t.map(ellipse);
    if (stem > 0) {
        // Slightly inside the right end of the head, and starting 0.6 above its centre, so that
        // stem and head overlap and join without a gap.
        const double sx = x + 2.55 * scale;
        head = head.united(line(sx, y - 0.6 * scale, sx, y - stem, 1.35 * scale, Qt::FlatCap));
        for (int f = 0; f < flags; ++f) {
            // Flags are stacked downwards from the top of the stem, 2.6 apart. For y = 15, a stem
            // of 13 and two flags at scale 1 they start at y = 2 and 4.6.
            const double fy = y - stem + f * 2.6 * scale;
            QPainterPath flag(QPointF(sx, fy));
            flag.cubicTo(QPointF(sx + 0.4 * scale, fy + 2.2 * scale), QPointF(sx + 4.4 * scale, fy + 2.8 * scale),
                         QPointF(sx + 3.2 * scale, fy + 6.4 * scale));
            head = head.united(stroked(flag, 1.3 * scale));
        }
    }
    return head;
}

// A page outline with a folded corner.
QPainterPath page(double x, double y, double w, double h, double w2 = lineWidth)
{
    // The fold takes 32 percent of the shorter side. page(4, 2, 12, 16) has a fold of 3.84, so the
    // slanted corner runs from (12.16, 2) to (16, 5.84); the thinner second line draws the
    // turned-down flap.
    const double fold = std::min(w, h) * 0.32;
    QPainterPath p = polyline({{x, y}, {x + w - fold, y}, {x + w, y + fold}, {x + w, y + h}, {x, y + h}}, true, w2);
    p = p.united(polyline({{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}}, false, w2 * 0.8));
    return p;
}

// top is the middle of the first line and the last one lies (count - 1) * gap below: four lines
// from 6.5 with gap 2.3 end at 13.4. Flat caps keep the ends flush with x1 and x2, so barlines can
// close them off.
QPainterPath staffLines(double x1, double x2, double top, int count, double gap, double w = 1.0)
{
    QPainterPath p;
    for (int i = 0; i < count; ++i)
        p = p.united(line(x1, top + i * gap, x2, top + i * gap, w, Qt::FlatCap));
    return p;
}

// Badges sit in the lower right corner with a clear ring around them.
void badge(Icon& icon, const QPainterPath& mark, double cx = 15, double cy = 15, double r = 5.2)
{
    // The clearing must come before the mark, or it would erase the mark too. The default disc
    // covers 9.8 to 20.2 both ways, out to the edges of the grid. Shapes added after the badge can
    // run into the clear ring, so the callers place the badge last.
    icon.cut(disc(cx, cy, r));
    icon.add(mark);
}

// s is the arm length without its round cap. The default arm reaches 3.4 + 0.95 = 4.35 from the
// centre, which leaves 0.85 free inside the badge's radius of 5.2.
QPainterPath plusMark(double cx = 15, double cy = 15, double s = 3.4)
{
    return line(cx - s, cy, cx + s, cy, 1.9).united(line(cx, cy - s, cx, cy + s, 1.9));
}

QPainterPath minusMark(double cx = 15, double cy = 15, double s = 3.4)
{
    return line(cx - s, cy, cx + s, cy, 1.9);
}

// Here s is the offset along both axes, so the diagonal arm is longer than s: 2.9 gives about 4.1,
// plus the cap of 0.95 about 5.05, just within the default badge. Raising s to that of plusMark()
// would overrun it.
QPainterPath crossMark(double cx = 15, double cy = 15, double s = 2.9)
{
    return line(cx - s, cy - s, cx + s, cy + s, 1.9).united(line(cx - s, cy + s, cx + s, cy - s, 1.9));
}

// r is the reach of the teeth. The body spans 0.41 r to 0.83 r and the teeth start at 0.6 r,
// inside it, so they fuse with it. For r = 8 that is a hole of radius 3.28, a body out to 6.64 and
// teeth out to 8.
QPainterPath gear(double cx, double cy, double r)
{
    QPainterPath p = ring(cx, cy, r * 0.62, r * 0.42);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p = p.united(line(cx + std::cos(a) * r * 0.6, cy + std::sin(a) * r * 0.6, cx + std::cos(a) * r,
                          cy + std::sin(a) * r, r * 0.38, Qt::FlatCap));
    }
    return p;
}

QPainterPath pencil(double x1, double y1, double x2, double y2, double w = 2.6)
{
    // The point of the pencil is at (x2, y2). Body and triangle meet at the same base line, 2.6
    // before the point, so the whole pencil has to be longer than that.
    const double a = std::atan2(y2 - y1, x2 - x1);
    const double tip = 2.6;
    QPainterPath body = line(x1, y1, x2 - std::cos(a) * tip, y2 - std::sin(a) * tip, w, Qt::FlatCap);
    const QPointF side(-std::sin(a) * w / 2, std::cos(a) * w / 2);
    const QPointF base(x2 - std::cos(a) * tip, y2 - std::sin(a) * tip);
    return body.united(polygon({QPointF(x2, y2), base + side, base - side}));
}

QPainterPath magnifier(double cx, double cy, double r)
{
    // The handle leaves towards the lower right. An offset of 0.72 r on both axes is about 1.02 r
    // along the diagonal, so it starts right on the ring without showing inside the lens.
    return ring(cx, cy, r, 1.5).united(line(cx + r * 0.72, cy + r * 0.72, cx + r * 1.75, cy + r * 1.75, 2.2));
}

QPainterPath codaSymbol(double cx, double cy, double r)
{
    QPainterPath p;
    QTransform t;
    QPainterPath e;
    // An upright oval with a wall of 1.1, made by subtracting a smaller one. The cross reaches
    // beyond it, to 1.25 r sideways and 1.3 r up and down, so r = 6 at the centre fills 2.2 to
    // 17.8 vertically. Leave room for that when placing two side by side.
    e.addEllipse(QPointF(0, 0), r * 0.72, r);
    QPainterPath inner;
    inner.addEllipse(QPointF(0, 0), r * 0.72 - 1.1, r - 1.1);
    t.translate(cx, cy);
    p = t.map(e.subtracted(inner));
    p = p.united(line(cx - r * 1.25, cy, cx + r * 1.25, cy, 1.1, Qt::FlatCap));
    p = p.united(line(cx, cy - r * 1.3, cx, cy + r * 1.3, 1.1, Qt::FlatCap));
    return p;
}

QPainterPath segnoSymbol(double cx, double cy, double h)
{
    // Built from a serif S, a rising slash and two dots, with offsets proportional to h. The slash
    // width and the dot radius are fixed, so small symbols look relatively heavier.
    QPainterPath p = text(QStringLiteral("S"), cx, cy, h, 1e9, true, false, true);
    p = p.united(line(cx - h * 0.42, cy + h * 0.5, cx + h * 0.42, cy - h * 0.5, 1.1));
    p = p.united(disc(cx - h * 0.42, cy + h * 0.05, 0.85)).united(disc(cx + h * 0.42, cy - h * 0.05, 0.85));
    return p;
}

QPainterPath dynamicText(const QString& marks, double cx = 10, double cy = 10, double height = 11)
{
    // The width limit of 19 keeps long marks inside the 20-unit grid: they are reduced in height
    // instead of running over the edge.
    return text(marks, cx, cy, height, 19, true, true, true);
}

// A bar of a staff: two barlines with three staff lines between them.
QPainterPath barBox(double x1, double x2, double top = 5, double bottom = 15)
{
    QPainterPath p = line(x1, top, x1, bottom, 1.4, Qt::FlatCap).united(line(x2, top, x2, bottom, 1.4, Qt::FlatCap));
    // The lines divide the height into four equal gaps, with the first and last on the ends of the
    // barlines; the default 5 to 15 puts them at 5, 7.5, 10, 12.5 and 15.
    const double gap = (bottom - top) / 4;
    for (int i = 0; i < 5; ++i)
        p = p.united(line(x1, top + i * gap, x2, top + i * gap, 0.9, Qt::FlatCap));
    return p;
}

QPainterPath repeatSign(bool open, double cx = 10)
{
    // The closing sign is the opening one mirrored about cx. With cx = 10 the thick bar, thin bar
    // and dots stand at 6, 9.2 and 12.6 when open, and at 14, 10.8 and 7.4 when closed.
    const double thick = open ? cx - 4 : cx + 4;
    const double thin = open ? cx - 0.8 : cx + 0.8;
    const double dots = open ? cx + 2.6 : cx - 2.6;
    return box(thick - 1.4, 3, 2.8, 14)
        .united(line(thin, 3, thin, 17, 1.1, Qt::FlatCap))
        .united(disc(dots, 8, 1.4))
        .united(disc(dots, 12, 1.4));
}

QPainterPath tupletBracket(const QString& number)
{
    // The two halves of the bracket leave the middle from 6.5 to 13.5 for the number, which
    // shrinks when it would be wider than 7.5 at its height of 8. The space below y = 11 is free
    // for note heads.
    QPainterPath p = polyline({{2.5, 11}, {2.5, 7}, {6.5, 7}}, false, 1.4);
    p = p.united(polyline({{13.5, 7}, {17.5, 7}, {17.5, 11}}, false, 1.4));
    return p.united(text(number, 10, 7, 8, 7.5));
}

QPainterPath fingerCircle(const QString& label)
{
    return ring(10, 10, 7.4, 1.5).united(text(label, 10, 10, 8.5, 9, false, false, true));
}

QPainterPath staffSlash()
{
    return line(3, 17, 17, 3, 2.0);
}

QPainterPath monitor()
{
    return frame(2, 3, 16, 11, 1.5, 1.2).united(line(10, 14.5, 10, 17, 1.6)).united(line(6.5, 17.5, 13.5, 17.5, 1.6));
}

QPainterPath tracks()
{
    return box(2, 3.5, 16, 2.6, 0.8).united(box(2, 8.7, 16, 2.6, 0.8)).united(box(2, 13.9, 16, 2.6, 0.8));
}

QPainterPath flag(double x = 5, double y = 2.5)
{
    QPainterPath pole = line(x, y, x, y + 15, 1.6, Qt::FlatCap);
    // The cloth starts 0.5 right of the pole's middle, inside its half width of 0.8, so the two
    // overlap. The point at x + 7.2 makes the notch in the free end.
    QPainterPath cloth(QPointF(x + 0.5, y));
    cloth.lineTo(x + 10, y + 0.8);
    cloth.lineTo(x + 7.2, y + 3.8);
    cloth.lineTo(x + 10, y + 6.8);
    cloth.lineTo(x + 0.5, y + 7.2);
    cloth.closeSubpath();
    return pole.united(cloth);
}

QPainterPath toolbarStrip(double y)
{
    return frame(2, y, 16, 5, 1.3, 1.2);
}

QPainterPath fretboard(double x, double y, double w, double h)
{
    // The inner lines split the board into four columns and three rows; the frame itself supplies
    // the outer lines. Dots meant for a string or a fret space have to be computed from w / 4 and
    // h / 3.
    QPainterPath p = frame(x, y, w, h, 1.3);
    for (int i = 1; i < 4; ++i)
        p = p.united(line(x + i * w / 4, y, x + i * w / 4, y + h, 1.0, Qt::FlatCap));
    for (int i = 1; i < 3; ++i)
        p = p.united(line(x, y + i * h / 3, x + w, y + i * h / 3, 0.8, Qt::FlatCap));
    return p;
}

QPainterPath keys(double x, double y, double w, double h, int white)
{
    QPainterPath p = frame(x, y, w, h, 1.3);
    // white must be at least 1, as it divides the width.
    const double k = w / white;
    for (int i = 1; i < white; ++i)
        p = p.united(line(x + i * k, y, x + i * k, y + h, 1.0, Qt::FlatCap));
    for (int i = 1; i < white; ++i) {
        // Boundary i lies between white keys i and i + 1, counted from C. There is no black key
        // between E and F (i = 3) or B and C (i = 7), and the pattern repeats after seven keys.
        // Seven white keys get black ones at 1, 2, 4, 5 and 6.
        if (i % 7 == 3 || i % 7 == 0)
            continue;
        p = p.united(box(x + i * k - k * 0.32, y, k * 0.64, h * 0.58));
    }
    return p;
}

QPainterPath tabStaff(double x1, double x2, double top, int lines, double gap)
{
    return staffLines(x1, x2, top, lines, gap, 0.9);
}

QPainterPath speaker(double x = 2)
{
    QPainterPath p = polygon({{x, 7.5}, {x + 3.5, 7.5}, {x + 8, 3.5}, {x + 8, 16.5}, {x + 3.5, 12.5}, {x, 12.5}});
    // Both waves are arcs around the mouth of the cone, from 45 degrees below to 45 above the
    // horizontal. The outer one has its middle at x + 15.5, so a larger x than the default soon
    // pushes it off the grid.
    p = p.united(arc(x + 8, 10, 4.2, 4.2, -45, 90, 1.5)).united(arc(x + 8, 10, 7.5, 7.5, -45, 90, 1.5));
    return p;
}

QPainterPath metronome()
{
    QPainterPath p = polyline({{7, 3}, {13, 3}, {16.5, 17}, {3.5, 17}}, true, 1.5);
    return p.united(line(10, 14, 14.5, 5, 1.5)).united(line(5, 13.5, 15, 13.5, 1.2, Qt::FlatCap));
}

QPainterPath dinSocket()
{
    QPainterPath p = ring(10, 10, 7.4, 1.6);
    for (int i = 0; i < 5; ++i) {
        // Five pins at 200, 235, 270, 305 and 340 degrees. Subtracting the sine turns the angles
        // counterclockwise on a downward y axis, so the pins lie in the lower half, the middle one
        // at (10, 14.3).
        const double a = (200 + i * 35) * M_PI / 180;
        p = p.united(disc(10 + std::cos(a) * 4.3, 10 - std::sin(a) * 4.3, 1.1));
    }
    return p.united(box(8.8, 2.6, 2.4, 2.0));
}

QPainterPath screenArrow(bool vertical)
{
    // The arrows are sized to stay within the screen opening, which spans 2.75 to 17.25 across and
    // 3.75 to 13.25 down.
    QPainterPath p = monitor();
    if (vertical)
        return p.united(arrow(10, 5.5, 10, 12.6, 1.3, 3.2)).united(line(10, 5.5, 10, 4.6, 1.3));
    return p.united(arrow(5, 8.5, 15.2, 8.5, 1.3, 3.2));
}

QPainterPath zigzag(double x, double y1, double y2)
{
    QPainterPath p(QPointF(x, y1));
    bool right = true;
    // Adds a point every 2 units, 1.4 to the right and left in turn, starting on the centre line
    // at y1. From 2 to 14 that makes six points, and the last one is off centre, where the callers
    // cover it with or lead it into an arrow head.
    for (double y = y1 + 2; y <= y2; y += 2) {
        p.lineTo(x + (right ? 1.4 : -1.4), y);
        right = !right;
    }
    return stroked(p, 1.2);
}

QPainterPath wave(double x1, double x2, double y, double amplitude, double w)
{
    QPainterPath p(QPointF(x1, y));
    const double period = 4.0;
    // Draws whole periods of 4 units. The 0.01 keeps rounding from adding one too many when the
    // span is an exact multiple: 2 to 18 gives four periods. Other spans run past x2, as 5 to 16
    // gives three and ends at 17.
    for (double x = x1; x < x2 - 0.01; x += period) {
        // Both control points share one position, and such a curve reaches three quarters of their
        // height. The factor 1.3 makes up for it: 0.75 * 1.3 = 0.975 of the amplitude. The first
        // half rises and the second falls.
        p.cubicTo(QPointF(x + period * 0.25, y - amplitude * 1.3), QPointF(x + period * 0.25, y - amplitude * 1.3),
                  QPointF(x + period * 0.5, y));
        p.cubicTo(QPointF(x + period * 0.75, y + amplitude * 1.3), QPointF(x + period * 0.75, y + amplitude * 1.3),
                  QPointF(x + period, y));
    }
    return stroked(p, w);
}

// bottom is a key word, not the text to draw: it must be "coda", "codas" or "fine", spelled as in
// the directions table in icons(). With another word only the upper text appears.
QPainterPath directionIcon(const QString& top, const QString& bottom)
{
    QPainterPath p = text(top, 10, 5, 6.5, 19, true, false, true);
    if (bottom == QLatin1String("coda"))
        p = p.united(codaSymbol(10, 14, 3.8));
    else if (bottom == QLatin1String("codas"))
        p = p.united(codaSymbol(6, 14, 3.2)).united(codaSymbol(14, 14, 3.2));
    else if (bottom == QLatin1String("fine"))
        p = p.united(text(QStringLiteral("Fine"), 10, 14.2, 6.2, 18, true, true, true));
    return p;
}

QPainterPath beamed(int beams, bool broken = false)
{
    // The heads are drawn without stems because both stems have to end in the common beam. They
    // stand 2.5 right of the head centres and stop at y = 4, inside the beam that covers 3 to 5.2.
    QPainterPath p = note(5, 15, 0, 0).united(note(14, 15, 0, 0));
    p = p.united(line(7.5, 14.4, 7.5, 4, 1.35, Qt::FlatCap)).united(line(16.5, 14.4, 16.5, 4, 1.35, Qt::FlatCap));
    p = p.united(box(7, 3, 10, 2.2));
    if (beams > 1) {
        // A broken second beam leaves only a stub 3.2 long at both stems. The flag has no effect
        // with a single beam, and more than two beams look the same as two.
        if (broken)
            p = p.united(box(7, 6.2, 3.2, 2.0)).united(box(13.8, 6.2, 3.2, 2.0));
        else
            p = p.united(box(7, 6.2, 10, 2.0));
    }
    return p;
}

using Draw = std::function<void(Icon&)>;

// Maps icon names to drawing functions, without drawing anything yet; main() runs them one by one
// and uses the name as the PNG's file name. The functions outlive this call, so what they need
// from it must be captured by value.
std::map<QString, Draw> icons()
{
    std::map<QString, Draw> m;
    // The name is copied into the key, so a temporary string may be passed. Assigning through []
    // means that a name used twice silently keeps the later drawing.
    auto put = [&m](const char* name, Draw draw) { m[QLatin1String(name)] = std::move(draw); };
    // For icons made of a single path. Icons that need cut() or badge() use put() and work on the
    // Icon itself, since a knock-out depends on the order of steps.
    auto simple = [&put](const char* name, std::function<QPainterPath()> shape) {
        put(name, [shape](Icon& i) { i.add(shape()); });
    };

    // Files.
    simple("File_New", [] { return page(4, 2, 12, 16); });
    simple("File_Open", [] {
        QPainterPath back = polyline({{2, 16}, {2, 4}, {7, 4}, {9, 6}, {16, 6}, {16, 8.5}}, false, 1.6);
        return back.united(polyline({{2, 16}, {5, 9}, {18.5, 9}, {15.5, 16}}, true, 1.6));
    });
    simple("File_Save", [] {
        return frame(3, 3, 14, 14, 1.6, 1.2).united(box(6, 3, 8, 4.6)).united(frame(6, 10.5, 8, 6.5, 1.3));
    });
    put("File_SaveAs", [](Icon& i) {
        i.add(frame(3, 3, 14, 14, 1.6, 1.2).united(box(6, 3, 8, 4.6)).united(frame(6, 10.5, 8, 6.5, 1.3)));
        // The pencil's corners lie about 5.1 from the centre, so the cleared disc is widened from
        // 5.2 to 5.6 to keep a visible gap.
        badge(i, pencil(11.5, 18.5, 18.5, 11.5), 15, 15, 5.6);
    });
    // Kept as a function so that the plain icon and the one with the gear share the same printer.
    auto printer = [] {
        return frame(2.5, 8, 15, 6.5, 1.5, 1.2).united(frame(5.5, 3, 9, 5, 1.3)).united(box(5, 12.5, 10, 5.5)
                                                                                        .subtracted(box(6.3, 13, 7.4, 3.8)))
            .united(disc(15, 10.3, 0.9));
    };
    simple("File_Print", printer);
    put("File_PrintSetup", [printer](Icon& i) {
        i.add(printer());
        badge(i, gear(15, 15, 4.4));
    });
    put("File_PrintPreview", [](Icon& i) {
        i.add(page(3, 2, 11, 15));
        // The disc is centred between lens and handle, at 14.5 rather than on the lens at 13.2, so
        // that it clears the ground for both.
        badge(i, magnifier(13.2, 13.2, 3.0), 14.5, 14.5, 5.6);
    });
    simple("File_PageSetup", [] {
        QPainterPath p = page(4, 2, 12, 16);
        for (double y = 6; y < 15; y += 2.5)
            p = p.united(line(6.8, y, 13.2, y, 1.1, Qt::FlatCap));
        return p;
    });
    simple("File_ScoreInformation", [] {
        return ring(10, 10, 7.6, 1.6).united(disc(10, 5.9, 1.3)).united(line(10, 8.6, 10, 14.6, 2.1, Qt::FlatCap));
    });
    // The content joins the page before the cut, so the cleared disc takes a bite out of both and
    // the arrow stays readable. For an import the arrow comes from the right and points into the
    // page; for an export it points out of it.
    auto exportIcon = [&put](const char* name, std::function<QPainterPath()> content, bool import) {
        put(name, [content, import](Icon& i) {
            i.add(page(2.5, 2, 11.5, 15.5).united(content()));
            i.cut(disc(15.5, 14.5, 5.2));
            i.add(import ? arrow(19, 14.5, 12.2, 14.5, 1.7, 4) : arrow(12, 14.5, 19, 14.5, 1.7, 4));
        });
    };
    exportIcon("File_Export_MIDI", [] { return note(7.2, 11.5, 6, 1, false, 0.75); }, false);
    exportIcon("File_Import_MIDI", [] { return note(7.2, 11.5, 6, 1, false, 0.75); }, true);
    exportIcon("File_Export_ASCII", [] { return staffLines(5, 11, 6.5, 4, 2.3, 0.9); }, false);
    exportIcon("File_Export_PNG", [] {
        return polygon({{4.5, 14}, {7.5, 9}, {9.5, 12}, {10.5, 10.5}, {12, 14}}).united(disc(9.5, 7, 1.3));
    }, false);
    exportIcon("File_Export_PDF", [] { return text(QStringLiteral("P"), 7.8, 10.5, 7, 6); }, false);
    simple("File_Exit", [] {
        return polyline({{11, 6}, {11, 3}, {3, 3}, {3, 17}, {11, 17}, {11, 14}}, false, 1.6)
            .united(arrow(7, 10, 18.5, 10, 1.8, 4.5));
    });

    // Editing.
    simple("Edit_Undo", [] {
        // The curve starts at x = 6, under the arrow head, whose base is at 7.5. Edit_Redo is the
        // same drawing mirrored about x = 10, every x replaced by 20 - x; change both together.
        QPainterPath p(QPointF(6, 7.5));
        p.cubicTo(QPointF(12, 7.5), QPointF(17, 8), QPointF(16.5, 12.5));
        p.cubicTo(QPointF(16, 16), QPointF(12, 16.5), QPointF(9, 16.5));
        return stroked(p, 1.8).united(arrowHead(2.5, 7.5, 180, 5));
    });
    simple("Edit_Redo", [] {
        QPainterPath p(QPointF(14, 7.5));
        p.cubicTo(QPointF(8, 7.5), QPointF(3, 8), QPointF(3.5, 12.5));
        p.cubicTo(QPointF(4, 16), QPointF(8, 16.5), QPointF(11, 16.5));
        return stroked(p, 1.8).united(arrowHead(17.5, 7.5, 0, 5));
    });
    simple("Edit_Cut", [] {
        return ring(6, 15, 2.6, 1.5).united(ring(14, 15, 2.6, 1.5)).united(line(7.6, 12.8, 14.5, 2.5, 1.6))
            .united(line(12.4, 12.8, 5.5, 2.5, 1.6));
    });
    simple("Edit_Copy", [] { return frame(2.5, 2.5, 10, 12, 1.4, 1).united(box(7, 6.5, 11, 12.5, 1).subtracted(box(8.4, 7.9, 8.2, 9.7))); });
    simple("Edit_Paste", [] {
        QPainterPath board = frame(3, 4, 12, 14, 1.5, 1.2).united(box(6, 2.2, 6, 3.2, 1));
        return board.united(box(9, 9, 9, 10.5, 0.8).subtracted(box(10.3, 10.3, 6.4, 7.9)));
    });
    simple("Edit_SelectAll", [] {
        QPainterPath p;
        // One loop draws the dashes of the four sides, using x as the running position along the
        // edge. Dashes and gaps are both 1.7, giving five dashes a side that start at 2.5, 5.9,
        // 9.3, 12.7 and 16.1.
        for (double x = 2.5; x < 17; x += 3.4) {
            p = p.united(line(x, 2.5, x + 1.7, 2.5, 1.4, Qt::FlatCap)).united(line(x, 17.5, x + 1.7, 17.5, 1.4, Qt::FlatCap));
            p = p.united(line(2.5, x, 2.5, x + 1.7, 1.4, Qt::FlatCap)).united(line(17.5, x, 17.5, x + 1.7, 1.4, Qt::FlatCap));
        }
        return p.united(box(6, 6, 8, 8));
    });

    // Voices.
    simple("Voice_Edit_1", [] { return ring(10, 10, 7.4, 1.5).united(text(QStringLiteral("1"), 10, 10, 8.6)); });
    simple("Voice_Edit_2", [] { return ring(10, 10, 7.4, 1.5).united(text(QStringLiteral("2"), 10, 10, 8.6)); });
    simple("Voice_GrayInactive", [] { return note(6, 14, 10, 0).united(note(14, 14, 10, 0, true)); });
    put("Voice_MoveNoteToActive", [](Icon& i) {
        i.add(note(6, 13, 10, 0));
        i.add(arrow(9.5, 15.5, 18.5, 15.5, 1.6, 4));
    });

    // Tracks.
    put("Track_Insert", [](Icon& i) {
        i.add(tracks());
        badge(i, plusMark());
    });
    put("Track_Remove", [](Icon& i) {
        i.add(tracks());
        badge(i, minusMark());
    });
    put("Track_MoveUp", [](Icon& i) {
        // The bars are shorter than those of tracks(), ending at x = 11, because the arrow head at
        // 15.5 reaches left to about 12.5.
        i.add(box(2, 3.5, 9, 2.6, 0.8).united(box(2, 8.7, 9, 2.6, 0.8)).united(box(2, 13.9, 9, 2.6, 0.8)));
        i.add(arrow(15.5, 17, 15.5, 3, 1.8, 4.8));
    });
    put("Track_MoveDown", [](Icon& i) {
        i.add(box(2, 3.5, 9, 2.6, 0.8).united(box(2, 8.7, 9, 2.6, 0.8)).united(box(2, 13.9, 9, 2.6, 0.8)));
        i.add(arrow(15.5, 3, 15.5, 17, 1.8, 4.8));
    });
    put("Track_Properties", [](Icon& i) {
        i.add(tracks());
        badge(i, gear(15, 15, 4.4));
    });
    simple("Track_Instrument", [] {
        QPainterPath body;
        body.addEllipse(QPointF(6.5, 14), 4.3, 3.8);
        body = body.united(disc(9.3, 10.6, 3.1));
        body = body.subtracted(disc(7.6, 12.6, 1.3));
        return body.united(line(9.6, 10.3, 16.5, 3.4, 1.7, Qt::FlatCap)).united(line(15.5, 2.6, 18.3, 5.4, 2.4));
    });
    auto verticalSkip = [](bool up, bool toEnd) {
        // When an end bar is drawn, the tip is pulled back by 3 so that it does not touch the bar:
        // going up it stops at 6 and the bar covers 2 to 4.
        QPainterPath p = up ? arrow(10, 17, 10, toEnd ? 6 : 3, 1.9, 5.5) : arrow(10, 3, 10, toEnd ? 14 : 17, 1.9, 5.5);
        if (toEnd)
            p = p.united(up ? line(4, 3, 16, 3, 2.0, Qt::FlatCap) : line(4, 17, 16, 17, 2.0, Qt::FlatCap));
        return p;
    };
    simple("Track_First", [verticalSkip] { return verticalSkip(true, true); });
    simple("Track_Previous", [verticalSkip] { return verticalSkip(true, false); });
    simple("Track_GoToP", [verticalSkip] { return verticalSkip(true, false); });
    simple("Track_Next", [verticalSkip] { return verticalSkip(false, false); });
    simple("Track_GoToN", [verticalSkip] { return verticalSkip(false, false); });
    simple("Track_Last", [verticalSkip] { return verticalSkip(false, true); });

    // Bars.
    put("Bar_Insert", [](Icon& i) {
        i.add(barBox(2.5, 13));
        badge(i, plusMark());
    });
    put("Bar_InsertAfter", [](Icon& i) {
        i.add(barBox(2, 9));
        i.add(plusMark(14.5, 10, 3.6));
    });
    put("Bar_Delete", [](Icon& i) {
        i.add(barBox(2.5, 13));
        badge(i, crossMark());
    });
    put("Bar_Clear", [](Icon& i) {
        i.add(barBox(2.5, 17.5));
        // The disc of radius 5 clears the bar's lines behind the sign, whose outer edge is at 4.2,
        // so a gap of 0.8 surrounds it.
        i.cut(disc(10, 10, 5));
        i.add(ring(10, 10, 3.5, 1.4).united(line(7, 13, 13, 7, 1.4)));
    });
    auto horizontalSkip = [](bool left, bool toEnd) {
        // The sideways counterpart of verticalSkip, with the same pull-back of 3 units before an
        // end bar.
        QPainterPath p = left ? arrow(17, 10, toEnd ? 6 : 3, 10, 1.9, 5.5) : arrow(3, 10, toEnd ? 14 : 17, 10, 1.9, 5.5);
        if (toEnd)
            p = p.united(left ? line(3, 4, 3, 16, 2.0, Qt::FlatCap) : line(17, 4, 17, 16, 2.0, Qt::FlatCap));
        return p;
    };
    simple("Bar_First", [horizontalSkip] { return horizontalSkip(true, true); });
    simple("Bar_Previous", [horizontalSkip] { return horizontalSkip(true, false); });
    simple("Bar_Next", [horizontalSkip] { return horizontalSkip(false, false); });
    simple("Bar_Last", [horizontalSkip] { return horizontalSkip(false, true); });

    // Bar notation.
    simple("BarNotation_RepeatOpen", [] { return repeatSign(true); });
    simple("BarNotation_RepeatClose", [] { return repeatSign(false); });
    simple("BarNotation_DoubleBar", [] {
        return line(8, 3, 8, 17, 1.4, Qt::FlatCap).united(line(12, 3, 12, 17, 1.4, Qt::FlatCap));
    });
    // Shared by two names, because the same command picture is wanted under both. The helpers
    // below that are passed to simple() twice work the same way.
    auto endings = [] {
        return polyline({{3, 17}, {3, 4}, {17.5, 4}}, false, 1.5).united(text(QStringLiteral("1."), 9, 10.5, 7.5, 9));
    };
    simple("BarNotation_AlternateEndings", endings);
    simple("Bar_AlternateEndings", endings);
    // Two figures 7.6 high fill 1.8 to 9.4 and 10.6 to 18.2, leaving a gap of 1.2 between them.
    simple("BarNotation_TimeSignature", [] { return glyph(52, 10, 5.6, 7.6).united(glyph(52, 10, 14.4, 7.6)); });
    simple("BarNotation_KeySignature", [] { return glyph(68, 7, 9, 14, 6).united(glyph(68, 13.5, 11, 14, 6)); });
    simple("BarNotation_TripletFeel", [] { return glyph(100, 10, 10, 15, 18.5); });
    auto breakLine = [] {
        // The line ends at x = 6, inside the head that reaches from 2.5 to 7.7, so no seam shows.
        QPainterPath p = polyline({{16, 4}, {16, 12}, {6, 12}}, false, 1.8);
        return p.united(arrowHead(2.5, 12, 180, 5.2));
    };
    simple("BarNotation_ForceBreakLine", breakLine);
    simple("Bar_ForceBreakLine", breakLine);
    put("BarNotation_PreventBreakLine", [breakLine](Icon& i) {
        i.add(breakLine());
        // Cuts a band 3.8 wide along the same diagonal as the 1.6 line added next, which leaves
        // 1.1 clear on both sides. Without the cut the black slash would merge with the black
        // drawing. The other crossed-out icons follow this pattern.
        i.cut(stroked(linePath(3, 17.5, 17, 2.5), 3.8));
        i.add(line(3, 17.5, 17, 2.5, 1.6));
    });
    put("Bar_PreventBreakLine", [breakLine](Icon& i) {
        i.add(breakLine());
        i.cut(stroked(linePath(3, 17.5, 17, 2.5), 3.8));
        i.add(line(3, 17.5, 17, 2.5, 1.6));
    });
    put("BarNotation_ResetLineBreaks", [breakLine](Icon& i) {
        i.add(breakLine());
        // The head sits on the arc's start at 60 degrees, near (16.5, 12.4), and points against
        // the direction in which the arc is drawn, so the circle reads as turning clockwise.
        badge(i, arc(15, 15, 3, 3, 60, 270, 1.5).united(arrowHead(16.6, 12.3, 20, 3)));
    });
    simple("BarNotation_Coda", [] { return codaSymbol(10, 10, 6); });
    simple("Bar_Direction", [] { return codaSymbol(10, 10, 6); });
    simple("BarNotation_DoubleCoda", [] { return codaSymbol(5.8, 10, 4.2).united(codaSymbol(14.2, 10, 4.2)); });
    simple("BarNotation_Segno", [] { return segnoSymbol(10, 10, 14); });
    simple("BarNotation_SegnoSegno", [] { return segnoSymbol(5.6, 10, 10).united(segnoSymbol(14.4, 10, 10)); });
    simple("BarNotation_Fine", [] { return text(QStringLiteral("Fine"), 10, 10, 9, 18.5, true, true, true); });
    // Icon name, upper text, and the key word that directionIcon() turns into the lower part.
    const std::pair<const char*, std::pair<const char*, const char*>> directions[] = {
        {"BarNotation_DaCapo", {"D.C.", ""}},
        {"BarNotation_DaCapoAlCoda", {"D.C.", "coda"}},
        {"BarNotation_DaCapoAlDoubleCoda", {"D.C.", "codas"}},
        {"BarNotation_DaCapoAlFine", {"D.C.", "fine"}},
        {"BarNotation_DaSegno", {"D.S.", ""}},
        {"BarNotation_DaSegnoAlCoda", {"D.S.", "coda"}},
        {"BarNotation_DaSegnoAlDoubleCoda", {"D.S.", "codas"}},
        {"BarNotation_DaSegnoAlFine", {"D.S.", "fine"}},
        {"BarNotation_DaSegnoSegno", {"D.S.S.", ""}},
        {"BarNotation_DaSegnoSegnoAlCoda", {"D.S.S.", "coda"}},
        {"BarNotation_DaSegnoSegnoAlDoubleCoda", {"D.S.S.", "codas"}},
        {"BarNotation_DaSegnoSegnoAlFine", {"D.S.S.", "fine"}},
        {"BarNotation_DaCoda", {"Da", "coda"}},
        {"BarNotation_DaDoubleCoda", {"Da", "codas"}},
    };
    for (const auto& [name, texts] : directions) {
        // Copies into plain variables, since a lambda cannot portably capture the names of a
        // structured binding before C++20; the loops below do the same.
        const QString top = QLatin1String(texts.first);
        const QString bottom = QLatin1String(texts.second);
        simple(name, [top, bottom] {
            // Without a lower part the text is centred and drawn 8 high, instead of 6.5 in the
            // upper half.
            if (bottom.isEmpty())
                return text(top, 10, 10, 8, 18.5, true, false, true);
            return directionIcon(top, bottom);
        });
    }

    // Beats.
    put("Beat_Insert", [](Icon& i) {
        i.add(note(6, 14, 11, 0));
        badge(i, plusMark());
    });
    put("Beat_Delete", [](Icon& i) {
        i.add(note(6, 14, 11, 0));
        badge(i, crossMark());
    });
    simple("Beat_Text", [] { return text(QStringLiteral("T"), 10, 10, 14, 1e9, true, false, true); });
    simple("Beat_ChordDiagram", [] {
        QPainterPath p = frame(4, 4, 12, 13, 1.2);
        p = p.united(box(3.4, 3, 13.2, 2.2));
        for (int s = 1; s < 4; ++s)
            p = p.united(line(4 + s * 3, 4, 4 + s * 3, 17, 0.9, Qt::FlatCap));
        // 13.0 keeps the division in floating point: the lines fall at 8.33 and 12.67, where whole
        // numbers would give 8 and 12 and uneven rows.
        for (int f = 1; f < 3; ++f)
            p = p.united(line(4, 4 + f * 13.0 / 3, 16, 4 + f * 13.0 / 3, 0.9, Qt::FlatCap));
        return p.united(disc(7, 6.6, 1.5)).united(disc(13, 11, 1.5)).united(disc(10, 11, 1.5));
    });
    auto mixer = [] {
        QPainterPath p = line(5, 3, 5, 17, 1.2).united(line(10, 3, 10, 17, 1.2)).united(line(15, 3, 15, 17, 1.2));
        return p.united(box(3, 11, 4, 2.6, 0.7)).united(box(8, 5.5, 4, 2.6, 0.7)).united(box(13, 9, 4, 2.6, 0.7));
    };
    simple("Beat_MixTable", mixer);
    simple("Note_MixTable", mixer);
    put("Beat_CopyBeatToTheEnd", [](Icon& i) {
        i.add(note(4.5, 14, 11, 0).united(line(18, 3, 18, 17, 1.5, Qt::FlatCap)));
        i.add(arrow(8.5, 9, 16, 9, 1.5, 3.8));
    });
    simple("Beat_Link", [] {
        QPainterPath p = note(4.5, 8, 0, 0).united(note(4.5, 13, 0, 0)).united(note(15.5, 8, 0, 0)).united(note(15.5, 13, 0, 0));
        return p.united(arc(10, 14.5, 5.5, 3.2, 200, 140, 1.3));
    });
    simple("Note_Tie", [] {
        return note(4.5, 11, 0, 0).united(note(15.5, 11, 0, 0)).united(arc(10, 12.5, 5.5, 3.6, 200, 140, 1.5));
    });
    simple("Note_SoundDuration", [] {
        return note(4.5, 11, 0, 0).united(line(8, 11, 17.5, 11, 1.6)).united(line(17.5, 7.5, 17.5, 14.5, 1.6));
    });

    // Beat effects.
    simple("BeatEffect_Downstroke", [] { return zigzag(10, 2, 14).united(arrowHead(10, 18.5, 90, 4.6)); });
    simple("BeatEffect_Upstroke", [] { return zigzag(10, 6, 18).united(arrowHead(10, 1.5, -90, 4.6)); });
    simple("BeatEffect_PickStroke_Up", [] { return glyph(60, 10, 10, 15, 16); });
    simple("BeatEffect_PickStroke_Down", [] { return glyph(124, 10, 10, 15, 16); });
    simple("BeatEffect_FadeIn", [] { return polyline({{18, 4.5}, {2.5, 10}, {18, 15.5}}, false, 1.6); });
    simple("BeatEffect_Tapping", [] { return text(QStringLiteral("T"), 10, 10, 12.5); });
    simple("BeatEffect_Slap", [] { return text(QStringLiteral("S"), 10, 10, 12.5); });
    simple("BeatEffect_Pop", [] { return text(QStringLiteral("P"), 10, 10, 12.5); });
    simple("BeatEffect_TremoloBar", [] {
        return polyline({{2, 6}, {6, 6}, {10, 15}, {14, 6}, {18, 6}}, false, 1.7);
    });
    simple("BeatEffect_WideVibrato", [] { return wave(2, 18, 10, 3.2, 2.2); });

    // Note effects.
    simple("NoteEffect_Accent", [] { return glyph(62, 10, 10, 11, 16); });
    simple("NoteEffect_HeavyAccent", [] { return glyph(127, 10, 10, 14, 16); });
    simple("NoteEffect_Bend", [] {
        QPainterPath p(QPointF(3, 17));
        p.lineTo(7, 17);
        p.cubicTo(QPointF(12, 17), QPointF(14, 12), QPointF(14, 7));
        return stroked(p, 1.7).united(arrowHead(14, 2, -90, 5));
    });
    simple("NoteEffect_DeadNote", [] { return line(4, 4, 16, 16, 2.6).united(line(4, 16, 16, 4, 2.6)); });
    simple("NoteEffect_GhostNote", [] {
        // The parentheses are the left and right parts of one ellipse, 140 degrees each, with 40
        // degrees left open at the top and bottom.
        return note(10, 10, 0, 0, false, 1.05).united(arc(10, 10, 4.6, 7.5, 110, 140, 1.4)).united(arc(10, 10, 4.6, 7.5, -70, 140, 1.4));
    });
    simple("NoteEffect_GraceNote", [] {
        return note(8, 14, 11, 1, false, 0.85).united(line(6, 11, 15, 4.5, 1.2));
    });
    simple("NoteEffect_HammerOnPullOff", [] {
        return note(4.5, 15, 0, 0, false, 0.8).united(note(15.5, 15, 0, 0, false, 0.8))
            .united(arc(10, 12.5, 6.5, 6.5, 20, 140, 1.5)).united(text(QStringLiteral("H"), 10, 10, 5.5));
    });
    simple("NoteEffect_Harmonic_Natural", [] {
        return polyline({{10, 3}, {17, 10}, {10, 17}, {3, 10}}, true, 1.6);
    });
    simple("NoteEffect_Harmonic_Artificial", [] {
        return polyline({{10, 3}, {17, 10}, {10, 17}, {3, 10}}, true, 1.6).united(polygon({{10, 7}, {13, 10}, {10, 13}, {7, 10}}));
    });
    simple("NoteEffect_LegatoSlide", [] {
        return line(4, 15, 16, 8, 1.7).united(arc(10, 9, 7, 4.5, 20, 140, 1.3));
    });
    simple("NoteEffect_ShiftSlide", [] {
        return note(4, 15, 0, 0, false, 0.75).united(note(16, 6, 0, 0, false, 0.75)).united(line(6.5, 13.5, 13.5, 7.5, 1.7));
    });
    simple("NoteEffect_SlideIntoBelow", [] { return note(14, 8, 0, 0).united(line(2.5, 17, 10, 10.5, 1.7)); });
    simple("NoteEffect_SlideIntoAbove", [] { return note(14, 12, 0, 0).united(line(2.5, 3, 10, 9.5, 1.7)); });
    simple("NoteEffect_SlideOutDown", [] { return note(6, 8, 0, 0).united(line(10, 10.5, 17.5, 17, 1.7)); });
    simple("NoteEffect_SlideOutUp", [] { return note(6, 12, 0, 0).united(line(10, 9.5, 17.5, 3, 1.7)); });
    simple("NoteEffect_LetRing", [] {
        QPainterPath p = note(4.5, 12, 0, 0, false, 0.9);
        // Dashes start at 9, 12 and 15; the loop stops before 18 so that the closing bar at 17.5
        // stands alone.
        for (double x = 9; x < 18; x += 3)
            p = p.united(line(x, 12, x + 1.4, 12, 1.5, Qt::FlatCap));
        return p.united(line(17.5, 9, 17.5, 15, 1.4));
    });
    simple("NoteEffect_PalmMute", [] { return text(QStringLiteral("P.M."), 10, 10, 8, 18.5); });
    simple("NoteEffect_Staccato", [] { return note(8, 8, 0, 0).united(disc(8, 15, 1.8)); });
    simple("NoteEffect_TremoloPicking_1", [] { return line(10, 2, 10, 18, 1.5).united(glyph(89, 10, 10, 4, 10)); });
    simple("NoteEffect_TremoloPicking_2", [] { return line(10, 2, 10, 18, 1.5).united(glyph(88, 10, 10, 7.5, 10)); });
    simple("NoteEffect_TremoloPicking_3", [] { return line(10, 2, 10, 18, 1.5).united(glyph(87, 10, 10, 11, 10)); });
    simple("NoteEffect_Trill", [] { return glyph(92, 10, 10, 12, 18); });
    simple("NoteEffect_Vibrato", [] { return wave(2, 18, 10, 2.2, 1.4); });

    // Notation.
    simple("Note_8va", [] { return glyph(117, 10, 10, 12, 18.5); });
    simple("Note_8vb", [] { return glyph(118, 10, 10, 12, 18.5); });
    simple("Note_15ma", [] { return glyph(119, 10, 10, 12, 18.5); });
    simple("Note_15mb", [] { return glyph(120, 10, 10, 12, 18.5); });
    simple("Note_AutoDirection", [] {
        return note(6, 11, 0, 0).united(arrow(14, 10, 14, 2, 1.5, 3.8)).united(arrow(14, 10, 14, 18, 1.5, 3.8));
    });
    simple("Note_InvertDirection", [] {
        QPainterPath up = note(5, 15, 11, 0, false, 0.85);
        // note() draws stems upwards only, so this head is made without one and gets a separate
        // line on its left side, running down.
        QPainterPath down = note(14, 5, 0, 0, false, 0.85).united(line(12, 5.5, 12, 16, 1.2, Qt::FlatCap));
        return up.united(down);
    });
    simple("Note_AutoLink", [] { return beamed(1); });
    put("Note_ForceLink", [](Icon& i) {
        i.add(beamed(1));
        // Clears a strip from 9.5 to 12.5, so the line added next has one free unit on either
        // side. The line itself is left out between y = 2 and 6, at the height of the beam.
        i.cut(box(9.5, 0, 3, 20));
        i.add(line(11, 0.8, 11, 19.2, 1.0, Qt::FlatCap).subtracted(box(9, 2, 4, 4)));
    });
    simple("Note_BreakLink", [] {
        return note(5, 15, 12, 1, false, 0.9).united(note(14, 15, 12, 1, false, 0.9));
    });
    simple("Note_BreakSecondaryBeam", [] { return beamed(2, true); });
    simple("Note_ChangeAccidental", [] {
        return glyph(68, 5.5, 9, 13, 6).united(glyph(69, 14.5, 9, 13, 6)).united(arrow(8, 17.5, 12.5, 17.5, 1.1, 2.6));
    });
    simple("Note_ForceTupletBracket", [] { return tupletBracket(QStringLiteral("3")).united(note(5, 15.5, 0, 0, false, 0.7)).united(note(10, 15.5, 0, 0, false, 0.7)).united(note(15, 15.5, 0, 0, false, 0.7)); });
    simple("Note_MoveUp", [] {
        return tabStaff(2, 12, 4, 3, 6).united(text(QStringLiteral("5"), 7, 10, 6)).united(arrow(16, 15, 16, 3, 1.6, 4));
    });
    simple("Note_MoveDown", [] {
        return tabStaff(2, 12, 4, 3, 6).united(text(QStringLiteral("5"), 7, 10, 6)).united(arrow(16, 5, 16, 17, 1.6, 4));
    });
    simple("Note_TransposeUpSemitone", [] { return glyph(68, 6.5, 11, 14, 8).united(arrow(15, 15, 15, 3, 1.6, 4)); });
    simple("Note_TransposeDownSemitone", [] { return glyph(69, 6.5, 9, 14, 8).united(arrow(15, 5, 15, 17, 1.6, 4)); });

    // Durations, rests and tuplets.
    const std::pair<const char*, int> durations[] = {
        {"Whole", 1}, {"Half", 2}, {"Quarter", 4}, {"Eighth", 8}, {"Sixteenth", 16}, {"ThirtySecond", 32},
        {"SixtyFourth", 64}, {"OneHundredTwentyEighth", 128}};
    for (const auto& [name, value] : durations) {
        const int v = value;
        auto shape = [v] {
            if (v == 1)
                return note(10, 10, 0, 0, true, 1.25);
            int flags = 0;
            // One flag for each halving beyond a quarter: 8 gives 1, 16 gives 2, 64 gives 4 and
            // 128 gives 5, while 2 and 4 give none.
            for (int d = v; d > 4; d /= 2)
                ++flags;
            // From three flags on, the stem is longer to hold them, and from four on, the flags
            // and head are also reduced. note() does not scale the stem, so the two settings are
            // independent.
            const double stem = flags > 2 ? 16 : 13;
            const double scale = flags > 3 ? 0.85 : 1.0;
            // Notes with flags start further left, at 7.5 instead of 9, to leave room for the
            // flags on the right of the stem. Only the half note is hollow here; the whole note
            // was handled above.
            return note(flags > 0 ? 7.5 : 9, 15, stem, flags, v == 2, scale);
        };
        // The Rhythm_ names stop at 64, so the 128th exists only as a Note_ icon. The temporary
        // byte array lives until put() returns, which is long enough because put() copies the
        // name.
        if (v <= 64)
            put(QStringLiteral("Rhythm_%1").arg(QLatin1String(name)).toLatin1().constData(), [shape](Icon& i) { i.add(shape()); });
        // Gives names such as Note_QuarterNote, with the same shape as Rhythm_Quarter.
        const std::string fixed = std::string("Note_") + name + "Note";
        m[QString::fromStdString(fixed)] = [shape](Icon& i) { i.add(shape()); };
    }
    simple("Rhythm_Dotted", [] { return note(7.5, 15, 13, 0).united(disc(14, 15, 1.9)); });
    simple("Rhythm_Rest", [] { return glyph(80, 10, 10, 16, 12); });
    for (int n : {3, 5, 6, 7, 9, 10, 11, 12, 13}) {
        const QString number = QString::number(n);
        put(QStringLiteral("Rhythm_Tuplet_%1").arg(n).toLatin1().constData(), [number](Icon& i) {
            i.add(tupletBracket(number).united(note(5, 15.5, 0, 0, false, 0.7)).united(note(10, 15.5, 0, 0, false, 0.7))
                      .united(note(15, 15.5, 0, 0, false, 0.7)));
        });
    }

    // Dynamics.
    for (const char* d : {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"}) {
        const QString marks = QLatin1String(d);
        // Text is fitted by the height of its ink, and a p hangs below the baseline while an f
        // does not stand in the same way. Marks with a p, such as mp, get 11.5 and the others
        // 12.5, before the width limit applies.
        const double height = marks.contains(QLatin1Char('p')) ? 11.5 : 12.5;
        put(("Dynamic_" + std::string(d)).c_str(), [marks, height](Icon& i) { i.add(dynamicText(marks, 10, 10, height)); });
        put(("Note_" + std::string(d)).c_str(), [marks, height](Icon& i) { i.add(dynamicText(marks, 10, 10, height)); });
    }
    simple("Dynamic_ApplyToChord", [] {
        return note(5, 6, 0, 0, false, 0.8).united(note(5, 10, 0, 0, false, 0.8)).united(note(5, 14, 0, 0, false, 0.8))
            .united(dynamicText(QStringLiteral("f"), 14, 10, 13));
    });

    // Fingering.
    const std::pair<const char*, const char*> fingers[] = {
        {"Fingering_Left0", "T"},  {"Fingering_Left1", "1"},  {"Fingering_Left2", "2"},  {"Fingering_Left3", "3"},
        {"Fingering_Left4", "4"},  {"Fingering_Right0", "p"}, {"Fingering_Right1", "i"}, {"Fingering_Right2", "m"},
        {"Fingering_Right3", "a"}, {"Fingering_Right4", "c"}};
    for (const auto& [name, label] : fingers) {
        const QString l = QLatin1String(label);
        simple(name, [l] { return fingerCircle(l); });
    }

    // Wah.
    simple("WahWah_Open", [] { return ring(10, 10, 5.5, 2.0); });
    simple("WahWah_Close", [] { return glyph(47, 10, 10, 13, 13); });
    simple("WahWah_On", [] { return text(QStringLiteral("wah"), 10, 10, 9, 18.5, false, false, true); });
    put("WahWah_Off", [](Icon& i) {
        i.add(text(QStringLiteral("wah"), 10, 10, 9, 18.5, false, false, true));
        i.cut(stroked(linePath(3, 17.5, 17, 2.5), 3.6));
        i.add(line(3, 17.5, 17, 2.5, 1.5));
    });

    // Playback.
    auto play = [] { return polygon({{5, 3}, {17, 10}, {5, 17}}); };
    simple("Sound_PlayFromTheCurrentPosition", play);
    simple("Transport_Play", play);
    auto fromStart = [] { return box(3, 3.5, 2.6, 13).united(polygon({{7.5, 3.5}, {18, 10}, {7.5, 16.5}})); };
    simple("Sound_PlayFromStart", fromStart);
    simple("Transport_PlayFromStart", fromStart);
    auto stop = [] { return box(4, 4, 12, 12, 1.2); };
    simple("Sound_Stop", stop);
    simple("Transport_Stop", stop);
    auto loop = [] {
        // Two arcs of 150 degrees, from 20 to 170 and from 200 to 350, leave gaps of 30. The heads
        // sit at the ends of the arcs, pointing down on the left and up on the right, so the loop
        // turns counterclockwise.
        QPainterPath p = arc(10, 10, 7, 5.5, 20, 150, 1.8).united(arc(10, 10, 7, 5.5, 200, 150, 1.8));
        return p.united(arrowHead(2.6, 8.5, 100, 4.2)).united(arrowHead(17.4, 11.5, -80, 4.2));
    };
    simple("Sound_PlayLooped", loop);
    simple("Transport_Loop", loop);
    simple("Transport_Metronome", metronome);
    simple("Transport_CountDown", [] { return text(QStringLiteral("1 2 3"), 10, 10, 7, 18.5); });
    simple("Transport_MidiInput", dinSocket);

    // Tempo.
    simple("Tempo_StartingTempo", [] { return note(5, 15, 12, 0).united(line(11, 9.5, 18, 9.5, 1.5)).united(line(11, 13, 18, 13, 1.5)); });
    // A speed gauge; the presets point the needle from slow (left) to fast (right).
    auto gauge = [](double angleDeg) {
        // The angle counts counterclockwise from the right, hence the subtracted sine: 180 points
        // left, 90 straight up and 0 right. The short ticks mark these three positions.
        const double a = angleDeg * M_PI / 180;
        return arc(10, 13, 8, 8, 0, 180, 1.6)
            .united(line(10, 13, 10 + std::cos(a) * 6.2, 13 - std::sin(a) * 6.2, 1.7))
            .united(disc(10, 13, 1.8))
            .united(line(2, 13, 3.5, 13, 1.2, Qt::FlatCap))
            .united(line(16.5, 13, 18, 13, 1.2, Qt::FlatCap))
            .united(line(10, 5, 10, 6.5, 1.2, Qt::FlatCap));
    };
    simple("Tempo_Coefficient", [gauge] { return gauge(60); });
    for (int c : {25, 50, 75, 100, 125, 150, 175, 200}) {
        // Spreads 25 to 200 evenly over the half circle from 180 down to 0; 75 gives about 128.6
        // and 100 about 102.9. The 175.0 matters: in whole numbers the fraction would be 0 for the
        // presets below 200.
        const double angle = 180 - (c - 25) / 175.0 * 180;
        // The number is padded to three digits, so 25 becomes Tempo_Coefficient025. Whoever looks
        // the file up must use the same form.
        simple(QStringLiteral("Tempo_Coefficient%1").arg(c, 3, 10, QLatin1Char('0')).toLatin1().constData(),
               [gauge, angle] { return gauge(angle); });
    }

    // View.
    simple("View_PageMode", [] {
        QPainterPath p = page(4, 2, 12, 16);
        for (double y = 6; y < 15; y += 2.6)
            p = p.united(line(6.8, y, 13.2, y, 1.0, Qt::FlatCap));
        return p;
    });
    simple("View_ContinuousPageMode", [] {
        // The outline is left open at the bottom, and the text lines continue almost to its end,
        // which sets it apart from the closed page of the page mode.
        QPainterPath p = polyline({{4, 17}, {4, 2}, {16, 2}, {16, 17}}, false, 1.6);
        for (double y = 5.5; y < 18; y += 2.6)
            p = p.united(line(6.8, y, 13.2, y, 1.0, Qt::FlatCap));
        return p;
    });
    simple("View_VerticalScreenMode", [] { return screenArrow(true); });
    simple("View_HorizontalScreenMode", [] { return screenArrow(false); });
    simple("View_PianoRoll", [] {
        QPainterPath p = keys(2, 3, 5, 14, 1);
        p = frame(2, 3, 5, 14, 1.3);
        for (double y = 5; y < 16; y += 3.5)
            p = p.united(box(2, y, 3, 1.8));
        return p.united(box(9, 4.5, 5, 2)).united(box(12, 9, 6, 2)).united(box(9.5, 13.5, 4, 2));
    });
    simple("View_Multitrack", [] {
        // Two groups of three lines, at 3, 5.2, 7.4 and at 12, 14.2, 16.4, tied by a vertical line
        // from the very first to the very last.
        return staffLines(2, 18, 3, 3, 2.2, 1.0).united(staffLines(2, 18, 12, 3, 2.2, 1.0))
            .united(line(2, 3, 2, 16.4, 1.3, Qt::FlatCap));
    });
    put("View_HideStandardNotation", [](Icon& i) {
        i.add(staffLines(2, 18, 4, 5, 3, 1.1));
        i.cut(stroked(linePath(3, 17.5, 17, 2.5), 3.8));
        i.add(line(3, 17.5, 17, 2.5, 1.6));
    });
    put("View_HideTab", [](Icon& i) {
        i.add(text(QStringLiteral("TAB"), 10, 10, 8, 18));
        i.cut(stroked(linePath(3, 17.5, 17, 2.5), 3.8));
        i.add(line(3, 17.5, 17, 2.5, 1.6));
    });
    simple("View_ShowDynamics", [] { return dynamicText(QStringLiteral("mf"), 10, 10, 11); });
    simple("View_Permute", [] { return arrow(3, 7, 17, 7, 1.6, 4).united(arrow(17, 13, 3, 13, 1.6, 4)); });
    simple("View_ClassicButtons", [] {
        return frame(3, 3, 6, 6, 1.3, 1).united(frame(11, 3, 6, 6, 1.3, 1)).united(frame(3, 11, 6, 6, 1.3, 1)).united(frame(11, 11, 6, 6, 1.3, 1));
    });
    simple("View_Keyboard", [] { return keys(2, 4, 16, 12, 7); });
    // The dots are centred between the fret lines at 6, 10 and 14 and lie on the inner strings at
    // about 8.33 and 11.67; moving the board means moving them too.
    simple("View_Fretboard", [] { return fretboard(2, 5, 16, 10).united(disc(8, 8.3, 1.3)).united(disc(12, 11.7, 1.3)); });
    simple("View_DrumMachine", [] {
        return box(2.5, 2.5, 6.5, 6.5, 1.4).united(box(11, 2.5, 6.5, 6.5, 1.4)).united(box(2.5, 11, 6.5, 6.5, 1.4))
            .united(frame(11, 11, 6.5, 6.5, 1.3, 1.4));
    });
    simple("View_ResetToolbars", [] {
        return toolbarStrip(3).united(arc(10, 13.5, 4, 3.5, 30, 280, 1.5)).united(arrowHead(13.8, 11.4, 60, 3.4));
    });
    simple("View_Toolbars_All", [] { return toolbarStrip(2.5).united(toolbarStrip(8.5)).united(toolbarStrip(14.5)); });
    simple("View_Toolbars_None", [] {
        QPainterPath p;
        // The dashed rows are 6 apart, the same spacing as the three solid strips of
        // View_Toolbars_All.
        for (double y : {3.0, 9.0, 15.0})
            for (double x = 2; x < 18; x += 3.2)
                p = p.united(line(x, y, x + 1.6, y, 1.3, Qt::FlatCap));
        return p;
    });
    // Small pictures to go under the strip, whose lower edge ends at y = 8.15. Content must stay
    // below that, or the two shapes merge into one.
    const std::pair<const char*, std::function<QPainterPath()>> toolbarContent[] = {
        {"Standard", [] { return page(8, 9.5, 5.5, 7, 1.0); }},
        {"View", [] { return ring(10.5, 13, 2.6, 1.2).united(disc(10.5, 13, 1)); }},
        {"Play", [] { return polygon({{8, 9.5}, {14, 13}, {8, 16.5}}); }},
        {"Trackselector", [] { return box(6, 10, 9, 1.6).united(box(6, 13, 9, 1.6)).united(box(6, 16, 9, 1.6)); }},
        {"Bar", [] { return line(7, 9.5, 7, 17, 1.2).united(line(14, 9.5, 14, 17, 1.2)).united(staffLines(7, 14, 11, 3, 2.2, 0.8)); }},
        {"Markers", [] { return line(8, 9, 8, 17.5, 1.2).united(polygon({{8.6, 9}, {14, 10.5}, {8.6, 12.5}})); }},
        {"Transposition", [] { return glyph(68, 10.5, 13, 8, 6); }},
        {"BeatDuration", [] { return note(9, 15.5, 6.5, 1, false, 0.65); }},
        {"NoteDuration", [] { return note(9, 15.5, 6.5, 0, false, 0.65).united(line(12, 15.5, 16, 15.5, 1.1)); }},
        {"Dynamic", [] { return dynamicText(QStringLiteral("f"), 10.5, 13.2, 8); }},
        {"Effects", [] { return wave(5, 16, 13, 1.5, 1.1); }},
        {"Note", [] { return box(7, 9.5, 7, 1.5).united(line(7.3, 9.5, 7.3, 17, 1.0)).united(line(13.7, 9.5, 13.7, 17, 1.0)); }},
    };
    for (const auto& [suffix, content] : toolbarContent) {
        auto shape = content;
        // The name is assembled in a temporary string, which put() copies before it is destroyed.
        put(("View_Toolbar_" + std::string(suffix)).c_str(), [shape](Icon& i) {
            i.add(toolbarStrip(2.5).united(shape()));
        });
    }

    // Markers.
    put("Marker_Insert", [](Icon& i) {
        i.add(flag());
        badge(i, plusMark());
    });
    simple("Marker_List", [] {
        return flag(3, 2.5).united(line(10, 12, 18, 12, 1.4, Qt::FlatCap)).united(line(10, 15, 18, 15, 1.4, Qt::FlatCap))
            .united(line(10, 18, 18, 18, 1.4, Qt::FlatCap));
    });
    put("Marker_Previous", [](Icon& i) {
        i.add(flag(9.5, 2.5));
        i.add(arrow(8, 15, 1.5, 15, 1.6, 4));
    });
    put("Marker_Next", [](Icon& i) {
        i.add(flag(3, 2.5));
        i.add(arrow(11.5, 15, 18.5, 15, 1.6, 4));
    });

    // Tools.
    auto stairs = [] {
        // Four heads climbing by 4 to the right and 3 up a step, from (3.5, 16) to (15.5, 7).
        return note(3.5, 16, 0, 0, false, 0.7).united(note(7.5, 13, 0, 0, false, 0.7)).united(note(11.5, 10, 0, 0, false, 0.7))
            .united(note(15.5, 7, 0, 0, false, 0.7));
    };
    simple("Tools_Scales", [stairs] { return stairs().united(line(2, 18.5, 18, 18.5, 1.0, Qt::FlatCap)); });
    put("Tools_IntelligentScaleDetection", [stairs](Icon& i) {
        i.add(stairs());
        // A magnifier of this size does not fit the usual badge, so a larger disc of radius 7 is
        // cleared and the magnifier added by hand.
        i.cut(disc(12, 12, 7));
        i.add(magnifier(11, 11, 3.6));
    });
    simple("Tools_Transpose", [] {
        return glyph(68, 7, 10, 14, 8).united(arrow(15, 9, 15, 2, 1.5, 3.8)).united(arrow(15, 11, 15, 18, 1.5, 3.8));
    });
    put("Tools_TransposeBars", [](Icon& i) {
        i.add(barBox(2, 11.5).united(arrow(15.5, 9, 15.5, 2, 1.5, 3.8)).united(arrow(15.5, 11, 15.5, 18, 1.5, 3.8)));
    });
    simple("Tools_ModalShift", [] {
        QPainterPath p = note(4, 14, 0, 0, false, 0.75).united(note(10, 11, 0, 0, false, 0.75)).united(note(16, 14, 0, 0, false, 0.75));
        return p.united(arrow(3, 5, 17, 5, 1.5, 3.8));
    });
    put("Tools_AutomaticFingerPositioning", [](Icon& i) {
        i.add(fretboard(2, 4, 16, 10).united(disc(8, 7.3, 1.3)).united(disc(12, 10.7, 1.3)));
        badge(i, text(QStringLiteral("A"), 15, 15.5, 7, 7));
    });
    simple("Tools_ArrangeBars", [] {
        return barBox(2, 9, 2, 10).united(barBox(11, 18, 2, 10)).united(arrow(6, 13, 6, 18, 1.3, 3.2).united(arrow(14, 18, 14, 13, 1.3, 3.2)));
    });
    simple("Tools_CompleteBarsWithRests", [] {
        return glyph(80, 8, 10, 13, 8).united(line(15, 3, 15, 17, 1.5, Qt::FlatCap)).united(line(18, 3, 18, 17, 2.2, Qt::FlatCap));
    });
    put("Tools_LetRingSetup", [](Icon& i) {
        QPainterPath p = note(4.5, 8, 0, 0, false, 0.85);
        for (double x = 8.5; x < 17; x += 3)
            p = p.united(line(x, 8, x + 1.4, 8, 1.4, Qt::FlatCap));
        i.add(p);
        badge(i, gear(15, 15, 4.4));
    });
    put("Tools_PalmMuteSetup", [](Icon& i) {
        i.add(text(QStringLiteral("PM"), 8, 7, 7.5, 12));
        badge(i, gear(15, 15, 4.4));
    });
    put("Tools_DynamicsSetup", [](Icon& i) {
        i.add(dynamicText(QStringLiteral("mf"), 8, 7.5, 9));
        badge(i, gear(15, 15, 4.4));
    });
    simple("Tools_BrowseSongsterr", [] {
        QPainterPath p = ring(10, 10, 7.5, 1.5);
        QPainterPath meridian;
        meridian.addEllipse(QPointF(10, 10), 3.4, 7.5);
        p = p.united(stroked(meridian, 1.2));
        return p.united(line(2.5, 10, 17.5, 10, 1.2, Qt::FlatCap)).united(line(4, 6, 16, 6, 1.0, Qt::FlatCap))
            .united(line(4, 14, 16, 14, 1.0, Qt::FlatCap));
    });

    // Settings.
    simple("Settings_Open", [] { return gear(10, 10, 8); });
    simple("Settings_Midi", dinSocket);
    simple("Settings_Shortcuts", [] {
        return frame(2, 5, 16, 10, 1.4, 1.5).united(box(4.5, 7.5, 2, 2)).united(box(8, 7.5, 2, 2)).united(box(11.5, 7.5, 2, 2))
            .united(box(14, 7.5, 1.6, 2)).united(box(6, 11, 8, 1.8));
    });
    simple("Settings_AppearanceLight", [] {
        QPainterPath p = disc(10, 10, 3.6);
        for (int k = 0; k < 8; ++k) {
            const double a = k * M_PI / 4;
            // Rays run from 5.6 to 8; their round caps reach inwards to 4.85, which leaves 1.25
            // between them and the disc of radius 3.6.
            p = p.united(line(10 + std::cos(a) * 5.6, 10 + std::sin(a) * 5.6, 10 + std::cos(a) * 8, 10 + std::sin(a) * 8, 1.5));
        }
        return p;
    });
    // The crescent is what remains of a full disc after a smaller one, shifted to the upper right,
    // is taken away.
    simple("Settings_AppearanceDark", [] { return disc(10, 10, 7.5).subtracted(disc(14, 7, 6.2)); });
    // A ring whose right half is filled: the box starts at the centre, x = 10, and the
    // intersection keeps only that side of the disc.
    auto halfDisc = [] { return ring(10, 10, 7, 1.5).united(disc(10, 10, 7).intersected(box(10, 0, 10, 20))); };
    simple("Settings_AppearanceSystem", halfDisc);
    simple("Settings_Appearance", halfDisc);
    simple("Settings_Interface100", [] { return text(QStringLiteral("A"), 10, 12, 7); });
    simple("Settings_Interface150", [] { return text(QStringLiteral("A"), 10, 11, 10.5); });
    simple("Settings_Interface200", [] { return text(QStringLiteral("A"), 10, 10, 15); });
    simple("Settings_InterfaceSize", [] { return text(QStringLiteral("A"), 5.5, 12.5, 7).united(text(QStringLiteral("A"), 13, 10, 13)); });
    simple("Help_About", [] { return ring(10, 10, 7.6, 1.6).united(text(QStringLiteral("?"), 10, 10, 9.5)); });

    // Names the program asks for.
    auto check = [] { return polyline({{3, 10.5}, {8, 15.5}, {17, 4.5}}, false, 2.4); };
    auto cross = [] { return line(4, 4, 16, 16, 2.4).united(line(4, 16, 16, 4, 2.4)); };
    simple("OK", check);
    simple("Yes", check);
    simple("Cancel", cross);
    simple("No", [] { return ring(10, 10, 7.5, 1.8).united(line(6.5, 6.5, 13.5, 13.5, 1.8)).united(line(6.5, 13.5, 13.5, 6.5, 1.8)); });
    simple("listen", [] { return speaker(); });
    auto fork = [] {
        return polyline({{6, 2}, {6, 9}, {10, 12}, {14, 9}, {14, 2}}, false, 1.6).united(line(10, 12, 10, 18, 1.8));
    };
    put("Tuning_Add", [fork](Icon& i) {
        i.add(fork());
        badge(i, plusMark());
    });
    put("Tuning_Remove", [fork](Icon& i) {
        i.add(fork());
        badge(i, minusMark());
    });
    return m;
}

// Fills the outline in black and writes it as an image, returning false when the file cannot be
// written. The folder has to exist already; main() creates it.
bool save(const QPainterPath& shape, const QString& path)
{
    const int size = gridUnits * pixelsPerUnit;
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the ground must be cleared before painting; this
    // also makes it transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are grid units. Anything outside 0 to 20 falls off the image and is
    // lost without a message.
    painter.scale(pixelsPerUnit, pixelsPerUnit);
    painter.fillPath(shape, Qt::black);
    // The painter has to let go of the image before it is saved, so that the drawing is complete.
    painter.end();
    return image.save(path);
}

bool saveApplicationIcon(const QString& path)
{
    // Drawn directly in colour instead of through Icon and save(), which know a single black shape
    // only.
    const int size = 256;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient and the rounded square are given in pixels, so both must be set up before the
    // painter is scaled below.
    QLinearGradient ground(0, 0, 0, size);
    ground.setColorAt(0, QColor(0x2f, 0x6f, 0xb7));
    ground.setColorAt(1, QColor(0x18, 0x37, 0x61));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    // Switches to grid units, 256 / 20 = 12.8 pixels each, so that staffLines() and note() can be
    // used as for the other icons.
    painter.scale(size / 20.0, size / 20.0);
    // Tablature lines with an eighth note over them.
    QPainterPath lines = staffLines(3.5, 16.5, 9, 4, 2.2, 0.55);
    // White at an alpha of 150 out of 255, about 59 percent, keeps the lines behind the solid
    // white note painted after them.
    painter.fillPath(lines, QColor(255, 255, 255, 150));
    painter.fillPath(note(8.6, 14.2, 9.5, 1, false, 1.05), Qt::white);
    painter.end();
    return image.save(path);
}

} // namespace

// Loads the font, draws and saves the icons, then writes the application icon. It returns 0 on
// success, 2 when the folder argument is missing and 1 when the font cannot be loaded or an image
// cannot be saved.
int main(int argc, char** argv)
{
    // Qt's font database and text outlines need a running application object, so this comes before
    // the font is loaded.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_icons <assets folder>\n");
        return 2;
    }
    const QString assets = QString::fromLocal8Bit(argv[1]);
    const int font = QFontDatabase::addApplicationFont(assets + QStringLiteral("/Zoza.ttf"));
    // addApplicationFont() returns -1 on failure. Stopping here matters, because glyph() would
    // otherwise fall back to some other font and the music symbols would come out as wrong
    // characters.
    if (font < 0) {
        std::fprintf(stderr, "the notation font is missing from the assets folder\n");
        return 1;
    }
    // The family name is taken from the loaded font, not from the file name. It must be set before
    // the loop below, where the drawing functions call glyph().
    musicFamily = QFontDatabase::applicationFontFamilies(font).value(0);
    // Creates missing parent folders too and accepts a folder that is already there. A failure
    // shows up at the first save().
    QDir().mkpath(assets + QStringLiteral("/icons"));
    int written = 0;
    // The map is sorted, so icons are drawn in the order of their names, not in the order in which
    // icons() lists them.
    for (const auto& [name, draw] : icons()) {
        // A fresh Icon for each name, so nothing carries over from the previous drawing.
        Icon icon;
        draw(icon);
        // Stops at the first file that cannot be written; the icons saved before it stay on disk,
        // and app.png is not written.
        if (!save(icon.shape, assets + QStringLiteral("/icons/") + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(name));
            return 1;
        }
        ++written;
    }
    if (!saveApplicationIcon(assets + QStringLiteral("/app.png")))
        return 1;
    std::printf("%d icons and app.png written\n", written);
    return 0;
}
