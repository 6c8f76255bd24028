#pragma once

// The score view: a widget that holds the compiled score, lays it out as
// pages (or as one vertical or horizontal strip on screen), paints it, and
// turns mouse and keyboard input into cursor moves, range selections and
// calls back into the main window.
//
// The main window writes the view state directly (score, track, zoom, view
// flags, colours, cursor), calls relayout() after every edit and view
// change, and reads the layout and the geometry queries. Printing and export
// lay out a short-lived off-screen page of their own.
//
// Coordinates: layout and painting work in page units (pixels at 96 dpi
// before zoom). A page point p is the widget point p x pageToWidget() +
// (pageOffset(), pageOffset()).
//
// Painting runs in passes that other parts of the renderer fill in: the
// pages (paper, frame, footers), the first page's block (chord diagrams,
// header, song tempo mark, tuning legend), the page-level marks (tempo
// changes, accel./rall. runs, mix-table markers), the systems (staves, then
// every bar: furniture and notes) and the overlays (selection, cursor, loop
// range, playhead). Each pass reads only the members named at it.

#include "page_texts.h"
#include "score_font_slots.h"
#include "score_page_layout.h"
#include "tick_grid.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zoza {

namespace paint {
class DrawingRecorder;
class MarkField;
} // namespace paint

// One chord diagram of the list at the top of the first page.
struct ChordDiagramCell
{
    zoza::Json chord; // copy of the beat's chord object
    QRectF rect;
};

} // namespace zoza

class ScorePage : public QWidget, public zoza::ScorePageLayout
{
public:
    // A place in the score: a bar index and a score tick.
    struct BarTick
    {
        int bar = 0;
        qint64 tick = 0;
        bool operator==(const BarTick&) const = default;
    };
    // The play or loop range shaded on the score.
    struct LoopRange
    {
        qint64 start = -1;
        qint64 end = -1;
        qint64 last = -1;
        bool wholeBars = false;
    };
    // A bar's horizontal extent in widget pixels.
    struct BarSpan
    {
        int left = 0;
        int right = 0;
        int previousWidth = 0; // of the bar before it in its system, or its own for the first
        bool valid = false;
    };

    ScorePage();
    ~ScorePage() override;

    // View state the main window writes (the layout's own view members are
    // in ScorePageLayout: score, currentTrack, zoom, the mode flags, ...).
    bool printing = false; // drawn for printing or export: notation text as outlines
    QColor paperColor{255, 255, 255};
    QColor staffColor{0x80, 0x80, 0x80};
    QColor playheadColor{0, 180, 0};
    int playheadThickness = 1;
    bool showDynamics = false;
    bool grayInactiveVoices = true;
    bool dark = false; // the window shows its dark appearance
    LoopRange loopRange;
    qint64 playbackTimelineTick = 0;
    int insertionLength = zoza::ticksPerQuarter; // ticks of the placeholder beat laid out at an insertion point

    // Cursor, selection and playhead.
    qint64 playheadTick = -1; // -1: not playing
    bool playbackRunning = false;
    int cursorBar = 0;
    int cursorVoice = 0;
    int cursorBeat = 0; // index among the voice's beats in the bar; their count = after the last
    int cursorString = 1;
    qint64 insertionTick = -1; // remembered tick of an insertion point after the last beat
    int insertionBar = -1;     // ... which applies while (cursorBar, cursorVoice) is (insertionBar, insertionVoice)
    int insertionVoice = -1;
    bool cursorOnStaff = false;    // last placed by a click on the notation staff
    bool cursorPitchValid = false; // cursorStaffPosition and cursorAccidental spell the cursor note
    int cursorStaffPosition = 38;
    int cursorAccidental = 0;
    BarTick selectionAnchor;
    BarTick selectionEnd;
    BarTick keyboardOrigin;
    bool selectionActive = false;
    bool dragging = false;
    bool selectWholeBars = false;
    bool keyboardOriginValid = false;
    QPointF pressPoint;

    // Callbacks into the main window; an unset one is skipped.
    std::function<void(int track, int bar, int voice, int beat)> onOpenMixTable;
    std::function<void(const QPoint& globalPos)> onContextMenu;
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> onKey;
    std::function<void()> onCursorChanged;
    std::function<void()> onLayoutChanged;
    std::function<void()> onMouseReleased;
    std::function<void()> onDragStarted;
    std::function<void()> onSelectionChanged;

    // Page layout results besides those of ScorePageLayout.
    double headerBottom = 0;      // bottom of the first page's header block (0 on screen)
    double diagramListHeight = 0; // the chord-diagram list (0 without one)
    double tempoMarkY = 0;        // y of the song's tempo mark
    double contentHeight = 0;     // below the last system plus the bottom margin
    std::vector<zoza::TextItem> headerItems;              // first page only
    std::vector<std::vector<zoza::TextItem>> pageFooters; // one list per page
    std::vector<zoza::ChordDiagramCell> diagramCells;

    // Lays the score out for the current view state: pages, header, chord
    // diagrams, systems, footers, tempo and mix-table marks; then the fixed
    // widget size, a repaint and onLayoutChanged. keepCaches false drops
    // every layout cache first.
    void relayout(bool keepCaches);
    // While a hold is open relayout() does nothing: a caller that sets up
    // the view state in several steps, each of which would lay the score
    // out, opens one around them and lays out once when the state is final.
    class RelayoutHold
    {
    public:
        explicit RelayoutHold(ScorePage& page) : held(page) { ++held.relayoutHolds; }
        ~RelayoutHold() { --held.relayoutHolds; }
        RelayoutHold(const RelayoutHold&) = delete;
        RelayoutHold& operator=(const RelayoutHold&) = delete;

    private:
        ScorePage& held;
    };
    bool relayoutHeld() const { return relayoutHolds > 0; }

    // Moves the playhead (-1 hides it) and the cursor to the beat playing.
    void setPlaybackPosition(qint64 tick);
    // Puts the cursor on the beat of `voice` sounding at `tick` in the cursor
    // bar, or makes it an insertion point there.
    void setCursorVoiceAt(int voice, qint64 tick);
    // Moves the selection's end during a drag.
    void updateDragSelection(QPointF widgetPos);

    // Moves the cursor to what lies under a widget position; false when
    // nothing of the score is there.
    bool hitTest(QPointF widgetPos);
    // The mix-table marker under a widget position, -1 none.
    int markerAt(QPointF widgetPos) const;

    // Geometry in page coordinates; empty rectangles when there is nothing.
    QRectF playheadRect() const;
    qint64 cursorTick() const;
    // The ticks the cursor stands for: the range selection's first and last
    // when there is one (`range`), else the cursor's tick alone.
    struct TickSpan
    {
        qint64 from = 0;
        qint64 to = 0;
        bool range = false;
    };
    TickSpan cursorOrSelectionTicks() const;
    QRectF cursorRect() const;
    QRectF cursorNoteRect(); // builds glyph shapes into the page's cache
    QList<QRectF> selectionRects(BarTick anchor, BarTick end, bool wholeBars) const;
    bool isSelected(int bar, qint64 tick) const;
    BarSpan barSpan(int bar) const;
    double systemBottom(const zoza::SystemLayout& system) const;
    double systemBottomAt(int system) const;
    // First and last system of the multitrack group of `system`, kept on its page.
    std::pair<int, int> systemGroup(int system, int groupSize) const;
    // The cursor bar while the cursor is an insertion point inside it, else -1.
    int insertionPointBar() const;
    // Intersects the painter's clip with a page, in page layout.
    void clipToPage(QPainter* painter, int page) const;

    // Page to widget mapping.
    double pageToWidget() const { return zoom * scale; }
    double pageOffset() const;
    QPointF widgetToPage(QPointF widgetPos) const;

    // Paints the laid-out score into a painter in page coordinates; only
    // what meets `region` (page coordinates) needs painting.
    void paintScore(QPainter* painter, const QRectF& region);

    // The tablature text of a note ("x", "(5)", "12"; empty: nothing drawn).
    static QString fretText(const zoza::Beat& beat, const zoza::Note& note);
    // The text of the note's fret is its number alone.
    static bool plainFretNumber(const zoza::Note& note);
    // Opacity of a note: grayed in the voice the cursor is not in (on
    // screen, not playing), and by velocity when dynamics are shown.
    double noteOpacity(const zoza::Beat& beat, const zoza::Note& note) const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Painting passes, in the order paintScore runs them.
    // Paper, frame (page view on screen) and the page's footers.
    void paintPage(QPainter* painter, int page, const QRectF& region);
    // Without a score: the empty-score message.
    void paintEmptyScore(QPainter* painter, const QRectF& region);
    // First page: chord-diagram list, header block, song tempo mark, tuning
    // legend; reads diagramCells, headerItems, headerBottom,
    // diagramListHeight, tempoMarkY, leftMargin.
    void paintFirstPageBlock(QPainter* painter, const QRectF& region);
    // The song's tempo mark at (leftMargin + ..., first system's top).
    void paintSongTempoMark(QPainter* painter, const QRectF& region);
    // Tempo-change marks, accel./rall. runs and mix-table markers: tempoMarks,
    // tempoTextRuns, mixMarkers, hoveredMarker.
    void paintPageMarks(QPainter* painter, const QRectF& region);
    // The visible systems, each with paintSystem.
    void paintSystems(QPainter* painter, const QRectF& region);
    // One system: its track's settings are read first (readTrackSettings);
    // staff lines, start line, then every bar with paintBar and paintBarNotes.
    void paintSystem(QPainter* painter, int system, const QRectF& region);
    // Bar furniture of one bar layout: numbers, signatures, bar lines,
    // repeats, directions.
    void paintBar(QPainter* painter, int system, const zoza::BarLayout& layout);
    // Notes, rests, stems, beams and effect marks of one bar layout.
    void paintBarNotes(QPainter* painter, int system, const zoza::BarLayout& layout);
    // Selection, cursor boxes, loop range and playhead (on screen only).
    void paintOverlays(QPainter* painter, const QRectF& region);
    // The loop range's opening and closing brackets (part of the overlays).
    void paintLoopBrackets(QPainter* painter);
    // On screen, the forced or prevented line-break icon over a bar.
    void paintLineBreakMark(QPainter* painter, int system, const zoza::BarLayout& layout);

    // The beat marks of paint_beat_marks.cpp. A note head as the note
    // painter placed it (box relative to the centre).
    struct PlacedNoteHead
    {
        const zoza::Note* note = nullptr;
        QPointF centre;
        QRectF box;
    };
    // Where a bar draws its chords and beat texts.
    struct BarTextRows
    {
        double chordRow = 0;
        double textRow = 0;
        bool quiet = false; // nothing else above the notes: the rows came down towards them
        double y0 = 0;      // then: just above the lowest of the rows or the notes
    };
    BarTextRows barTextRows(int system, const zoza::BarLayout& layout, const zoza::BarNotation& notation);
    // Beat text, chord, accents, tap sign and letters, slides in and out,
    // legato arcs and slide lines of one beat at x.
    void paintBeatMarks(QPainter* painter, int system, const zoza::BarLayout& layout,
                        const zoza::BarNotation& notation, const BarTextRows& rows, const zoza::Beat& beat, double x,
                        double stemX, const std::vector<PlacedNoteHead>& heads);
    // Effect marks of one beat (paint_effect_marks.cpp): the stack above the
    // staff, tremolo picking, strum arrow and rasgueado, fingering letters and
    // tapped-harmonic frets.
    void paintBeatEffects(QPainter* painter, int system, const zoza::BarLayout& layout,
                          const zoza::BarNotation& notation, const zoza::Beat& beat, double x, double stemX);
    // The stack of a beat's effects above the staff (its harmonics, trill,
    // wah-wah and pick stroke, a fade), from `lane` up, which it leaves
    // above them; and its fingering letters from `y` down.
    void paintBeatStack(QPainter* painter, int system, const zoza::BarLayout& layout, const zoza::Beat& beat,
                        double x, double right, const QStringList& harmonics, bool trill, double& lane);
    void paintFingering(QPainter* painter, int system, const zoza::BarLayout& layout, const zoza::Beat& beat,
                        double x, double y);
    // The grace notes of a beat's notes and their transition marks
    // (paint_grace_notes.cpp).
    void paintGraceNotes(QPainter* painter, int system, const zoza::BarLayout& layout, const zoza::Beat& beat,
                         double x, const std::vector<PlacedNoteHead>& heads);
    // The bar's marker title above everything its beats draw.
    void paintBarMarker(QPainter* painter, int system, const zoza::BarLayout& layout);
    // The top of the title of bar `bar` in system `system`, as the layout
    // placed it.
    double markerTitleTop(int system, int bar);
    // Where the rules of its bars put a title (`title` when given, else the
    // one shown over bar `bar`): as low as the bars it reaches across let
    // it stand, raised over the tempo marks under it, above the later
    // titles it reaches across, and never above its room in the marker row.
    double markerTitleRuleTop(int system, int bar, const SystemTitle* title = nullptr);
    // Where the marks of a system stand. The system is drawn once into a
    // recorder of boxes, in its frame, its titles left out, to learn what
    // stands where; then, in the order they are drawn (the lines of words
    // last), each movable mark stays where the rules put it unless it
    // covers something drawn before it or any fixed mark (notes, clefs,
    // signatures, the sign a label belongs to), and then moves outward past
    // it, up above a staff and down below one; last the titles, from the
    // right, each from where the rules put it up past everything. A mark
    // reaching past the page's right margin first moves left within it.
    MarkPlacement placeMarksOf(size_t system, const zoza::SystemLayout& frame, const SystemTempoTexts& texts,
                               std::vector<SystemTitle>& titles, double free, double pageTop) override;
    // Places the marks of the section of a system from bar `first` to bar
    // `last`, with the bars beside it drawn, over the boxes `before` (with
    // their sides) where the sections before it put their marks: what moved,
    // the tops of the section's titles, the room it asks; with `boxes`, the
    // boxes its marks stand in, over the staff and on the tablature.
    void placeSection(size_t system, const zoza::SystemLayout& frame, const SystemTempoTexts& texts,
                      std::vector<SystemTitle>& titles, double free, double pageTop, int first, int last,
                      const std::vector<std::pair<QRectF, int>>* before, MarkPlacement& placed,
                      std::vector<QRectF>* boxes, double spanLeft = std::numeric_limits<double>::infinity(),
                      double spanRight = -std::numeric_limits<double>::infinity());
    // The bars a section of a system is drawn with: its own, one on each
    // side, those its titles reach across, and those from `spanLeft` to
    // `spanRight` (where its marks stood).
    std::pair<std::vector<zoza::BarLayout>::const_iterator, std::vector<zoza::BarLayout>::const_iterator>
    sectionBarsDrawn(size_t system, int first, int last, const std::vector<SystemTitle>& titles,
                     double spanLeft = std::numeric_limits<double>::infinity(),
                     double spanRight = -std::numeric_limits<double>::infinity()) const;
    // The bars of a system drawn: all of them, or while a section's marks
    // are placed, those it is drawn with.
    std::pair<std::vector<zoza::BarLayout>::const_iterator, std::vector<zoza::BarLayout>::const_iterator>
    drawnBars(int system) const;
    // The first bar of the section whose placement places a movable mark.
    int markSection(size_t system, std::uint64_t mark) const;
    // The room the first system grows by above to stand clear under what
    // the first page shows over it (the header, the chord diagrams, the
    // song's tempo mark), given `field`, what the system draws in its frame
    // with its marks placed; the frame's top stands at `pageTop`.
    double roomUnderFirstPageBlock(const zoza::SystemLayout& frame, double pageTop,
                                   const zoza::paint::MarkField& field);
    // In the vertical strip, the y of the song's tempo mark over the first
    // system.
    double screenTempoMarkY(const zoza::SystemLayout& first) const;
    // While the marks of a system are placed: the system, the recorder its
    // drawing goes into, and the tops where the rules put its titles.
    struct MarkPlacing;
    MarkPlacing* placing = nullptr;
    // The system whose marks are placed; -1 for none.
    int placingSystem() const;
    // Calls `mark` with each tempo mark and `run` with each tempo run of the
    // page that may reach into [left, right] along x: while a system's marks
    // are placed, found by where they stand; else all of them.
    void tempoTextsWithin(double left, double right, const std::function<void(const zoza::TempoMark&)>& mark,
                          const std::function<void(const zoza::TempoTextRun&)>& run) const;
    // Whether shapes and lines are drawn on whole device pixels: on screen,
    // but not while the marks are placed, which place them where a system
    // stands anywhere, a pixel's fraction aside.
    bool snapsToPixels() const { return !offscreen && !placing; }
    // The system whose room holds page y `y`: the last that begins at or
    // above it; -1 above the first.
    int systemAt(double y) const;
    // A tempo mark, and a run of a gradual tempo change, where their system
    // placed them.
    void paintTempoMark(QPainter* painter, const zoza::TempoMark& mark);
    void paintTempoRun(QPainter* painter, const zoza::TempoTextRun& run);
    // Draws a movable mark where its system's placement put it: from its
    // construction to its end the painter stands as far as the mark moved;
    // while the marks are placed, what is drawn is known as the mark. What
    // is drawn as the mark's `anchor` (the arrow a label belongs to) stays
    // where it is: only the mark itself never moves away from it.
    class MovableMarkScope {
      public:
        enum Part { Itself, Anchor };
        MovableMarkScope(ScorePage& page, QPainter* painter, int system, std::uint64_t mark,
                         Part part = Itself);
        ~MovableMarkScope();
        MovableMarkScope(const MovableMarkScope&) = delete;
        MovableMarkScope& operator=(const MovableMarkScope&) = delete;

      private:
        ScorePage& page;
        QPainter* painter;
        zoza::paint::DrawingRecorder* recorder;
        bool moved = false;
    };
    // The lowest top a marker title of `height` may have over a bar it
    // reaches across: clear of the bar's notes and of the estimated stack
    // of its effect marks, or just above its texts and chords when they
    // came down to its notes; and above every row of marks the bar draws in.
    double markerTitleLowestTop(int system, const zoza::BarLayout& layout, const zoza::BarNotation& notation,
                                const BarTextRows& rows, double height);
    // The top of the highest row of the bar's furniture above the staff
    // (triplet feel, endings and repeat count, directions); infinity when
    // it has none.
    double barFurnitureTop(int system, const zoza::BarLayout& layout);
    // The next note on a note's string that a legato arc or slide joins.
    struct LegatoTarget
    {
        const zoza::Note* note = nullptr;
        const zoza::Beat* beat = nullptr;
        const zoza::Bar* bar = nullptr;
        double x = 0;
        double staffTop = 0;
    };
    LegatoTarget legatoTarget(int system, const zoza::BarLayout& layout, const zoza::Beat& beat,
                              const zoza::Note& note) const;
    // The line above a tuplet that the tap sign and letters keep clear of.
    double tupletClearanceLine(const zoza::Track& track, const zoza::Bar& bar, const zoza::BarNotation& notation,
                               double staffTop, const zoza::Beat* beat) const;
    // Lines along the staff over runs of beats (paint_system_lines.cpp):
    // note and beat vibrato, palm muting and octave signs of a system; they
    // run on from bar to bar and stop at the system's end.
    void paintSystemLines(QPainter* painter, int system);
    // A beat with content as the lines see it: its bar, x and how far a
    // line over it may reach.
    struct LineEntry {
        const zoza::Beat* beat = nullptr;
        const zoza::Bar* barOf = nullptr;
        int bar = 0;
        double x = 0;
        double limit = 0;
        bool noteVibrato = false;
        bool beatVibrato = false;
    };
    // A run of beats with a line: its entries [first, last] of the voice's
    // list and the bars they stand in.
    struct LineRun {
        enum Kind { Vibrato, PalmMute, Octave };
        Kind kind = Vibrato;
        int voice = 0;
        bool wide = false; // beat vibrato; for palm muting: over a beat vibrato
        size_t first = 0;
        size_t last = 0;
        int firstBar = 0;
        int lastBar = 0;
    };
    // The beats of a system per voice (for the vibrato in bar order, for
    // the other lines by x) and its runs, in the order they are drawn.
    struct SystemLines {
        std::vector<LineEntry> vibrato[2];
        std::vector<LineEntry> positions[2];
        std::vector<LineRun> runs;
        std::pair<double, double> octaveLines;
    };
    // Those of bars [fromBar, toBar] of a system, with whatever runs across
    // them found whole.
    std::shared_ptr<const SystemLines> systemLines(int system, int fromBar = std::numeric_limits<int>::min(),
                                                   int toBar = std::numeric_limits<int>::max());
    std::shared_ptr<const SystemLines> systemLines(int system,
                                                   std::vector<zoza::BarLayout>::const_iterator from,
                                                   std::vector<zoza::BarLayout>::const_iterator to);
    // The lines of a system, or while a section's marks are placed, of the
    // bars it is drawn with.
    std::shared_ptr<const SystemLines> placedSystemLines(int system);
    // Whether what bars [first, last] of a system draw is drawn: while the
    // marks of a section of a system are placed, only what the bars it
    // draws hold.
    bool placingBars(int first, int last) const;
    // The lines the octave signs of a system are centred on, above the staff
    // and below it: clear of every note and stem of the system.
    std::pair<double, double> octaveSignLines(int system);
    // The notation-font character of an octave sign, drawn octaveSignSize
    // pixels large.
    static QString octaveSignText(zoza::Octave kind);
    static constexpr double octaveSignSize = 24;
    // The "let ring" runs of one bar, ended at its bar line.
    void paintLetRing(QPainter* painter, int system, const zoza::BarLayout& layout);
    // (note vibrato, beat vibrato) of a beat from its track's decorations.
    std::pair<bool, bool> trackVibratoFlags(int track, const zoza::Beat& beat);

    // Parts of the system and bar passes (paint_bars.cpp, paint_notes.cpp).
    // Multitrack view: the start line of every system down to the last staff
    // of its group, for the systems from `firstSystem` on.
    void paintGroupStartLines(QPainter* painter, int firstSystem, const QRectF& region);
    // After the staves: track name and brace (multitrack), clef or TAB sign,
    // "let ring throughout" and the lyrics of a system.
    void paintSystemStart(QPainter* painter, int system);
    // Tuplet brackets and numbers of a bar's staff.
    void paintTuplets(QPainter* painter, int system, const zoza::BarLayout& layout,
                      const zoza::BarNotation& notation, const zoza::FlatMap<const zoza::Beat*, double>& stemXs);
    // Bend curves and the tremolo-bar line of a beat at x, reaching to
    // `right`; without tablature the bends stack up from `lane`, the top of
    // the beat's effect marks.
    void paintBeatBends(QPainter* painter, int system, const zoza::BarLayout& layout, const zoza::Beat& beat,
                        double x, double right, double lane);

  public:
    // A filled tie arc (crescent) from `from` to `to`, bowing down or up;
    // returns to.x - from.x, also when that is too short to draw.
    double drawTieArc(QPainter* painter, QPointF from, QPointF to, bool downwards) const;

protected:
    // Painting state kept through one system of one paint (paint_notes.cpp).
    struct NotePaintState;
    std::shared_ptr<NotePaintState> notePaint;

private:
    void clearSelection();
    // Page size, margins and footer widths from the page setup; returns the
    // content width between the page setup's margins.
    double setupPage();
    void layoutDiagramList(double contentWidth);
    void layoutFooters();
    bool screenMode() const { return !offscreen && (verticalMode || horizontalMode); }
    int trackOfSystem(size_t system) const;
    const zoza::BarLayout* barLayoutIn(int system, int bar) const;
    int firstSystemOfBar(int bar) const; // of the current track
    const zoza::Bar* cursorBarOfTrack() const;
    const zoza::Beat* cursorBeatOf(const zoza::Bar& bar) const;
    void repaintPlayhead(const QRectF& before, const QRectF& after);

    // Widths of the two footers from the page setup (copyright, page number).
    double copyrightFooterWidth = 80;
    double pageNumberFooterWidth = 0;

public:
    // The header block, the footers, the room they take and the distinct
    // chords of the diagram list as last made, with what they were made
    // from; each is made again only when that changes.
    struct PageTextCache
    {
        bool valid = false;
        std::uint64_t texts = 0; // pageTextsVersion
        std::vector<double> geometry;
        std::vector<QRectF> pages;
    };

private:
    // The song's page setup and texts and the fonts as the last layout saw
    // them, counted up when they change.
    zoza::Json pageTextsSeen;
    ScoreFontSettings fontsSeen;
    std::uint64_t pageTextsVersion = 0;
    PageTextCache headerInputs;
    zoza::HeaderBlock headerBlock;
    PageTextCache footerInputs; // of pageFooters
    PageTextCache footerRoomInputs;
    bool pageNumbered = false;
    double footerHeight = 0;
    int diagramChordsTrack = -1;
    std::vector<zoza::Json> diagramChords;
    int relayoutHolds = 0; // RelayoutHold objects open
    // (system, bar) -> markerTitleRuleTop, of this layout
    std::map<std::pair<int, int>, double> markerTitleTops;
};
