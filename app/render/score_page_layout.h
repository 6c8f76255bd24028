#pragma once

// The layout state of the score view: the view settings the layout reads,
// the page geometry, the systems with their bars and vertical stack, the
// tempo and mix-table marks, and the caches that let a relayout after an
// edit confined to one bar measure only that bar again.
//
// The score view widget derives from this class, so these members and
// operations are the widget's own. A page layout runs, in this order:
//   beginLayout(keepCaches)   caches, mix-table events, notation shifts, lyrics
//   (page setup: scale, pageWidth, pageHeight, margins)
//   layoutSystems(...)        bars packed into systems of the page width
//   (header block, first page appended to `pages`)
//   stackSystems(y)           the room of every system, its marks placed
//                             over what it draws (placeMarksOf), and where
//                             each system goes, page by page
//   layoutTempoTexts()        tempo marks, runs and mix-table markers
// Everything runs on the interface thread.
//
// A layout keeping its caches after an edit does the work the edit calls
// for: the measures of the bars invalidateMeasure was told about, the
// systems those bars can reflow, the vertical room of the systems that
// hold them, and the positions from the first system that moved until the
// first one that lands where it stood before. Whatever it keeps, the result
// is the one a layout from scratch gives.
//
// Caches hand out values or shared pointers, never references into
// themselves: what a caller holds stays valid whatever it asks next.

#include "bar_extents.h"
#include "bar_layout.h"
#include "bar_notation.h"
#include "glyph_paths.h"
#include "lyrics.h"
#include "mix_automation.h"
#include "score_font_slots.h"
#include "score_fonts.h"
#include "sequence.h"
#include "system_layout.h"
#include "tempo_texts.h"
#include "track_decorations.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QPainter;

namespace zoza {

class ScorePageLayout : public TrackViewSettings {
  public:
    ScorePageLayout();
    ~ScorePageLayout();
    ScorePageLayout(const ScorePageLayout&) = delete;
    ScorePageLayout& operator=(const ScorePageLayout&) = delete;

    // View state, written by the main window.
    std::shared_ptr<Score> score;
    int currentTrack = 0;
    double zoom = 1.0;
    bool pageMode = true;
    bool offscreen = false;
    bool verticalMode = false;
    bool horizontalMode = false;
    int viewportWidth = 1000;
    int viewportHeight = 650;
    bool multitrack = false;
    std::set<int> excludedTracks;
    bool hideStandardNotation = false;
    bool hideTablature = false;
    bool transpositionFixed = false;
    int transpositionSemitones = 0;
    int noteSpacing = 100;
    int progressiveScaling = 100;
    QString musicFontFamily;
    QColor textColor = Qt::black;
    double staffLineGap = 5.858267784118652; // 1.55 mm
    double tabLineGap = 9.070866584777832;   // 2.4 mm

    // Page geometry, page units.
    double scale = 1.0;
    double leftMargin = 75;
    double rightMargin = 75;
    double systemLeft = 115;
    double topMargin = 50;
    double bottomMargin = 45;
    double pageWidth = 793.7007874015749; // A4
    double pageHeight = 1122.5196850393702;
    double widestSystem = 900;

    // Rebuilt by every layout.
    std::vector<QRectF> pages;
    std::vector<SystemLayout> systems;
    std::vector<std::vector<BarLayout>> systemBars;
    std::vector<int> systemTrack;
    std::vector<int> barSystem; // per bar of the current track: its system, -1 none
    std::vector<MixTableMarker> mixMarkers;
    std::vector<TempoMark> tempoMarks;
    std::vector<TempoTextRun> tempoTextRuns;
    int hoveredMarker = -1;

    // Kept between layouts, rebuilt under the dirty flags.
    std::vector<MixTableEvent> mixEvents;
    LyricsPlacement lyricPlacement;
    std::map<int, std::map<int, double>> lyricWidths; // track -> tick -> widest syllable
    MixAutomation mixAutomation;
    AutomationLane tempoLane;
    midi::Sequence timing;
    bool mixDirty = true;
    bool lyricsDirty = true;
    bool automationDirty = true;
    bool timingDirty = true;
    bool chordsDirty = true; // a bar's chords changed (the first page's diagram list)

    // Measure caches: the current track's (with its track, -1 none), the
    // multitrack view's per-track map and its merged bars.
    BarMeasureCache barMeasures;
    int barMeasuresTrack = -1;
    std::map<int, BarMeasureCache> trackBarMeasures;
    MultitrackBarCache multitrackBars;

    // Centred glyphs of musicFontFamily, by code (note heads share it).
    CentredGlyphCache glyphCache;
    QString glyphCacheFamily;

    // Reads the view settings of a track from its "settings" object (the
    // members of TrackViewSettings). The hide flags win, but one staff is
    // always shown. Without the track the defaults apply.
    void readTrackSettings(int track);

    // Tracks of the multitrack view: all but the excluded ones, else the
    // current track; none without a score.
    std::vector<int> shownTracks() const;

    // Systems are limited by their page: page mode, printed or on screen.
    bool pageLimited() const;

    // Drops every cache and sets every dirty flag.
    void resetLayoutCaches();

    // Starts a layout: keepCaches false (or another score object than the
    // last layout's) drops every cache first. Rebuilds the mix-table events
    // under mixDirty, writes every track's notation shift, rebuilds lyric
    // placement and widths under lyricsDirty (dropping the measures when the
    // widths changed), clears the layout lists and reads the current track's
    // settings.
    void beginLayout(bool keepCaches);

    // Whether the score has the current track; no systems are laid out
    // otherwise.
    bool hasLayoutTrack() const;

    // Packs the bars into systems of (pageWidth - systemLeft - rightMargin)
    // (one endless row in the horizontal screen mode), for the current
    // track or, in the multitrack view, every shown track; fills systemBars,
    // systemTrack, barSystem and widestSystem. insertionBeat and
    // insertionBar: the placeholder beat at the cursor's insertion point.
    void layoutSystems(const Beat* insertionBeat = nullptr, int insertionBar = -1);

    // Gives every system its vertical room from y down, starting new pages
    // in the page views (pages must hold the first page): in the
    // single-track view system by system, in the multitrack view keeping a
    // system's tracks together on one page. A system's room is the room its
    // rules give it, grown by what the placement of its marks asks: the
    // marks are placed once, where the system stands in a frame of its own,
    // so where it lands takes nothing back. Returns the y below the last
    // system.
    double stackSystems(double y);

    // Places the tempo marks, tempo runs and mix-table markers, rebuilding
    // the automation and timing under their dirty flags. Marks of one row
    // never overlap: a mark moves right, or to a further row, as far as
    // needed (placeInRows); the stacking gave the system room for its rows.
    void layoutTempoTexts();

    // The box a tempo mark covers on the page: its name, note symbol and
    // tempo as painted, stretched like them.
    // `height`: tempoMarkHeight(), read once by a caller going over many marks.
    static QRectF tempoMarkRect(const TempoMark& mark, double height);
    static QRectF tempoMarkRect(const TempoMark& mark) { return tempoMarkRect(mark, tempoMarkHeight()); }

    // Marker titles. They stand in the marker row at the top of the rows
    // above the staff, or lower over their bar when nothing of it is in the
    // way; the row holds each title of its system whole (cut to what the
    // page holds), room above a tempo mark under a title, and room for a
    // title that reaches across the bar of a later title to stand above that
    // title. Placed over what the system draws (placeMarksOf), a title rises
    // past anything still under it and the room grows with it, so that a
    // title never covers another mark and never reaches out of its
    // system's room.
    // The pixel size of the titles' font.
    static double markerTitleSize();
    // Whether titles are drawn bold; a bold title is drawn
    // boldMarkerTitleStretch times as tall.
    static bool markerTitleBold();
    static constexpr double boldMarkerTitleStretch = 1.06;
    // The height of one line of a title as drawn.
    static double markerTitleLineHeight();
    // The box a title's text takes as drawn, from its top-left corner.
    static QSizeF markerTitleExtent(const QString& text);
    // A title's text cut to its first `lines` lines, the cut shown by an
    // ellipsis at the end of the last line kept; and each line kept no
    // wider than `width`, a longer one cut where a character ends, the cut
    // shown the same way.
    static QString cutMarkerTitle(const QString& text, int lines,
                                  double width = std::numeric_limits<double>::infinity());
    // The highest top a title of `height` may have over a tempo mark whose
    // top is at `markTop`: a line and 12 more stand between them.
    static double titleTopOverTempoMark(double markTop, double height);
    // The room a title keeps above a row of marks, or a title, below it;
    // and a movable mark above what it rose past.
    static constexpr double markerTitleGap = 2;
    static constexpr double markGap = 1;
    // A title a system shows: its bar, its x in the system (its bar's, or
    // further left where the page holds it whole only so), its text as
    // shown (cut to what the page holds: its lines to the width right of its
    // left edge, and to the lines its height holds) with its number of
    // lines, the box the title takes, and how far below the marker line its
    // top stands at least: below every title before it that reaches across
    // its bar.
    struct SystemTitle {
        int bar = 0;
        double x = 0;
        QString text;
        int lines = 1;
        QSizeF extent;
        double drop = 0;
        QString whole;                                          // every line, none cut
        double width = std::numeric_limits<double>::infinity(); // the page holds
        // Cuts the title to its first `lines` lines.
        void cut(int lines);
    };
    // The titles of a system's bars, left to right.
    std::vector<SystemTitle> systemTitles(const std::vector<BarLayout>& bars, const Track& track) const;
    // Sets the drops of titles given left to right.
    static void dropTitles(std::vector<SystemTitle>& titles);
    // The titles system `system` shows, as its room was measured; none
    // before it was.
    const std::vector<SystemTitle>& shownTitles(size_t system) const;
    // Where the titles of a system stand: each title's top below the staff
    // top (negative above it), in the order of shownTitles; empty until
    // placed.
    const std::vector<double>& shownTitleTops(size_t system) const;

    // The marks that stand where the rules put them unless something
    // already stands there: then they move outward past it, up above a
    // staff, down below one (a bend's label up from its arrow). Each is
    // known by its kind, its bar and, for a beat's marks, the beat's index
    // in the bar. A mark drawn in pieces moves as one: the endings of
    // consecutive bars, the tempo marks of one row and a line of lyrics
    // (each within a section of a long system), a "let ring" or "P.M." run.
    enum class MovableMark : std::uint8_t {
        BarNumber = 1,
        TripletFeel,
        Direction,
        FromDirection,
        Ending,
        RepeatCount,
        BeatText,
        ChordName,
        TempoMark,
        TempoRun,
        Lyrics,
        LetRing,
        LetRingThroughout,
        PalmMute,
        Rasgueado,
        Fingering,
        TappedHarmonics,
        BendLabel,
        TremoloBarLabel,
        HarmonicText,
        WahText,
        SlapLetter
    };
    static std::uint64_t movableMark(MovableMark kind, int bar, int beat = 0)
    {
        return std::uint64_t(kind) << 56 | std::uint64_t(std::uint32_t(bar)) << 20 |
               std::uint32_t(beat & 0xfffff);
    }
    // A beat's movable mark, the beat known by its index in its bar.
    static std::uint64_t movableMark(MovableMark kind, int barIndex, const Bar& bar, const Beat& beat)
    {
        const std::ptrdiff_t at = &beat - bar.beats.data();
        return movableMark(kind, barIndex, at >= 0 && size_t(at) < bar.beats.size() ? int(at) : 0xfffff);
    }
    // One of several marks of a beat, known by `part` besides: the labels
    // of a bend (part: the note's index x 8 + the label's) or of the
    // tremolo bar. The part with the lowest three bits set is the sign the
    // labels of the same note belong to (anchorPart).
    static std::uint64_t movableMark(MovableMark kind, int barIndex, const Bar& bar, const Beat& beat,
                                     int part)
    {
        const std::ptrdiff_t at = &beat - bar.beats.data();
        const int beatIndex = at >= 0 && size_t(at) < bar.beats.size() ? int(at) & 0xfff : 0xfff;
        return movableMark(kind, barIndex, beatIndex << 8 | (part & 0xff));
    }
    static int anchorPart(int part) { return part | 7; }
    // The sign a movable mark is the label of (its anchor part), 0 for none.
    static std::uint64_t signOf(std::uint64_t mark)
    {
        const MovableMark kind = MovableMark(mark >> 56);
        return kind == MovableMark::BendLabel || kind == MovableMark::TremoloBarLabel ? mark | 7 : 0;
    }
    // How far a movable mark moved from where the rules put it: up
    // (negative: down) and to the left, to stay within the page's margins.
    struct MarkMove {
        double up = 0;
        double left = 0;
        bool operator==(const MarkMove&) const = default;
    };
    // Movable marks with how far they moved, in the order of their marks,
    // each once: a long strip holds thousands, made again at every layout.
    using MarkMoves = FlatMap<std::uint64_t, MarkMove>;
    // A system of many bars (the horizontal strip) places its marks by
    // sections of sectionBars bars, from a bar whose number is a multiple
    // of it, so that an edit places again only the sections it reaches: a
    // mark drawn in pieces moves as one within its section. The first bar
    // of the section of system `system` that holds bar `bar`.
    static constexpr int sectionBars = 16;
    int sectionStart(size_t system, int bar) const;
    // The bar of system `system` that page x `x` stands in: the last that
    // begins at or before it, else the first.
    int barAt(size_t system, double x) const;
    // How a movable mark of a system moved; none until its system's marks
    // are placed.
    MarkMove markMove(size_t system, std::uint64_t mark) const;
    // Every movable mark of a system that moved, with how far.
    const MarkMoves& markMoves(size_t system) const;
    // The room the placement of a system's marks added below its lowest
    // staff; what the rules put at the system's bottom stays over it.
    double roomAddedBelow(size_t system) const;
    // Where the marks of a system stand, in the frame the placement drew
    // it in: how each movable mark that moved did, the titles' tops, and the
    // room the system grows by to hold them: above its rows, between the
    // notation staff and the tablature (the tablature and what stands on it
    // move down by it) and below the lowest staff.
    struct MarkPlacement {
        MarkMoves moves;
        std::vector<double> titleTops;
        double above = 0;
        double between = 0;
        double below = 0;
        // Per bar whose marks (its title, texts, chords) reach past its
        // right end: the page x they reach.
        std::map<int, double> reach;
        // From where to where along x the marks placed stand.
        double spanLeft = std::numeric_limits<double>::infinity();
        double spanRight = -std::numeric_limits<double>::infinity();
    };
    // The bars of a system whose marks reach past their right end, with
    // the page x they reach; empty until its marks are placed.
    const std::map<int, double>& markReach(size_t system) const;
    // The height system `system` may have on a page, the gap above it left
    // out: a page's height within its margins, and for the first system what
    // the first page holds below its header; unlimited off the pages.
    double pageRoom(size_t system) const;

  protected:
    // The mix-table markers, tempo marks and runs of gradual tempo changes
    // of one system.
    struct SystemTempoTexts {
        std::vector<MixTableMarker> markers;
        std::vector<TempoMark> marks;
        std::vector<TempoTextRun> runs;
    };
    // Places the marks of system `system` over what it draws, the system
    // standing as `frame` lays it out with the tempo texts `texts`; `titles`
    // may be cut (the one reaching highest first) so that the room the marks
    // ask beyond the rules' stays within `free`. For the first system,
    // `pageTop` is where the frame's top stands on the page (NaN for the
    // others). Without anything to draw with, nothing moves.
    virtual MarkPlacement placeMarksOf(size_t system, const SystemLayout& frame,
                                       const SystemTempoTexts& texts, std::vector<SystemTitle>& titles,
                                       double free, double pageTop);

    // What the placement of a section of a system's marks read (its
    // inputs: the frame, the bars it drew, the tempo texts and lines over
    // them, the marks of the sections before it reaching in) and what it
    // found, its reach and boxes from the x of its first bar; kept for the
    // next layout, which places again only the sections whose inputs
    // changed.
    struct PlacedSection {
        int first = 0;
        int last = 0;
        std::vector<double> inputs;
        MarkPlacement placed;            // its reach from the x of its first bar
        std::map<int, double> titleTops; // by bar, from the top staff line
        std::vector<QRectF> boxes[2];    // its marks as placed, over the staff and on the tablature
        double right = 0;                // how far they reach
        int drawnFirst = 0;              // the bars it is drawn with
        int drawnLast = 0;
        std::vector<double> runs; // the lines over runs of beats it read
        int runsFirst = 0;        // the bars those runs stand over
        int runsLast = 0;
        bool octaves = false; // an octave sign among them
        // From where to where its marks stand, from the x of its first bar.
        double spanLeft = std::numeric_limits<double>::infinity();
        double spanRight = -std::numeric_limits<double>::infinity();
    };
    struct PlacedSections {
        int track = -1;
        SystemLayout frame;
        std::vector<double> inputs; // what every section of the system reads
        std::vector<PlacedSection> sections;
        int firstBar = 0;                  // the system's first bar
        std::vector<std::uint64_t> prints; // how each bar was laid out, from the first
        std::uint64_t packing = 0;         // the packing the prints were read from
    };
    // By system, of the systems placed by sections.
    std::map<size_t, PlacedSections> placedSections;
    // The bars of each track whose content or decorations changed since the
    // last layout, while the systems are stacked.
    std::map<int, std::set<int>> editedBars;
    // Counted up when the lyrics are placed again.
    std::uint64_t lyricsMade = 0;

    // The last packing of the strip's one line, when it was laid out again
    // in place: the packing it was made from, and the bars laid out again;
    // every other bar kept its layout and only moved along. From 0: none.
    struct Relay {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        int low = -1;
        int high = -1;
    };
    Relay relay;
    // Whether the bars of the current packing are laid out as in `packing`
    // but for the bars `low` to `high` (-1: none).
    bool laidOutSince(std::uint64_t packing, int& low, int& high) const;
    // The current packing of the systems' bars.
    std::uint64_t currentPacking() const { return systemBarsPacking; }
    // What a system's room reads of its bars, combined over a run of them.
    struct BarFold {
        BarExtents extents;
        bool hasDirection = false;
        bool hasFineFrom = false;
        bool hasRepeatCount = false;
        bool hasVolta = false;
        bool tripletFeelChange = false;
        void add(const BarFold& other);
    };
    // The bars of a long system combined in blocks of foldBars bars, kept
    // between layouts: a relayout combines again only the blocks holding a
    // bar laid out again or changed, and then the blocks. It holds while
    // the extents of the bars kept do (see barExtents).
    static constexpr size_t foldBars = 16;
    struct KeptFold {
        // What the blocks were combined from, but for the bars' layouts.
        struct Made {
            int track = -1;
            const Bar* bars = nullptr; // the track's bars
            int firstBar = 0;
            size_t count = 0;
            TrackViewSettings view;
            std::uint64_t stamp = 0; // of the decorations
            double staffLineGap = 0;
            double tabLineGap = 0;
            double bottom = 0; // of the empty fold
            QString musicFontFamily;
            bool operator==(const Made&) const = default;
        } made;
        std::uint64_t packing = 0;
        std::vector<BarFold> blocks;
        std::vector<char> valid;
    };
    KeptFold keptFold;
    // The fold of the bars of a system of track `t`, from an empty one
    // whose lowest point is `bottom`.
    BarFold foldSystemBars(const std::vector<BarLayout>& bars, int t, const TrackDecorations& decoration,
                           double bottom);
    // What a mix-table change shows, read once for a plan of the changes:
    // the tempo mark's tempo, name and width as painted, and a marker's text.
    struct ChangeShown {
        bool tempo = false;     // a tempo change
        bool gradual = false;   // over a duration
        bool allTracks = false; // a volume or balance change for every track
        int bpm = 0;
        QString name;
        bool hideTempo = false;
        double width = 0;
        QString markerText;
    };
    struct ShownChanges {
        std::uint64_t plan = 0;
        const MixTableEvent* events = nullptr;
        double noteWidth = 0;
        QFont font;
        std::unordered_map<const MixTableEvent*, ChangeShown> shown;
    };
    mutable ShownChanges shownChanges;
    // What the changes show, read again when the plan or the fonts changed.
    ShownChanges& changesShown() const;
    // What `event` shows.
    const ChangeShown& changeShown(ShownChanges& changes, const MixTableEvent& event) const;

  public:
    // The extents of a bar of a track as laid out in a system, cached per
    // bar; an entry is used again only while the bar's onsets, its place at
    // the end of a system, its vibrato keys and the track settings match.
    BarExtents barExtents(int track, int bar, const BarLayout& layout, bool lastInSystem,
                          const TrackDecorations& decorations);

    // The decorations of a track, built when missing; null without it.
    std::shared_ptr<const TrackDecorations> trackDecorations(int track);

    // Before a compiled bar is replaced by an edit: drops what the change
    // can affect and raises the dirty flags it calls for. The next layout
    // that keeps its caches lays out again what the bar can move.
    void invalidateMeasure(int track, const Bar& current, const Bar& replacement);
    // After the members of a track other than its bars changed (its strings,
    // settings, name, ...): everything laid out of the track is made again.
    void invalidateTrack(int track);

    // Stems, beams and tuplet groups of a bar, cached per bar (at most 2048).
    std::shared_ptr<const BarNotation> barNotation(const Track& track, const Bar& bar,
                                                   const BarLayout& layout);

    std::vector<NoteHeadLine> noteHeadLines(const Track& track, const Bar& bar, const Beat& beat,
                                            double lineGap) const;
    NoteHeadLayout noteHeadLayout(const Track& track, const Bar& bar, const Beat& beat, double lineGap,
                                  bool stemUp) const;

    // The centred glyph of a code, and of a note head (harmonic: diamond);
    // the head's is held by the layout while its music font stays.
    CentredGlyph glyph(int code);
    const CentredGlyph& noteHeadGlyph(int character, bool harmonic, int durationValue);

    // A beam of level 1, 2, ... from (x1, y1) to (x2, y2), in textColor.
    void drawBeamSegment(QPainter* painter, double x1, double y1, double x2, double y2, bool stemUp,
                         int level) const;
    // One notation-font character at (x, y) in textColor.
    void drawGlyph(QPainter* painter, int character, double x, double y, double pixelSize) const;

  private:
    struct BarExtentsEntry {
        BarExtents extents;
        std::vector<std::pair<int, double>> onsetX; // the layout's, in order
        std::vector<char> vibratoKeys;
        std::uint64_t stamp = 0;
        bool lastInSystem = false;
        TrackViewSettings view;
    };

    // How a track's systems are stacked: its view settings and what else
    // of the track the vertical room reads.
    struct TrackStacking {
        TrackViewSettings view;
        bool autoLetRing = false;
        int stringCount = 0;
        bool operator==(const TrackStacking&) const = default;
    };
    // Everything besides a system's bars that its vertical room depends on.
    struct StackInputs {
        double staffLineGap = 0;
        double tabLineGap = 0;
        bool multitrack = false;
        size_t groupSize = 1;
        double extraHeight = 0;
        double markerSize = 0;
        double lyricsSize = 0;
        QString musicFontFamily;
        ScoreFontSettings fonts;
        std::map<int, TrackStacking> tracks;
        std::uint64_t plan = 0; // the tempo plan's making
        double marksRight = 0;  // how far a mark moved right may reach
        double titlesLeft = 0;  // how far left a title may move
        double titlesRight = 0; // where the page cuts a title
        bool operator==(const StackInputs&) const = default;
    };
    // Where the systems are put: the start and the pages.
    struct Placement {
        double y = 0;
        bool pageView = false;   // single-track pages
        bool groupPages = false; // multitrack pages
        QRectF firstPage;
        double pageWidth = 0;
        double pageHeight = 0;
        double topMargin = 0;
        double bottomMargin = 0;
        double scale = 1;
        bool operator==(const Placement&) const = default;
    };
    // The vertical room of one system relative to its top (the gap above
    // it included), and what its rows and lines are made of.
    struct SystemMarks;
    struct SystemShape {
        bool valid = false;
        bool empty = false; // no bars: the system takes no room
        double sysGap = 0;
        double staffTop = 0, tabTop = 0, height = 0, lyricsLine = 0;
        double spaceAbove = 0; // above the staff as the rows count it
        double rowsAbove = 0, markerRow = 0, beatText = 0, chordAbove = 0, tempoRow = 0, tripletFeelRow = 0,
               voltaRow = 0;
        double staffHeight = 0, spaceBelow = 0, chordRow = 0, strings = 0, fingeringRows = 0;
        int markerRows = 0; // rows of mix-table markers
        bool below = false, showNotation = true, showTablature = true;
        std::vector<SystemTitle> titles; // the marker titles the system shows
        // The tempo texts of the system, from its lines, and while they are
        // made, its marks as its rows were measured.
        SystemTempoTexts tempoTexts;
        std::shared_ptr<const SystemMarks> marks;
        // Where the titles stand, from the staff top, once placed over what
        // the system draws, and the room added above the rows to hold them.
        std::vector<double> titleTops;
        MarkMoves markMoves;                         // the movable marks that moved, by how far
        std::map<int, double> markReach;             // bars whose marks reach past their end
        bool titlesPlaced = false;                 // the marks are placed
        double titleRoom = 0;
        double roomBetween = 0; // added between the staves for the marks placed there
        double roomBelow = 0;   // added below the lowest staff
        // Adds `room` above the rows: everything below moves down.
        void growAbove(double room);
        // Adds `room` between the notation staff and the tablature: the
        // tablature and everything under it move down.
        void growBetween(double room);
        // Adds `room` below the lowest staff.
        void growBelow(double room);
    };

    // A gradual tempo change as the page shows it: from its change's tick
    // to its end, cut short by the next tempo change.
    struct TempoRamp {
        const MixTableEvent* event = nullptr;
        long long start = 0;
        long long end = 0;
        double fromBpm = 0;
        double toBpm = 0;
        bool reachesEnd = false;
    };
    // The mix-table changes as the marks show them: by bar (in event
    // order), the tempo change in force from each tick, the ramps shown and
    // the changes that begin one (which have no plain tempo mark).
    struct TempoPlan {
        std::map<int, std::vector<const MixTableEvent*>> byBar;
        std::map<int, const MixTableEvent*> tempoAt;
        std::vector<TempoRamp> ramps;
        std::set<const MixTableEvent*> rampStarts;
        std::vector<long long> rampEnds; // by event: the furthest end of the gradual changes so far
    };
    // The mix-table markers and plain tempo marks of a system in page
    // coordinates, placed in their rows (the markers' y is left to the
    // caller, the tempo marks' y is from the system's tempo line): the row of
    // each and the number of rows of each kind; and the marks closing the
    // gradual changes that end in the system, their y from the tempo line.
    struct SystemMarks {
        std::vector<MixTableMarker> markers;
        std::vector<int> markerRow;
        std::vector<TempoMark> tempo;
        std::vector<int> tempoRow;
        std::vector<TempoMark> closing;
        int markerRows = 0;
        int tempoRows = 0;
        // A mark of the last tempo row, the one nearest the staff, reaches
        // over the number of a bar.
        bool tempoOverBarNumber = false;
        // The mark closing a gradual change, on the change's run below the
        // rows, reaches over the number of a bar.
        bool closingMarkOverBarNumber = false;
    };
    // A gradual change as one system shows it: its run from x1 to x2, with
    // the change's text when it begins in the system, and the mark of the
    // tempo it reaches when it ends there (its x set, its y left to the
    // caller).
    struct RampInSystem {
        double x1 = 0;
        double x2 = 0;
        bool startsHere = false;
        std::optional<TempoMark> closing;
        double closingWidth = 0;
    };
    // The height a tempo mark takes.
    static double tempoMarkHeight();
    // The baseline of the runs of gradual changes below the tempo line,
    // under the rows of plain marks; the closing mark's top stands
    // closingMarkRise() above it.
    static double rampLineOffset(int tempoRows);
    static double closingMarkRise();
    // The top of the mark closing a gradual change, below the tempo line.
    static double closingMarkOffset(int tempoRows);
    // A gradual change in a system of a track; none when the change lies
    // outside the system.
    std::optional<RampInSystem> rampInSystem(const std::vector<BarLayout>& bars, const Track& track,
                                             const TempoRamp& ramp) const;
    // Rebuilds the mix automation and the timing under their dirty flags.
    void updateAutomation();
    // The plan of the current mix-table events, the automation made current;
    // made again when the events or the automation change.
    const TempoPlan& tempoPlan();
    SystemMarks systemMarks(const std::vector<BarLayout>& bars, int track, const TempoPlan& plan) const;
    // The distance between two rows of tempo marks.
    static double tempoRowPitch();

    // The tempo texts of system `i`: the markers' tops from the mix-table
    // line, the marks' and runs' y from the tempo line.
    SystemTempoTexts systemTempoTexts(size_t i, const TempoPlan& plan,
                                      const SystemMarks* made = nullptr) const;
    // The tempo texts of a system standing as `system` lays it out.
    static SystemTempoTexts standingTempoTexts(const SystemTempoTexts& texts, const SystemLayout& system);
    // Places the marks of a shape made anew and grows its room to hold them.
    void placeShapeMarks(size_t index, SystemShape& shape, const TempoPlan& plan);

    // The shape of system `index` of `track` with the gap above it.
    SystemShape systemShape(size_t index, const std::vector<BarLayout>& bars, int track, double sysGap,
                            const TempoPlan& plan);
    SystemLayout placeSystem(const SystemShape& shape, double top, bool atPageTop, std::int64_t page) const;
    // The line of systems (groupSize systems each) holding a bar; the
    // number of lines when none does.
    size_t lineOfBar(int bar, size_t groupSize) const;
    // The systems holding the bars of changedBars, whose room is to be
    // measured again.
    void markChangedSystems(std::vector<SystemShape>& shapes, size_t groupSize,
                            const std::function<void(size_t)>& marked) const;
    // Brings the decorations of edited tracks up to date, noting the bars
    // whose vibrato or endings changed; a bar not replaced yet waits unless
    // `all`.
    void updateDecorations(bool all);

    std::unordered_map<const Bar*, BarExtentsEntry> barExtentsCache;
    std::map<int, std::shared_ptr<TrackDecorations>> decorations;
    // track -> (bar, its beats before the replacement) of replaced bars
    std::map<int, std::vector<std::pair<int, const Beat*>>> pendingDecorationBars;
    std::map<int, std::vector<int>> changedBars; // track -> bars whose room may have changed
    std::uint64_t decorationsCounter = 0;
    std::map<const Bar*, std::shared_ptr<const BarNotation>> barNotations;
    std::uint64_t systemBarsPacking = 0;
    size_t systemBarsGroup = 1;                          // systems per line of systemBars' packing
    std::vector<std::vector<BarLayout>> multitrackLines; // the lines of the multitrack packing
    std::shared_ptr<Score> laidOutScore;
    std::optional<TempoPlan> madePlan;
    std::uint64_t planMakings = 0;

    // Kept from the last layout for the next one: which of its systems the
    // packing kept, their shapes and positions, the pages and what both
    // were made from.
    BarSystems reuse;
    std::vector<SystemShape> shapes;
    double stackTop = 0; // where the first system stands
    std::vector<SystemLayout> previousSystems;
    std::vector<QRectF> previousPages;
    double previousBottom = 0;
    bool shapesValid = false;
    StackInputs shapeInputs;
    Placement placement;
};

} // namespace zoza
