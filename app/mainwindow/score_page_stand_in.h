#pragma once

// STAND-IN for the score view of the notation layout. It lays the score out
// as plain systems (a five-line staff with note heads over the tablature with
// fret numbers, bar lines and bar numbers), in pages, in a vertical strip or
// in one horizontal line, single track or multitrack, at any zoom, and keeps
// the cursor, the range selection and the playhead, so that the window works
// and a person can read a score before the notation view exists.
//
// Its members carry the names the notation view uses; the main window reaches
// it only through MainWindow::ScoreView, so the real view replaces it by
// changing that alias. What the window uses of it:
//   view state   score, currentTrack, zoom, scale, pageMode, offscreen,
//                verticalMode, horizontalMode, viewportWidth, viewportHeight,
//                multitrack, excludedTracks, hideStandardNotation,
//                hideTablature, grayInactiveVoices, transpositionFixed,
//                transpositionSemitones, showDynamics, noteSpacing,
//                progressiveScaling, paperColor, textColor, staffColor,
//                playheadColor, playheadThickness, musicFontFamily, dark,
//                insertionLength
//   cursor       cursorBar, cursorVoice, cursorBeat, cursorString,
//                cursorOnStaff, cursorPitchValid, insertionTick, insertionBar,
//                insertionVoice
//   selection    selectionAnchor, selectionEnd, selectionActive,
//                selectWholeBars, dragging, keyboardOriginValid
//   playhead     playheadTick
//   layout       pages, systems (top, staffTop, tabTop, bottom, page),
//                systemTrack, minimumPageHeight
//   operations   relayout(keepCaches), invalidateMeasure(track, current,
//                replacement), cursorTick(), cursorRect(),
//                playheadRect(), isSelected(bar, tick), systemBottom(system),
//                shownTracks(), setCursorVoiceAt(voice, tick)
//   callbacks    onContextMenu, onCursorChanged, onLayoutChanged, onKey,
//                onMouseReleased, onDragStarted, onSelectionChanged,
//                onOpenMixTable

#include <QColor>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace zoza {
struct Bar;
struct Score;
} // namespace zoza

class ScorePageStandIn : public QWidget
{
public:
    // A bar's horizontal extent in widget pixels (see barSpan).
    struct BarSpan
    {
        int left = 0;
        int right = 0;
        int previousWidth = 0; // of the bar before it in its system, or its own for the first
        bool valid = false;
    };
    struct BarTick
    {
        int bar = 0;
        qint64 tick = 0;
    };
    // One laid-out system, page coordinates.
    struct SystemLayout
    {
        double top = 0;
        double staffTop = 0; // top line of the five-line staff
        double tabTop = 0;   // first tablature line
        double bottom = 0;
        int page = 0;
        int firstBar = 0;
        int lastBar = -1;
    };

    ScorePageStandIn();
    ~ScorePageStandIn() override;

    // View state, written by the main window.
    std::shared_ptr<zoza::Score> score;
    int currentTrack = 0;
    double zoom = 1.0;
    double scale = 1.0;
    bool pageMode = true;
    bool offscreen = false;
    bool verticalMode = false;
    bool horizontalMode = false;
    int viewportWidth = 1000;
    int viewportHeight = 650;
    bool multitrack = false;
    std::set<int> excludedTracks;
    QColor paperColor{255, 255, 255};
    QColor textColor{0, 0, 0};
    QColor staffColor{0x80, 0x80, 0x80};
    QColor playheadColor{0, 180, 0};
    int playheadThickness = 1;
    int noteSpacing = 100;
    int progressiveScaling = 100;
    bool transpositionFixed = false;
    int transpositionSemitones = 0;
    bool showDynamics = false;
    bool hideStandardNotation = false;
    bool hideTablature = false;
    bool grayInactiveVoices = true;
    bool dark = false;
    QString musicFontFamily;
    int insertionLength = 960; // ticks of the placeholder beat at an insertion point

    // Cursor, selection and playhead.
    qint64 playheadTick = -1;
    int cursorBar = 0;
    int cursorVoice = 0;
    int cursorBeat = 0;
    int cursorString = 1;
    qint64 insertionTick = -1;
    int insertionBar = -1;
    int insertionVoice = -1;
    bool cursorOnStaff = false;
    bool cursorPitchValid = false; // a note was picked on the staff
    BarTick selectionAnchor;
    BarTick selectionEnd;
    BarTick keyboardOrigin;
    bool selectionActive = false;
    bool dragging = false;
    bool selectWholeBars = false;
    bool keyboardOriginValid = false;

    // Callbacks; unset ones are skipped.
    std::function<void(int track, int bar, int voice, int beat)> onOpenMixTable;
    std::function<void(const QPoint& globalPos)> onContextMenu;
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> onKey;
    std::function<void()> onCursorChanged;
    std::function<void()> onLayoutChanged;
    std::function<void()> onMouseReleased;
    std::function<void()> onDragStarted;
    std::function<void()> onSelectionChanged;

    // Layout results.
    std::vector<QRectF> pages;
    std::vector<SystemLayout> systems;
    std::vector<int> systemTrack;
    double minimumPageHeight = 0;

    // Lays the score out for the current view state, sets the fixed size,
    // schedules a repaint and calls onLayoutChanged.
    void relayout(bool keepCaches);
    // Before an edit replaces a compiled bar. The stand-in measures every bar
    // on each layout and keeps no per-bar caches, so there is nothing to drop.
    void invalidateMeasure(int, const zoza::Bar&, const zoza::Bar&) {}
    qint64 cursorTick() const;
    // The 16 x 14 box of the cursor on its string (page coordinates); empty
    // without a cursor.
    QRectF cursorRect() const;
    QRectF playheadRect() const;
    bool isSelected(int bar, qint64 tick) const;
    // The extent of a bar of the current track; invalid when it is not laid out.
    BarSpan barSpan(int bar) const;
    double systemBottom(const SystemLayout& system) const;
    std::vector<int> shownTracks() const;
    void setCursorVoiceAt(int voice, qint64 tick);
    void setPlaybackPosition(qint64 tick);
    // Page coordinates to widget pixels: p * zoom * scale + offset.
    double pageToWidget() const { return zoom * scale; }
    double pageOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct BarSlot
    {
        int bar = 0;
        double x = 0; // relative to the system's left
        double width = 0;
    };
    struct Placed
    {
        int track = 0;
        std::vector<BarSlot> bars;
    };

    bool showNotation(int track) const;
    bool showTablature(int track) const;
    double barWidth(int bar, const std::vector<int>& tracks) const;
    double beatX(const BarSlot& slot, qint64 tick) const;
    const BarSlot* slotOf(int system, int bar) const;
    int systemOfCursor() const;
    bool hitTest(QPointF widgetPos);
    void paintSystem(QPainter& painter, int index);

    std::vector<Placed> placed; // per system
    double pageWidth = 793.7007874015749;
    double pageHeight = 1122.5196850393702;
    double systemLeft = 60;
};
