// The marks the bar pass draws for each beat besides its notes: the beat's
// free text and chord (name or diagram), accents, the tap sign and the tap,
// slap and pop letters, slides into and out of notes, and the legato arcs
// and slide lines that join a note to the next note on its string.

#include "score_page.h"

#include "drawing_recorder.h"

#include "bar_notation.h"
#include "chord_names.h"
#include "document_access.h"
#include "glyph_paths.h"
#include "internal/beat_marks.h"
#include "internal/paint_helpers.h"
#include "internal/text_metrics.h"
#include "layout_rules.h"
#include "notation_text.h"
#include "pitch_spelling.h"
#include "score_chord_diagram.h"
#include "score_font_slots.h"
#include "score_fonts.h"
#include "shown_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zoza;
using namespace zoza::layout;

namespace zoza::paint {

namespace {

// Gives the family set for the slot, or Times New Roman when the slot number is out of range or
// its setting has no family. The range test must come first, because the settings are indexed
// right after it.
QString slotFamily(int slot)
{
    if (slot >= 0 && slot < noSlot && !theme::scoreFontSettings()[size_t(slot)].family.isEmpty())
        return theme::scoreFontSettings()[size_t(slot)].family;
    return QStringLiteral("Times New Roman");
}

// The font of the toolkit's drawing of slot text, line by line.
QFont slotLineFont(const QString& family, double size, bool bold, bool italic)
{
    QFont font(family);
    // Qt refuses pixel sizes of zero or less, so the rounded size is held at 1 or more; 14.4
    // becomes 14 and 0.3 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

} // namespace

// Measures through GDI+ first and takes a negative width as a sign that no measurement was made;
// then the widest line by Qt's font metrics is used. Both ways count 1.1 times the size for each
// line, so two lines at size 10 are at least 22 high.
QSizeF slotTextSize(const QString& text, int slot, double size, bool bold, bool italic)
{
    const QString family = slotFamily(slot);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting an empty text still yields one empty line, so emptiness is tested on the text
    // itself; otherwise an empty text would claim the height of a line.
    const double least = text.isEmpty() ? 0 : size * 1.1 * double(lines.size());
    const QSizeF measured = measureTextGdiplus(text, family, size, bold, italic, 10000);
    if (measured.width() >= 0)
        return {std::max(measured.width() + 2, 1.0), std::max(measured.height() + 1, least)};
    const QFontMetricsF metrics(slotLineFont(family, size, bold, italic));
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return {widest, least};
}

// Draws the text with its box starting at topLeft, not at a baseline. GDI+ is tried first; if it
// is unavailable or reports failure, the lines are drawn one by one with Qt in the font that
// slotTextSize falls back to.
void drawSlotText(QPainter* painter, const QString& text, int slot, double size, bool bold, bool italic,
                  QPointF topLeft, const QColor& keyColor, const QColor& textColor)
{
    const QString family = slotFamily(slot);
    if (gdiplusAvailable() &&
        drawTextGdiplus(painter, text, family, size, bold, italic,
                        QRectF(topLeft, slotTextSize(text, slot, size, bold, italic)),
                        Qt::AlignLeft | Qt::AlignTop, keyColor, false, false, textColor))
        return;
    const QFont font = slotLineFont(family, size, bold, italic);
    painter->save();
    painter->setFont(font);
    painter->setPen(textColor);
    // Qt places text by its baseline, so the ascent is added to the top. At size 10 and ascent 9
    // the baselines lie 9 and 20 below topLeft, matching the 1.1 line spacing of slotTextSize.
    const double ascent = QFontMetricsF(font).ascent();
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < parts.size(); ++i)
        paint::drawText(painter, QPointF(topLeft.x(), topLeft.y() + double(i) * size * 1.1 + ascent),
                        parts[i]);
    painter->restore();
}

} // namespace zoza::paint

namespace {

int headCharacter(const Track& track, const Bar& bar, const Note& note, int durationValue)
{
    // The order of the tests decides the head: a percussion head wins over a dead note, and a dead
    // note wins over the duration. Durations other than 1 and 2 share the filled head.
    const SpelledNote spelled = spellPitch(track, note, bar.keySignature);
    if (spelled.percussionHead != 0)
        return spelled.percussionHead;
    if (isDeadNote(note))
        return glyph::DeadHead;
    if (durationValue == 1)
        return glyph::WholeHead;
    if (durationValue == 2)
        return glyph::HalfHead;
    return glyph::FilledHead;
}

// The fret text of a slide's end in the tablature, for its width.
QString slideFretText(const Note& note)
{
    // A dead note shows x instead of its fret, and a ghost or tied note gets brackets, so a tied
    // fret 7 gives (7) and a dead ghost note gives (x). The brackets matter because the slide line
    // is shortened by this text's width.
    QString text = isDeadNote(note) ? QStringLiteral("x") : QString::number(note.fret);
    if (note.ghostNote || isTieNote(note))
        text = QStringLiteral("(") + text + QStringLiteral(")");
    return text;
}

} // namespace

// Finds the heights of the chord and text rows for one bar. It starts from the rows shared by the
// system and returns them unchanged unless the bar has something to move and nothing else stands
// above its notes; in that case the rows come down towards the notes. Page y grows downwards, so a
// larger value is nearer the staff.
ScorePage::BarTextRows ScorePage::barTextRows(int index, const BarLayout& layout, const BarNotation& notation)
{
    const SystemLayout& system = systems[size_t(index)];
    BarTextRows rows{system.chordLine, system.beatTextLine, false, 0};
    const int t = trackOfSystem(size_t(index));
    const Track& track = score->tracks[size_t(t)];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const double gap = staffLineGap;

    // Is there anything to move? A marker, beat texts or chords in the score.
    bool busy = !bar.markerTitle.empty() &&
                (!multitrack || systemGroup(index, std::max<int>(1, int(shownTracks().size()))).first == index);
    // Chord names count only while diagrams are shown in the score, the same condition under which
    // room is reserved for them further down.
    for (const Beat& beat : bar.beats)
        busy = busy || (!isEmptyBeat(beat) && (!beat.text.empty() || (!beat.chordName.empty() && diagramsInScore)));
    if (!busy)
        return rows;

    // Anything else above the notes keeps the rows where the system has them.
    if (barFurnitureTop(index, layout) < std::numeric_limits<double>::infinity())
        return rows;
    const double barLeft = systemLeft + layout.x;
    const double barRight = barLeft + layout.width;
    const double bottom = systemBottom(system);
    // From here busy has the opposite meaning: it records a mark that forbids moving the rows. It
    // is acted on after the top of the notes has been worked out.
    busy = false;
    // A tempo mark belongs to the bar by its tick, with the bar's end excluded so that a mark on
    // the next bar line counts for the next bar. The height test picks out marks drawn in this
    // system.
    for (const TempoMark& mark : tempoMarks)
        busy = busy || (mark.tick >= bar.start && mark.tick < qint64(bar.start) + bar.length &&
                        mark.pos.y() >= system.top && mark.pos.y() < bottom);
    // Tempo texts are matched by horizontal overlap instead of ticks, so a run that began in an
    // earlier bar and reaches into this one also holds the rows in place.
    for (const TempoTextRun& run : tempoTextRuns)
        busy = busy || (run.from.y() >= system.top && run.from.y() < bottom && run.to.x() >= barLeft &&
                        run.from.x() <= barRight);
    for (const Beat& beat : bar.beats) {
        if (isEmptyBeat(beat))
            continue;
        const auto [noteVibrato, beatVibrato] = trackVibratoFlags(t, beat);
        // These beat effects each keep the rows at the system's height. The tremolo bar counts
        // just when the tablature is hidden.
        busy = busy || beat.octave == Octave::OctaveUp || beat.octave == Octave::TwoOctavesUp || noteVibrato ||
               beatVibrato || beat.vibrato || beat.wahDisplay || beat.fadeIn || beat.wahValue != -1 ||
               beat.slapEffect != SlapEffect::None || beat.pickStroke != StrokeDirection::None ||
               (!showTablature && !beat.tremoloBar.empty());
        for (const Note& note : beat.notes)
            busy = busy || note.grace.has_value() || note.accentuatedNote || note.heavyAccentuatedNote ||
                   note.harmonicType != HarmonicType::None || note.vibrato || note.trillFret >= 0 ||
                   !note.bend.empty() || note.palmMute;
    }

    // The room the texts and chords need.
    const ScoreFontSetting& textSlot = theme::scoreFontSettings()[size_t(paint::beatTextSlot)];
    // Settings are in points and drawing is in pixels, so 9 points become 12 pixels.
    // paintBeatMarks works out the text size by the same rule; the two must change together or the
    // reserved room will not fit the drawn text.
    const double textSize = textSlot.size >= 1 ? textSlot.size * 96.0 / 72.0 : mm(2.7);
    const ScoreFontSetting& chordSlot = theme::scoreFontSettings()[size_t(paint::scoreTextSlot)];
    const bool chordSizeSet = chordSlot.size > 0;
    const double chordSize = chordSlot.size * 96.0 / 72.0;
    double textRoom = 0;
    double chordRoom = 0;
    // The rows are shared by the whole bar, so the tallest text and the tallest chord set the
    // room; heights of different beats are not added up.
    for (const Beat& beat : bar.beats) {
        if (isEmptyBeat(beat))
            continue;
        // Two shown lines at 12 pixels need 2 * 1.1 * 12 = 26.4, the line spacing that
        // slotTextSize also uses.
        if (!beat.text.empty())
            textRoom = std::max(textRoom, double(zoza::shownLineCount(beat.text)) * 1.1 * textSize);
        if (!beat.chordName.empty() && diagramsInScore) {
            // With no chord size set, a diagram needs about 61.9 pixels: 13.04 for the first term
            // and 48.88 for the fixed parts. A chord without a diagram needs 14, or more for a
            // large font: 16 pixels give 19.2.
            if (chordHasDiagram(beat.chord))
                chordRoom = std::max(chordRoom, std::max(chordSizeSet ? chordSize * 1.15 : 13.039370, 11.338583) +
                                                    4.535433 + 28.346457 + 12 + 4);
            else
                chordRoom = std::max(chordRoom, chordSizeSet ? std::max(14.0, chordSize * 1.2) : 14.0);
        }
    }

    // The top of the notes, relative to the staff top.
    double top = -9;
    // Tells restTop whether the first voice has any beats in this bar, since rests of voice 1 are
    // moved down by two line gaps only in that case.
    bool firstVoiceUsed = false;
    for (const Beat& beat : bar.beats)
        firstVoiceUsed = firstVoiceUsed || (beat.voice == 0 && !isEmptyBeat(beat));
    // Returns the upper edge of a rest relative to the staff top. Whole and half rests use fixed
    // places on the staff, while shorter ones take the top of their glyph outline.
    auto restTop = [&](const Beat& beat) {
        double y = beat.durationValue == 1   ? gap
                   : beat.durationValue == 2 ? 2 * gap - 4
                                             : restPath(musicFontFamily, beat.durationValue, gap).boundingRect().top();
        return y + (beat.voice == 1 && firstVoiceUsed ? 2 * gap : 0);
    };
    // A note at the end of the system's last bar whose tie continues on the
    // next system draws the start of its tie arc above its head.
    const bool lastInSystem = &layout == &systemBars[size_t(index)].back();
    // Null after the track's last bar, in which case tiedOnward finds nothing to tie to.
    const Bar* following = size_t(layout.bar) + 1 < track.bars.size() ? &track.bars[size_t(layout.bar) + 1] : nullptr;
    auto tiedOnward = [&](const Beat& beat, const Note& note) {
        // lastInSystem compares addresses, so layout has to be the very element of systemBars and
        // not a copy. The beat must also end exactly where the next bar starts: start 2880 with
        // 960 ticks matches a bar starting at 3840.
        if (!lastInSystem || !following || isEmptyNote(note) ||
            qint64(beat.start) + beat.durationTicks != qint64(following->start))
            return false;
        // The tie must be taken up by a normal beat of the same voice on the first tick of the
        // next bar, by a tied note on the same string.
        for (const Beat& next : following->beats)
            if (next.voice == beat.voice && next.start == following->start && isNormalBeat(next))
                for (const Note& tied : next.notes)
                    if (isTieNote(tied) && tied.string == note.string)
                        return true;
        return false;
    };
    for (const Beat& beat : bar.beats) {
        if (isEmptyBeat(beat))
            continue;
        if (beat.notes.empty()) {
            top = std::min(top, restTop(beat));
            continue;
        }
        const auto stem = notation.stems.find(&beat);
        // A beat without a stem record counts as not down, so it gets no extra room for a tie arc.
        const bool down = stem != notation.stems.end() && !stem->second.up;
        for (const Note& note : beat.notes) {
            const double y = noteStaffY(track, note, bar.keySignature, gap);
            const CentredGlyph head = noteHeadGlyph(headCharacter(track, bar, note, beat.durationValue),
                                                    note.harmonicType != HarmonicType::None, beat.durationValue);
            top = std::min(top, y + std::min(head.bounds.top(), -2.0));
            // With the stem down the tie arc curves above the head, so 10.25 is kept free over the
            // note, both where a tie arrives and where one leaves the system.
            if (down && (isTieNote(note) || tiedOnward(beat, note)))
                top = std::min(top, y - 10.25);
            if (!track.isPercussionTrack) {
                // An accidental's outline can rise above the head it belongs to, so its top is
                // measured too. Percussion tracks are left out.
                const int alteration = spellPitch(track, note, bar.keySignature).alteration;
                if (alteration != 0) {
                    const QPainterPath sign =
                        glyphPath(musicFontFamily, QString(QChar(alteration > 0 ? 'D' : 'E')), 22.5);
                    top = std::min(top, y + sign.boundingRect().top());
                }
            }
        }
        // An upward stem raises the top to its end. Duration 1 is excluded, as whole notes are
        // drawn without a stem.
        if (beat.durationValue >= 2 && stem != notation.stems.end() && stem->second.up)
            top = std::min(top, stem->second.stemEndY);
    }
    for (const BeatGroup& group : notation.tupletGroups) {
        if (group.empty())
            continue;
        const Beat* withStem = nullptr;
        for (const Beat* beat : group)
            if (!withStem && notation.stems.count(beat))
                withStem = beat;
        // In a group of several beats the first one with a stem record decides: the number adds to
        // the top only if that stem points up. A group of one beat is counted whatever its stem
        // does.
        if (group.size() > 1 && !(withStem && notation.stems.at(withStem).up))
            continue;
        // Collects the highest point of the group from stem ends, rests and note positions. The
        // huge start value means that the first real position replaces it.
        double g = 1e9;
        for (const Beat* beat : group) {
            const auto stem = notation.stems.find(beat);
            if (stem != notation.stems.end())
                g = std::min(g, stem->second.stemEndY);
            else if (beat->notes.empty())
                g = std::min(g, restTop(*beat));
            for (const Note& note : beat->notes)
                g = std::min(g, noteStaffY(track, note, bar.keySignature, gap));
        }
        // The number stands 8 above the highest point, plus whatever its outline rises above its
        // origin: with g at -20 and an outline top of -6, the top becomes -34.
        const QPainterPath& number = tupletNumberPath(group.front()->tupletEnters, 3);
        top = std::min(top, g - 8 + std::min(0.0, number.boundingRect().top()));
    }

    if (!showNotation || busy)
        return rows;
    // Changes from staff to page coordinates and leaves 3 pixels free above the notes. The chord
    // row is placed first and so lies nearest the notes, with the text row above it.
    double y0 = system.staffTop + top - 3;
    if (chordRoom > 0) {
        // The larger value wins, so a row can come down from the system's place but not go above
        // it. With y0 at 188, room 14 and a system row at 150, the chord row becomes 174 and y0
        // becomes 173.
        rows.chordRow = std::max(rows.chordRow, y0 - chordRoom);
        y0 = rows.chordRow - 1;
    }
    if (textRoom > 0) {
        rows.textRow = std::max(rows.textRow, y0 - textRoom);
        y0 = rows.textRow - 1;
    }
    // Marks the bar as one whose rows were fitted to its own notes. y0 is then the limit for
    // anything further up: 1 above the last row placed, or 3 above the notes when the bar has
    // neither text nor chord.
    rows.quiet = true;
    rows.y0 = y0;
    return rows;
}

// Paints the beat's marks in order, with effects and grace notes first and links to the next note
// last. A rest still gets its effects, text and chord and then stops. The row heights come from
// outside in rows; the other positions follow from the placed heads, the stem record and x.
void ScorePage::paintBeatMarks(QPainter* painter, int index, const BarLayout& layout, const BarNotation& notation,
                               const BarTextRows& rows, const Beat& beat, double x, double stemX,
                               const std::vector<PlacedNoteHead>& heads)
{
    if (isEmptyBeat(beat))
        return;
    paintBeatEffects(painter, index, layout, notation, beat, x, stemX);
    paintGraceNotes(painter, index, layout, beat, x, heads);
    const SystemLayout& system = systems[size_t(index)];
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const Bar& bar = track.bars[size_t(layout.bar)];
    const double staffTop = system.staffTop;
    const double tabTop = system.tabTop;
    const double gap = staffLineGap;
    const QColor ink = textColor;
    const auto stem = notation.stems.find(&beat);
    const bool hasStemRecord = stem != notation.stems.end();
    const bool up = hasStemRecord && stem->second.up;
    // Heads are matched by the note's address, so beat must be the same object the heads were
    // placed for. A copied beat would match none and fall back to computed positions.
    auto headOf = [&](const Note* note) -> const PlacedNoteHead* {
        for (const PlacedNoteHead& head : heads)
            if (head.note == note)
                return &head;
        return nullptr;
    };
    // Gives a page position either way: a placed head already has one, while the computed height
    // is relative to the staff and needs staffTop added.
    auto staffYOf = [&](const Note& note) {
        if (const PlacedNoteHead* head = headOf(&note))
            return head->centre.y();
        return staffTop + noteStaffY(track, note, bar.keySignature, gap);
    };
    auto headXOf = [&](const Note& note) {
        const PlacedNoteHead* head = headOf(&note);
        return head ? head->centre.x() : x;
    };
    // Strings count from 1 at the top line of the tablature, hence the minus one.
    auto stringY = [&](int string) { return tabTop + (string - 1) * tabLineGap; };

    // Free text of the beat, in the beat-text slot.
    if (!beat.text.empty()) {
        // The scope object must be named and stay in this block, so that it lasts until the text
        // has been drawn; a temporary would end before the first drawing call.
        const MovableMarkScope moved(*this, painter, index,
                                     movableMark(MovableMark::BeatText, layout.bar, bar, beat));
        const ScoreFontSetting& slot = theme::scoreFontSettings()[size_t(paint::beatTextSlot)];
        const double size = slot.size >= 1 ? slot.size * 96.0 / 72.0 : mm(2.7);
        painter->save();
        paint::drawSlotText(painter, zoza::shownText(beat.text), paint::beatTextSlot, size, slot.bold >= 1,
                            slot.italic >= 1, QPointF(x - 3, rows.textRow), paperColor,
                            paint::slotColor(paint::beatTextSlot, ink));
        painter->restore();
    }

    // The chord: a diagram in the system, or its name as text.
    if (!beat.chordName.empty()) {
        const MovableMarkScope moved(*this, painter, index,
                                     movableMark(MovableMark::ChordName, layout.bar, bar, beat));
        // A diagram is drawn when diagrams belong in the score and the chord has one. In the
        // remaining cases the name appears as text, but only if diagramsAreBelow is set; otherwise
        // nothing is drawn. The name is blanked on a local copy because beat itself is const.
        if (diagramsInScore && chordHasDiagram(beat.chord)) {
            Json copy = beat.chord;
            if (!diagramsAreBelow && copy.is_object())
                copy[std::string(doc::chord::name)] = "";
            paintScoreChordDiagram(painter, QPointF(x, rows.chordRow), copy);
        } else if (diagramsAreBelow) {
            const ScoreFontSetting& slot = theme::scoreFontSettings()[size_t(paint::scoreTextSlot)];
            const double size = slot.size > 0 ? slot.size * 96.0 / 72.0 : mm(3);
            painter->save();
            paint::drawSlotText(painter, zoza::shownText(beat.chordName), paint::scoreTextSlot, size,
                                slot.bold > 0, slot.italic > 0, QPointF(x - 3, rows.chordRow), paperColor,
                                paint::slotColor(paint::scoreTextSlot, ink));
            painter->restore();
        }
    }
    // What follows is tied to notes, so a rest ends here. Later code can rely on at least one
    // note, for instance when it looks for the lowest and highest head.
    if (beat.notes.empty())
        return;

    // Accents, beyond the outermost head away from the stem.
    bool accent = false;
    bool heavy = false;
    for (const Note& note : beat.notes) {
        // A heavy accent also sets accent, so one test decides whether to draw, and heavy merely
        // picks the glyph. One heavy note makes the mark heavy for the whole beat.
        accent = accent || note.accentuatedNote || note.heavyAccentuatedNote;
        heavy = heavy || note.heavyAccentuatedNote;
    }
    if (accent && (showNotation || showTablature)) {
        double y = tabTop - 12;
        if (showNotation) {
            double lowest = -1e9;
            double highest = 1e9;
            for (const Note& note : beat.notes) {
                lowest = std::max(lowest, staffYOf(note));
                highest = std::min(highest, staffYOf(note));
            }
            // Larger y is lower on the page. For heads at 100 and 110 the accent goes to 122 under
            // an upward stem, or to 88 over a downward or missing one. With both staves shown,
            // this replaces the tablature position, so the accent is drawn once.
            y = up ? lowest + 12 : highest - 12;
        }
        const QString mark(QChar(heavy ? 0x7f : 0x3e));
        // A glyph is drawn from its origin, not its middle, so the centre of its outline is
        // subtracted to bring the mark exactly onto x and y.
        const QPointF centre = glyphPath(musicFontFamily, mark, 40).boundingRect().center();
        fillGlyphText(painter, musicFontFamily, mark, 40, QPointF(x, y) - centre, ink);
    }

    // Tap sign and the tap, slap and pop letters.
    if (beat.slapEffect != SlapEffect::None) {
        const bool inTuplet = isTupletBeat(beat);
        // The huge value outside a tuplet leaves the later minimum unchanged, so the clearance
        // needs no separate case there.
        const double clearance = inTuplet ? tupletClearanceLine(track, bar, notation, staffTop, &beat) : 1e9;
        const double stemEnd = hasStemRecord ? stem->second.stemEndY : 0;
        const double headY = hasStemRecord ? stem->second.headY : 0;
        if (showNotation && beat.slapEffect == SlapEffect::Tapping) {
            // The sign starts 7 above the staff and rises to stay 8 above the highest head. An
            // upward stem pushes it on to 7 above the stem's end, and a tuplet may push it higher
            // still.
            double m = -7;
            for (const Note& note : beat.notes)
                m = std::min(m, staffYOf(note) - staffTop - 8);
            double y = staffTop + m;
            if (hasStemRecord && beat.durationValue >= 2 && up)
                y = staffTop + std::min(m, stemEnd - 7);
            if (hasStemRecord && up && inTuplet)
                y = std::min(y, clearance);
            const auto flags = trackVibratoFlags(trackOfSystem(size_t(index)), beat);
            const double top = staffTop + std::min(headY, stemEnd);
            // Vibrato lines need more room: with top at 180 the sign goes to 158 or higher for the
            // first flag alone, and to 145 or higher when the second flag is set, with or without
            // the first.
            if (flags.first)
                y = std::min(y, top - (flags.second ? 35 : 22));
            else if (flags.second)
                y = std::min(y, top - 35);
            painter->save();
            painter->setPen(QPen(QBrush(ink), 0.8, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            paint::drawLine(painter, QPointF(x + 2.3, y), QPointF(x - 2.3, y));
            paint::drawLine(painter, QPointF(x, y + 2.3), QPointF(x, y - 2.3));
            painter->restore();
        }
        // Slap and pop letters are drawn whichever staves are shown. The tapping letter needs the
        // tablature, since the notation staff has the cross instead.
        if (beat.slapEffect != SlapEffect::Tapping || showTablature) {
            const QString letter = beat.slapEffect == SlapEffect::Tapping ? QStringLiteral("T")
                                   : beat.slapEffect == SlapEffect::Slap  ? QStringLiteral("S")
                                                                          : QStringLiteral("P");
            double y = tabTop - 10;
            if (!showTablature) {
                y = staffTop - 14;
                for (const Note& note : beat.notes)
                    y = std::min(y, staffYOf(note) - 14);
            }
            if (showNotation && inTuplet)
                y = std::min(y, clearance);
            // Built once in each thread and then reused, which saves making the font again for
            // each beat.
            thread_local const QFont font = [] {
                QFont font(QStringLiteral("Times New Roman"));
                font.setPixelSize(11);
                font.setWeight(QFont::Bold);
                return font;
            }();
            const MovableMarkScope moved(*this, painter, index,
                                         movableMark(MovableMark::SlapLetter, layout.bar, bar, beat));
            painter->save();
            painter->setFont(font);
            painter->setPen(ink);
            paint::drawText(painter, QPointF(x - layout::textAdvance(font, letter) / 2, y), letter);
            painter->restore();
        }
    }

    // Slides into and out of notes.
    const auto slidIn = [](SlideType slide) {
        // Despite its name this covers slides out of a note as well as into it. Shift and legato
        // slides are left out because they need a target note and are drawn further down.
        return slide == SlideType::InFromAbove || slide == SlideType::InFromBelow ||
               slide == SlideType::OutDownwards || slide == SlideType::OutUpwards;
    };
    if (std::any_of(beat.notes.begin(), beat.notes.end(), [&](const Note& note) {
            return std::any_of(note.slides.begin(), note.slides.end(), slidIn);
        })) {
        painter->save();
        painter->setPen(QPen(QBrush(ink), 0.85));
        for (const Note& note : beat.notes)
            for (SlideType slide : note.slides) {
                if (!slidIn(slide))
                    continue;
                // The sign gives the vertical direction, with y growing downwards. For a note at
                // 100 and a gap of 8, a slide in from below runs from 108 to 100, and a slide out
                // upwards runs from 100 to 92.
                const double v = slide == SlideType::InFromBelow || slide == SlideType::OutUpwards ? -1 : 1;
                const bool in = slide == SlideType::InFromAbove || slide == SlideType::InFromBelow;
                if (showNotation) {
                    const double hx = headXOf(note);
                    const double y = staffYOf(note);
                    if (in)
                        paint::drawLine(painter, QPointF(hx - 15, y - v * gap), QPointF(hx - 6, y));
                    else
                        paint::drawLine(painter, QPointF(hx + 6, y), QPointF(hx + 15, y + v * gap));
                }
                if (showTablature) {
                    // The tablature uses the beat's x and a fixed rise of 5, while the notation
                    // staff follows the head's own x, which may be shifted within a chord.
                    const double y = stringY(note.string);
                    if (in)
                        paint::drawLine(painter, QPointF(x - 15, y - 5 * v), QPointF(x - 6, y));
                    else
                        paint::drawLine(painter, QPointF(x + 6, y), QPointF(x + 15, y + 5 * v));
                }
            }
        painter->restore();
    }

    // Legato arcs and slide lines to the next note on the string.
    for (const Note& note : beat.notes) {
        // A hammer gives an arc, a shift slide gives a line, and a legato slide gives both.
        const bool arc = note.hammer || hasSlide(note, SlideType::Legato);
        const bool line = hasSlide(note, SlideType::Shift) || hasSlide(note, SlideType::Legato);
        if (!arc && !line)
            continue;
        const LegatoTarget target = legatoTarget(index, layout, beat, note);
        if (!target.note)
            continue;
        const Note& to = *target.note;
        if (arc) {
            if (showNotation) {
                // The arc lies on the head side, away from the stem: 5 below the notes for an
                // upward stem, otherwise 5 above. Both ends follow this beat's stem, whatever the
                // target's stem does.
                const double d = up ? 1 : -1;
                drawTieArc(painter, QPointF(x + 3, staffYOf(note) + 5 * d),
                           QPointF(target.x - 3, target.staffTop + noteStaffY(track, to, target.bar->keySignature, gap) +
                                                     5 * d),
                           up);
            }
            if (showTablature) {
                const double y = stringY(note.string) - 5;
                drawTieArc(painter, QPointF(x + 3, y), QPointF(target.x - 3, y), false);
            }
        }
        if (line) {
            painter->save();
            painter->setPen(QPen(QBrush(ink), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            if (showNotation) {
                const PlacedNoteHead* head = headOf(&note);
                const QRectF fromBox = head ? head->box
                                            : noteHeadGlyph(headCharacter(track, bar, note, beat.durationValue),
                                                            note.harmonicType != HarmonicType::None,
                                                            beat.durationValue)
                                                  .bounds;
                const QRectF toBox = noteHeadGlyph(headCharacter(track, *target.bar, to, target.beat->durationValue),
                                                   to.harmonicType != HarmonicType::None,
                                                   target.beat->durationValue)
                                         .bounds;
                // The line runs from the right edge of this head to the left edge of the target's
                // head, with 0.7 free at each end. The boxes are relative to the head centres, so
                // the centre x is added.
                const QPointF start(headXOf(note) + fromBox.right() + 0.7, staffYOf(note));
                const QPointF end(target.x + toBox.left() - 0.7,
                                  target.staffTop + noteStaffY(track, to, target.bar->keySignature, gap));
                // Notes set very close together leave no room between their heads; without this
                // test the line would run backwards through them.
                if (end.x() - start.x() > 0.5)
                    paint::drawLine(painter, start, end);
            }
            if (showTablature) {
                const double y = stringY(note.string);
                // Half the width of each fret text plus 0.6 keeps the line clear of the digits,
                // which are centred on their beats.
                const double a = tupletDigitsPath(musicFontFamily, slideFretText(note)).boundingRect().width() / 2 + 0.6;
                const double b = tupletDigitsPath(musicFontFamily, slideFretText(to)).boundingRect().width() / 2 + 0.6;
                if (a + b + 0.5 < target.x - x) {
                    // The line tilts about the midpoint at string height, rising to a higher fret
                    // and level for equal frets. From 100 to 140 with 5 cut at each end it runs
                    // from 105 to 135, going from 6.3 below the string to 6.3 above when the fret
                    // goes up.
                    const double k = to.fret > note.fret ? -0.42 : to.fret < note.fret ? 0.42 : 0.0;
                    const double mid = (x + target.x) / 2;
                    const double x1 = x + a;
                    const double x2 = target.x - b;
                    paint::drawLine(painter, QPointF(x1, y + (x1 - mid) * k),
                                    QPointF(x2, y + (x2 - mid) * k));
                }
            }
            painter->restore();
        }
    }
}

// Looks for the note that an arc or slide line leads to: first later in the same bar, then in the
// next bar, but no further. A null note in the result means there is nothing to join to. The
// pointers refer into the score and hold only while its bars and beats stay unchanged.
ScorePage::LegatoTarget ScorePage::legatoTarget(int index, const BarLayout& layout, const Beat& beat,
                                                const Note& note) const
{
    LegatoTarget result;
    const Track& track = score->tracks[size_t(trackOfSystem(size_t(index)))];
    const Bar& bar = track.bars[size_t(layout.bar)];
    // The earliest later beat of the voice that is a rest or plays the string.
    auto search = [&](const Bar& in, qint64 after) -> const Beat* {
        const Beat* found = nullptr;
        for (const Beat& other : in.beats) {
            if (other.voice != beat.voice || isEmptyBeat(other) || other.start <= after)
                continue;
            const bool plays = std::any_of(other.notes.begin(), other.notes.end(),
                                           [&](const Note& n) { return n.string == note.string; });
            // Beats that play other strings are passed over, while a rest stops the search because
            // it breaks the link. Starts are compared, so the beats need not be in time order.
            if ((isRestBeat(other) || other.notes.empty() || plays) && (!found || other.start < found->start))
                found = &other;
        }
        return found;
    };
    const Bar* targetBar = &bar;
    const Beat* target = search(bar, beat.start);
    if (!target && size_t(layout.bar) + 1 < track.bars.size()) {
        targetBar = &track.bars[size_t(layout.bar) + 1];
        // The smallest possible tick lets a beat at the very start of the next bar pass the
        // later-than test.
        target = search(*targetBar, std::numeric_limits<qint64>::min());
    }
    if (!target || target->notes.empty())
        return result;
    for (const Note& n : target->notes)
        if (n.string == note.string)
            result.note = &n;
    if (!result.note)
        return result;
    result.beat = target;
    result.bar = targetBar;
    // This system's staff is used even if the target bar lies on the next one, so a link that runs
    // off the system keeps to the staff it started on.
    result.staffTop = systems[size_t(index)].staffTop;
    const double barX = systemLeft + layout.x;
    if (targetBar == &bar) {
        const auto onset = layout.onsetX.find(target->start);
        result.x = barX + (onset != layout.onsetX.end() ? onset->second : layout.contentStart);
        return result;
    }
    // A null layout means that the next bar is not in this system; the link then ends 4 pixels
    // past this bar's right edge.
    const BarLayout* next = barLayoutIn(index, layout.bar + 1);
    if (next) {
        const auto onset = next->onsetX.find(target->start);
        result.x = systemLeft + next->x + (onset != next->onsetX.end() ? onset->second : next->contentStart);
    } else {
        result.x = barX + layout.width + 4;
    }
    return result;
}

// Gives the page height that keeps a mark clear of the tuplet holding the beat: 26 above the
// highest stem end, head or rest of the group, and at least 26 above the staff. With a stem end at
// -20 and the staff at 200 the result is 154. Outside a tuplet it returns a huge value that a
// minimum ignores.
double ScorePage::tupletClearanceLine(const Track&, const Bar&, const BarNotation& notation, double staffTop,
                                      const Beat* beat) const
{
    for (const BeatGroup& group : notation.tupletGroups) {
        if (std::find(group.begin(), group.end(), beat) == group.end())
            continue;
        double g = 0;
        for (const Beat* member : group) {
            const auto stem = notation.stems.find(member);
            if (stem != notation.stems.end()) {
                g = std::min({g, stem->second.headY, stem->second.stemEndY});
            } else {
                // Members without a stem record are measured as rests, with whole and half values
                // measured by the glyph for value 4.
                const int value = member->durationValue <= 2 ? 4 : member->durationValue;
                g = std::min(g, restPath(musicFontFamily, value, staffLineGap).boundingRect().top());
            }
        }
        return staffTop + g - 26;
    }
    return 1e9;
}

std::pair<bool, bool> ScorePage::trackVibratoFlags(int track, const Beat& beat)
{
    // Keeping the shared pointer in a local variable holds the decorations alive during the
    // lookup. A track without decorations yields false for both flags.
    const std::shared_ptr<const TrackDecorations> decorations = trackDecorations(track);
    const std::uint16_t value = decorations ? decorations->vibrato.valueOr(&beat, 0) : 0;
    // Two flags are packed into one number: the low byte gives the first and the high byte the
    // second, so 0x0100 returns false and true.
    return {(value & 0xff) != 0, (value >> 8) != 0};
}
