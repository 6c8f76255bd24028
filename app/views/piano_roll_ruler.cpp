// The piano roll's bar ruler and pitch gutter. Both recompute everything on
// each paint from the canvas, the score and the scroll bars; nothing is cached
// apart from the two ruler icons.

#include "piano_roll_ruler.h"

#include "percussion_pads.h"
#include "piano_roll_canvas.h"
#include "internal/piano_roll_pitch.h"

#include "compiled_score.h"
#include "document_access.h"
#include "settings_paths.h"
#include "shown_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>

namespace doc = zoza::doc;

namespace {

// Lightness runs from 0 to 255, so the split is at the midpoint: 127 still counts as dark and 128
// as light. Both paint methods choose their colours by this.
bool darkPalette(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightness() <= 127;
}

// The default square cap extends a line by half its width past each end point. Callers that need
// an exact length pass a flat cap.
QPen linePen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::SquareCap)
{
    return QPen(QBrush(color), width, Qt::SolidLine, cap, Qt::BevelJoin);
}

// The two ruler icons, read from the assets folder once per process.
const QPixmap& rulerIcon(bool alternateEndings)
{
    // A QPixmap needs a running QGuiApplication, so these are function-local statics, built at the
    // first call during painting, and not globals. The first call loads both. A file that can't be
    // read leaves a null pixmap, which the caller tests for.
    static const QPixmap direction(assetsPath() + QStringLiteral("icons/Bar_Direction.png"));
    static const QPixmap endings(assetsPath() + QStringLiteral("icons/Bar_AlternateEndings.png"));
    return alternateEndings ? endings : direction;
}

// The icon scaled to 15 x 15 and painted in one colour, its alpha kept.
QImage tintedIcon(const QPixmap& pixmap, const QColor& color)
{
    QImage image = pixmap.toImage()
                       .scaled(15, 15, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // SourceIn keeps the destination's alpha and takes the colour from the fill, so transparent
    // pixels stay transparent and soft edges stay soft. With the default mode, the fill would turn
    // the icon into a solid square.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

// Walks song, measureHeaders, bar, marker in the raw JSON and returns null as soon as a step is
// absent or has the wrong type. The pointer refers into the score's own document, so it must not
// be kept across a change to it.
const zoza::Json* measureHeaderMarker(const zoza::Score* score, int bar)
{
    if (!score)
        return nullptr;
    const zoza::Json& document = score->document;
    if (!document.is_object())
        return nullptr;
    const auto song = document.find(doc::document::song);
    if (song == document.end() || !song->is_object())
        return nullptr;
    const auto headers = song->find(doc::song::measureHeaders);
    // The test for a negative bar has to come before the cast, because -1 would become a huge
    // std::size_t.
    if (headers == song->end() || !headers->is_array() || bar < 0 || std::size_t(bar) >= headers->size())
        return nullptr;
    const zoza::Json& header = (*headers)[std::size_t(bar)];
    if (!header.is_object())
        return nullptr;
    const auto marker = header.find(doc::measureHeader::marker);
    if (marker == header.end() || !marker->is_object())
        return nullptr;
    return &*marker;
}

// The bars whose properties the ruler shows: the first track's.
const std::vector<zoza::Bar>* headerBars(const zoza::Score* score)
{
    if (!score || score->tracks.empty())
        return nullptr;
    return &score->tracks.front().bars;
}

// Plain is a single line over the full height; the other three are drawn inset, in the strong
// colour.
enum class LineKind { Plain, Repeat, Final, Double };

void drawBarLine(QPainter& p, const std::vector<zoza::Bar>* bars, int lineIndex, int barCount, double x, double h,
                 const QColor& plain, const QColor& strong)
{
    // Both neighbours stay null at the ends of the score, when there is no bar list, or when the
    // list is shorter than barCount. The tests below rely on that.
    const zoza::Bar* before = bars && lineIndex > 0 && lineIndex - 1 < int(bars->size())
                                  ? &(*bars)[std::size_t(lineIndex - 1)]
                                  : nullptr;
    const zoza::Bar* after =
        bars && lineIndex < barCount && lineIndex < int(bars->size()) ? &(*bars)[std::size_t(lineIndex)] : nullptr;
    const bool closes = before && before->repeatClose >= 0 && lineIndex > 0;
    const bool opens = after && after->isRepeatOpen && lineIndex < barCount;
    // The order of the tests sets the precedence. A repeat wins over the final line, so a last bar
    // that closes a repeat gets dots, and both win over a double line. The double line marks a
    // double bar, a marker or a key change, and needs a bar on each side.
    LineKind kind = LineKind::Plain;
    if (closes || opens)
        kind = LineKind::Repeat;
    else if (lineIndex == barCount)
        kind = LineKind::Final;
    else if (before && after
             && (before->hasDoubleBar || after->hasMarker || !after->markerTitle.empty()
                 || before->keySignature != after->keySignature || before->keyMinor != after->keyMinor))
        kind = LineKind::Double;

    // This path returns before the save below, so it leaves its pen set on the painter. Callers
    // set their own pen before they draw anything else.
    if (kind == LineKind::Plain) {
        p.setPen(linePen(plain, 1.5));
        p.drawLine(QPointF(x, 0), QPointF(x, h));
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    auto line = [&](double lx, double width) {
        // The flat cap makes the line end exactly 3 pixels from the top and bottom edges.
        p.setPen(linePen(strong, width, Qt::FlatCap));
        p.drawLine(QPointF(lx, 3), QPointF(lx, h - 3));
    };
    auto dots = [&](double dx) {
        p.setPen(Qt::NoPen);
        p.setBrush(strong);
        const double r = 2.7 / 2;
        p.drawEllipse(QPointF(dx, h / 2 - 3.7), r, r);
        p.drawEllipse(QPointF(dx, h / 2 + 3.7), r, r);
    };
    switch (kind) {
    // The thick stroke sits on the bar boundary, with the thin stroke and dots on the side of the
    // bar being repeated. Where one repeat closes and another opens, both sides are drawn around
    // the one thick stroke.
    case LineKind::Repeat:
        line(x, 2.8);
        if (closes) {
            line(x - 3.5, 1);
            dots(x - 7.5);
        }
        if (opens) {
            line(x + 3.5, 1);
            dots(x + 7.5);
        }
        break;
    case LineKind::Final:
        line(x - 3.5, 1);
        line(x, 2.8);
        break;
    case LineKind::Double:
        line(x - 3, 1.15);
        line(x + 1.5, 1.15);
        break;
    case LineKind::Plain:
        break;
    }
    p.restore();
}

} // namespace

// ---------------------------------------------------------------------------
// Ruler

PianoRollRuler::PianoRollRuler(QWidget* parent) : QWidget(parent)
{
}

PianoRollRuler::~PianoRollRuler() = default;

// Draws from back to front: background, bar highlight, bar line, number, then title and icons.
// Without a canvas, or with no track or bars, just the empty strip with its bottom line is left.
void PianoRollRuler::paintEvent(QPaintEvent*)
{
    const bool dark = darkPalette(this);
    const QColor background = dark ? QColor(0x30353f) : QColor(0xe8ecf2);
    const QColor bottomLine = dark ? QColor(0x4c535e) : QColor(0xbac2cd);
    const QColor plain = dark ? QColor(0x7e8897) : QColor(0x939fad);
    const QColor strong = dark ? QColor(0xe1e7f1) : QColor(0x364151);
    const QColor text = dark ? QColor(0xdadee6) : QColor(0x232a34);
    const QColor highlight = QColor(0x34, 0x77, 0xea, dark ? 95 : 85);

    const int W = width();
    const int H = height();
    QPainter p(this);
    p.fillRect(rect(), background);
    p.setPen(linePen(bottomLine, 1));
    p.drawLine(QPointF(0, H - 1), QPointF(W, H - 1));
    if (!canvas)
        return;
    const zoza::Track* t = canvas->currentTrack();
    const std::vector<double>& barX = canvas->barX;
    if (!t || barX.empty() || t->bars.empty())
        return;
    const double s = scrollArea ? scrollArea->horizontalScrollBar()->value() : 0;
    // Bar lengths are in ticks, 960 to a quarter note, so a bar of 3840 ticks is four
    // quarterPixels wide at zoom 1.
    const double pixelsPerTick = PianoRollCanvas::quarterPixels * canvas->horizontalZoom / 960.0;
    // Repeats, markers and key changes come from the first track, while the width of the last bar
    // comes from the current track. The two lists may differ in length, hence the separate bounds
    // checks.
    const std::vector<zoza::Bar>* bars = headerBars(score);
    const int count = int(barX.size());

    // Collected in one pass over the notes, so the loop below doesn't have to search all items
    // again for each bar.
    std::vector<bool> selectedBars(std::size_t(count), false);
    for (const PianoRollNoteItem& item : canvas->items)
        if (item.bar >= 0 && item.bar < count && canvas->selection.contains(PianoRollCanvas::itemKey(item)))
            selectedBars[std::size_t(item.bar)] = true;

    const QFont baseFont = p.font();
    QFont boldFont = baseFont;
    boldFont.setWeight(QFont::Weight(700));
    const QFontMetricsF metrics(baseFont);
    const QFontMetricsF boldMetrics(boldFont);

    for (int i = 0; i < count; ++i) {
        const double left = barX[std::size_t(i)] - s;
        // A bar ends where the next one starts. The last bar has no successor, so its end is
        // worked out from its length in ticks.
        const double right = i + 1 < count ? barX[std::size_t(i + 1)] - s
                                           : barX[std::size_t(i)] + t->bars.back().length * pixelsPerTick - s;
        // Stopping here, where bars off the left edge are merely skipped, depends on barX being in
        // ascending order.
        if (left > W)
            break;
        if (right < 0)
            continue;
        if (i == canvas->cursorBar || selectedBars[std::size_t(i)])
            p.fillRect(QRectF(left, 0, right - left, H - 1), highlight);
        drawBarLine(p, bars, i, count, left, H, plain, strong);

        const zoza::Bar* header = bars && i < int(bars->size()) ? &(*bars)[std::size_t(i)] : nullptr;
        // An opening repeat has dots centred 7.5 pixels right of the line with a radius of 1.35,
        // so they reach to 8.85. Starting the number at 17 keeps it clear of them.
        const double n = header && header->isRepeatOpen ? 17 : 6;
        const QString number = QString::number(i + 1);
        p.setPen(text);
        p.setFont(baseFont);
        // In a very narrow bar the space left would be negative, so the width is held at zero.
        p.drawText(QRectF(left + n, 0, std::max(right - 2 - (left + n), 0.0), H), Qt::AlignLeft | Qt::AlignVCenter,
                   number);

        p.save();
        // Titles and icons are clipped to 1 pixel inside the bar's edges so that they can't spill
        // over the bar lines or into the next bar.
        p.setClipRect(QRectF(left + 1, 0, std::max(right - left - 2, 0.0), H - 1));
        // tx is the running left edge for whatever comes next: the title, then each icon moves it
        // to the right.
        double tx = left + n + metrics.horizontalAdvance(number) + 9;
        const double limit = right - 5;
        const bool hasDirection = header && (!header->direction.empty() || !header->fromDirection.empty());
        const bool hasEndings = header && header->repeatAlternative != 0;
        const int k = int(hasDirection) + int(hasEndings);

        if (const zoza::Json* marker = measureHeaderMarker(score, i)) {
            const auto title = marker->find(doc::marker::title);
            const QString titleText = title != marker->end() && title->is_string()
                                          ? zoza::shownText(title->get_ref<const std::string&>())
                                          : QString();
            if (!titleText.isEmpty() && tx < limit) {
                // Room for the icons is set aside before the title gets its share, 19 pixels each:
                // 15 for the icon and 4 for a gap. With tx 40, limit 200 and two icons the title
                // gets 122. If it fills that, tx becomes 166, and the icons span 166 to 181 and
                // 185 to 200, ending exactly at the limit.
                const double a = limit - tx - 19.0 * k;
                // Under 9 pixels the title is dropped and tx stays put, so the icons can still use
                // the space.
                if (a >= 9) {
                    // Red is the default. Each channel is replaced separately, so one that is
                    // missing or not a number keeps its default value.
                    int rgb[3] = {255, 0, 0};
                    const auto color = marker->find(doc::marker::color);
                    if (color != marker->end() && color->is_object()) {
                        const char* keys[3] = {doc::color::r, doc::color::g, doc::color::b};
                        for (int c = 0; c < 3; ++c) {
                            const auto v = color->find(keys[c]);
                            if (v != color->end() && v->is_number())
                                rgb[c] = std::clamp(v->get<int>(), 0, 255);
                        }
                    }
                    p.setFont(boldFont);
                    p.setPen(QColor(rgb[0], rgb[1], rgb[2]));
                    const QString shown = boldMetrics.elidedText(titleText, Qt::ElideRight, a);
                    p.drawText(QRectF(tx, 0, a, H), Qt::AlignLeft | Qt::AlignVCenter, shown);
                    tx += std::min(a, boldMetrics.horizontalAdvance(titleText)) + 4;
                    p.setFont(baseFont);
                }
            }
        }
        // The direction icon comes first, then the alternate endings icon.
        for (bool endings : {false, true}) {
            if (endings ? !hasEndings : !hasDirection)
                continue;
            // An icon that doesn't fit is left out and tx doesn't move. Both icons have the same
            // width, so if the first fails, the second does too.
            if (tx + 15 <= limit) {
                const QPixmap& icon = rulerIcon(endings);
                if (!icon.isNull())
                    p.drawImage(QPointF(tx, (H - 15) / 2.0), tintedIcon(icon, text));
                tx += 19;
            }
        }
        p.restore();
    }
    // The loop draws the line at the left of each bar, so the line that closes the last bar is
    // drawn here. The margin of 10 pixels keeps its strokes and repeat dots, which reach 8.85
    // pixels to the left, in view while the line itself is just outside.
    const double endX = barX.back() + t->bars.back().length * pixelsPerTick - s;
    if (endX >= -10 && endX <= W + 10)
        drawBarLine(p, bars, count, count, endX, H, plain, strong);
}

// A left click clears the selection and puts the cursor at the start of the bar. A right click
// selects the bar's notes, and Shift adds them to the selection. Other buttons go to the base
// class.
void PianoRollRuler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (!canvas)
        return;
    const double x = event->position().x() + (scrollArea ? scrollArea->horizontalScrollBar()->value() : 0);
    const zoza::Track* t = canvas->currentTrack();
    const std::vector<double>& barX = canvas->barX;
    // The start of the last bar plus its length is the first position past the score. Clicks from
    // there on do nothing, not even move the focus.
    if (x < 0 || !t || barX.empty() || t->bars.empty()
        || x >= barX.back() + t->bars.back().length * canvas->scale())
        return;
    // upper_bound finds the first bar that starts after x, so the clicked bar is the one before
    // it. With starts 0, 200 and 350, x = 200 yields index 2 and so bar 1, while x = 199 yields
    // bar 0.
    const auto it = std::upper_bound(barX.begin(), barX.end(), x);
    const int bar = it == barX.begin() ? 0 : int(it - barX.begin()) - 1;
    if (bar < int(t->bars.size())) {
        const zoza::Bar& b = t->bars[std::size_t(bar)];
        if (event->button() == Qt::LeftButton) {
            canvas->selection.clear();
            canvas->setCursorTick(b.start, canvas->cursorPitch);
            canvas->cursorFree = false;
        } else {
            canvas->setFocus(Qt::MouseFocusReason);
            // Shift counts as adding only if something is already selected. With an empty
            // selection it acts like a plain right click and moves the cursor as well.
            const bool additive = (event->modifiers() & Qt::ShiftModifier) && !canvas->selection.isEmpty();
            if (!additive)
                canvas->selection.clear();
            // Looks for the note that starts first, and the lowest pitch among those that start
            // together: of pitches 64 and 60 at the same tick, 60 is taken.
            const PianoRollNoteItem* earliest = nullptr;
            for (const PianoRollNoteItem& item : canvas->items) {
                if (item.bar != bar)
                    continue;
                canvas->selection.insert(PianoRollCanvas::itemKey(item));
                if (!earliest || item.start < earliest->start
                    || (item.start == earliest->start && item.pitch < earliest->pitch))
                    earliest = &item;
            }
            // The cursor goes to that earliest note. In an empty bar it goes to the bar's start
            // and keeps its pitch. When adding, the cursor stays where it was.
            if (!additive) {
                canvas->cursorBar = bar;
                canvas->cursorTick = earliest ? earliest->start : b.start;
                if (earliest)
                    canvas->cursorPitch = earliest->pitch;
            }
            canvas->cursorFree = false;
            canvas->update();
            // The callback is optional, and is called once the selection and cursor are both in
            // their final state.
            if (canvas->changed)
                canvas->changed();
        }
    }
    canvas->setFocus(Qt::MouseFocusReason);
    update();
}

// ---------------------------------------------------------------------------
// Keyboard gutter

PianoRollKeyboardGutter::PianoRollKeyboardGutter(QWidget* parent) : QWidget(parent)
{
}

PianoRollKeyboardGutter::~PianoRollKeyboardGutter() = default;

// The limits are inclusive. Notes 34 and 82 give an empty string, for which paintEvent draws no
// label.
QString PianoRollKeyboardGutter::percussionName(int note)
{
    // The gutter names only the drums of the standard kit, and leaves other
    // notes blank.
    if (note < 35 || note > 81)
        return {};
    return percussionNoteName(note);
}

// Paints one row per pitch, with 127 at the top, and skips rows outside the view. Within a row the
// order is fill, upper line, label, highlight outline, cursor outline, so the outlines stay
// visible on top.
void PianoRollKeyboardGutter::paintEvent(QPaintEvent*)
{
    const bool dark = darkPalette(this);
    const QColor background = dark ? QColor(0x272c34) : palette().color(QPalette::Window);
    const QColor whitePlayable = dark ? QColor(0xe8ebef) : QColor(0xffffff);
    const QColor whiteBlocked = dark ? QColor(0x6e7279) : QColor(0xdde1e6);
    const QColor blackPlayable = dark ? QColor(0x2a2f38) : QColor(0x464d57);
    const QColor blackBlocked = dark ? QColor(0x424447) : QColor(0x979da6);
    const QColor highlighted = dark ? QColor(0x893741) : QColor(0xfca3a3);
    const QColor highlightOutline = dark ? QColor(0xff8490) : QColor(0xc3323c);
    const QColor eLine = dark ? QColor(0x777e87) : QColor(0x848e9a);
    const QColor rowLine = dark ? QColor(0x444950) : QColor(0xbcc4ce);
    const QColor highlightedLabel = dark ? QColor(Qt::white) : QColor(0x411217);
    const QColor blackLabel = QColor(Qt::white);
    const QColor whiteLabel = QColor(0x1e1f22);
    const QColor blockedLabel = dark ? QColor(0x9b9da0) : QColor(0x727881);
    const QColor cursorOutline = QColor(0x429bf3);

    const int W = width();
    QPainter p(this);
    p.fillRect(rect(), background);
    if (!canvas)
        return;
    const double r = canvas->rowHeight;
    const double v = scrollArea ? scrollArea->verticalScrollBar()->value() : 0;
    const zoza::Track* t = canvas->currentTrack();
    const bool percussion = t && t->isPercussionTrack;

    QFont font = p.font();
    // The text follows the row height within limits: a row of 14 gives 9.24, so 9 pixels, a row of
    // 30 is capped at 13, and a row of 8 is raised to 6.
    int pixelSize = std::clamp(int(std::floor(0.66 * r)), 6, 13);
    const double textWidth = std::max(W - 14, 1);

    for (int pitch = 0; pitch <= 127; ++pitch) {
        // With rows of 10 pixels and a scroll of 200, pitch 60 has its top edge at 67 * 10 - 200 =
        // 470.
        const double y = (127 - pitch) * r - v;
        if (y + r < 0 || y > height())
            continue;
        const int pc = pitch % 12;
        // These are the black keys within an octave, counted from C as 0.
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        // Without a track, each key is drawn as blocked.
        const bool playable = t && canvas->isPitchPlayable(pitch);
        const bool lit = highlightedPitches.count(pitch) > 0;
        const QColor fill =
            lit ? highlighted : (black ? (playable ? blackPlayable : blackBlocked) : (playable ? whitePlayable : whiteBlocked));
        p.fillRect(QRectF(0, y, W - 1, r), fill);
        // The stronger line is on top of the E row, the border with F, where two white keys meet
        // with no black key between them.
        p.setPen(pc == 4 ? linePen(eLine, 1.5) : linePen(rowLine, 1));
        p.drawLine(QPointF(0, y), QPointF(W - 1, y));

        QString label;
        // Percussion tracks can have a name on each row, while other tracks label just the C keys.
        // Pitch 60 becomes C4, as 60 / 12 - 1 is 4.
        if (percussion)
            label = percussionName(pitch);
        else if (pc == 0)
            label = QStringLiteral("C%1").arg(pitch / 12 - 1);
        if (!label.isEmpty()) {
            // Each label starts again from the common size, so one long drum name doesn't shrink
            // the rest. The size falls until the text fits, but not below 6; what is still too
            // wide then is elided.
            int size = pixelSize;
            font.setPixelSize(size);
            QFontMetricsF metrics(font);
            while (size > 6 && (metrics.height() > r - 1 || metrics.horizontalAdvance(label) > textWidth)) {
                --size;
                font.setPixelSize(size);
                metrics = QFontMetricsF(font);
            }
            p.setFont(font);
            p.setPen(lit ? highlightedLabel : (!playable ? blockedLabel : (black ? blackLabel : whiteLabel)));
            p.drawText(QRectF(6, y, W - 14, r), Qt::AlignRight | Qt::AlignVCenter,
                       metrics.elidedText(label, Qt::ElideRight, textWidth));
        }
        if (lit) {
            p.setPen(linePen(highlightOutline, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(1, y + 1, W - 3, r - 2));
        }
        // The inset of 3 pixels puts the cursor frame inside the highlight outline, so both can be
        // seen on the same key. A blocked key gets no cursor frame.
        if (pitch == canvas->cursorPitch && playable) {
            p.setPen(linePen(cursorOutline, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(3, y + 3, W - 7, std::max(r - 6, 1.0)));
        }
    }
}

// A left click adds a note of the clicked pitch at the cursor; a right click selects by pitch,
// with Shift passed along.
void PianoRollKeyboardGutter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (!canvas)
        return;
    const double v = scrollArea ? scrollArea->verticalScrollBar()->value() : 0;
    // Reverses the row layout used in paintEvent: y 470 with a scroll of 200 and rows of 10 gives
    // 127 - 67 = 60. The clamp turns a click below the last row into pitch 0.
    const int pitch = std::clamp(127 - int(std::floor((event->position().y() + v) / canvas->rowHeight)), 0, 127);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->button() == Qt::RightButton) {
        // When the callback is set it takes over the selection entirely, and the canvas is not
        // asked to select as well.
        if (pitchSelectRequested)
            pitchSelectRequested(pitch, shift);
        else
            canvas->selectPitch(pitch, shift);
    } else {
        canvas->addNoteAtCursor(pitch);
    }
    canvas->setFocus(Qt::MouseFocusReason);
    update();
}
