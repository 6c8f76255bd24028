/*
 * Finds the vertical room one bar needs: how far its notation reaches above and below the staff,
 * and how high its rows of texts, chords and effects are. computeBarExtents settles the stems
 * first, then goes through the beats once and merges the needs of each beat into one BarExtents by
 * min, max or logical or, so no beat can shrink what another has claimed. Besides the track it
 * reads the vibrato decorations and the theme's score font sizes, so a stored result goes stale
 * when those change. vibratoKeys packs the part of the decorations it depends on into bytes that
 * are easy to compare.
 */
#include "bar_extents.h"

#include "beaming.h"
#include "chord_names.h"
#include "internal/glyph_metrics.h"
#include "layout_rules.h"
#include "score_font_slots.h"
#include "shown_text.h"

#include <algorithm>
#include <cmath>

namespace zoza {

using namespace layout;

namespace {

// The note continues into a tie at the start of the next bar.
bool continuesIntoTie(const Beat& beat, const Note& note, const Bar* next)
{
    // The beat must end exactly where the next bar starts; one that stops short can't be held
    // over. The sum is widened to long long so it can't overflow an int.
    if (!next || (long long)beat.start + beat.durationTicks != next->start)
        return false;
    for (const Beat& other : next->beats)
        if (other.voice == beat.voice && other.start == next->start && isNormalBeat(other))
            for (const Note& n : other.notes)
                if (isTieNote(n) && n.string == note.string)
                    return true;
    return false;
}

// Rounds halves towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3. The callers here pass magnitudes, for which both agree.
double halfUp(double value)
{
    return std::floor(value + 0.5);
}

} // namespace

double slotPixelSize(int slot, double unset)
{
    // The slot must be a valid index of the font settings. A size of zero or less counts as unset;
    // a size of 12 gives 16 pixels.
    const int size = theme::scoreFontSettings()[size_t(slot)].size;
    return size > 0 ? size * 96.0 / 72.0 : unset;
}

double scoreTextExtraHeight()
{
    const int size = theme::scoreFontSettings()[7].size;
    if (size <= 0)
        return 0.18188934326171768;
    // Size 12 gives 16 x 1.2 - 15.12, about 4.08 extra. Size 9 gives 14.4 before the subtraction,
    // which is below the default height, so the result is held at 0.
    return std::max(0.0, size * 96.0 / 72.0 * 1.2 - 15.118110656738281);
}

std::vector<char> vibratoKeys(const Bar& bar, int barIndex, const TrackDecorations& decorations)
{
    std::vector<char> keys;
    keys.reserve(bar.beats.size());
    for (size_t k = 0; k < bar.beats.size(); ++k) {
        // The low byte holds the note vibrato and the high byte the beat vibrato. Any nonzero byte
        // counts as 1, so different kinds of vibrato give the same key: 0x0100 becomes 2 and
        // 0x0203 becomes 3.
        const std::uint16_t v = decorations.vibrato.at(size_t(barIndex), bar, k);
        keys.push_back(char(((v & 0xFF) ? 1 : 0) + ((v >> 8) ? 2 : 0)));
    }
    return keys;
}

BarExtents computeBarExtents(const Track& track, int barIndex, const BarLayout& layout, bool lastInSystem,
                             const TrackDecorations& decorations, const TrackViewSettings& view,
                             const QString& musicFontFamily, double gap, double tabGap,
                             const BeamLines* notationStems)
{
    const Bar& bar = track.bars[size_t(barIndex)];
    const Bar* next = size_t(barIndex) + 1 < track.bars.size() ? &track.bars[size_t(barIndex) + 1] : nullptr;
    BarExtents ext;
    ext.bottom = 4 * gap;

    // Stems worked out here when the caller gives none. Groups of one beat are left out and get
    // their stem from beatStem further down.
    BeamLines beamed;
    if (view.showNotation && !notationStems)
        for (const BeatGroup& group : beamGroups(bar))
            if (group.size() >= 2)
                for (const auto& [beat, stem] :
                     beamLines(track, bar, group, gap, view.forceHorizontal, layout))
                    beamed.emplace(beat, stem);
    // With the notation hidden, stems from the caller are ignored. The reference binds to one of
    // the two maps without a copy, so beamed has to outlive the loop below.
    const BeamLines& stems = view.showNotation && notationStems ? *notationStems : beamed;

    // A rest of the second voice has to make way only when the first voice shows something in this
    // bar.
    const bool firstVoiceContent =
        std::any_of(bar.beats.begin(), bar.beats.end(), [](const Beat& b) { return b.voice == 0 && !isEmptyBeat(b); });
    const double beatTextSize = slotPixelSize(5, 10.204724311828613);
    const int chordSlotSize = theme::scoreFontSettings()[7].size;

    // The index counts empty beats too, because the decorations are looked up by a beat's position
    // in the bar.
    for (size_t index = 0; index < bar.beats.size(); ++index) {
        const Beat& beat = bar.beats[index];
        if (isEmptyBeat(beat))
            continue;
        if (beat.octave == Octave::OctaveUp || beat.octave == Octave::TwoOctavesUp)
            ext.hasOttavaAbove = true;
        if (beat.octave == Octave::OctaveDown || beat.octave == Octave::TwoOctavesDown)
            ext.hasOttavaBelow = true;

        const std::uint16_t vibrato = decorations.vibrato.at(size_t(barIndex), bar, index);
        const bool noteVib = (vibrato & 0xFF) != 0;
        const bool beatVib = (vibrato >> 8) != 0;
        // The two vibrato rows stack: 12 for the notes, 14 for the beat, 26 for both.
        const double vib = beatVib ? (noteVib ? 26 : 14) : (noteVib ? 12 : 0);
        ext.hasEffects = ext.hasEffects || noteVib || beatVib;
        ext.vibratoRow = std::max(ext.vibratoRow, vib);
        if (beat.wahValue != -1 || beat.wahDisplay || beat.slapEffect != SlapEffect::None ||
            beat.pickStroke != StrokeDirection::None || beat.vibrato ||
            beat.fadeIn || (!view.showTablature && !beat.tremoloBar.empty()))
            ext.hasEffects = true;

        // Each note can add two fingerings, one per hand, and each takes a row of 12. Three notes
        // with left-hand fingers and one right-hand finger among them need 4 x 12 + 4 = 52.
        int fingers = 0, harmonics = 0;
        for (const Note& note : beat.notes) {
            fingers += (note.leftHandFinger >= 0 && note.leftHandFinger <= 4) +
                       (note.rightHandFinger >= 0 && note.rightHandFinger <= 4);
            harmonics += note.harmonicType == HarmonicType::Tapped && !isTieNote(note);
            ext.hasAccent = ext.hasAccent || note.accentuatedNote || note.heavyAccentuatedNote;
            ext.hasLetRing = ext.hasLetRing || note.letRing;
            if (note.harmonicType != HarmonicType::None || note.vibrato || note.trillFret >= 0 || !note.bend.empty() || note.palmMute)
                ext.hasEffects = true;
        }
        if (fingers > 0)
            ext.fingeringRows = std::max(ext.fingeringRows, fingers * 12.0 + 4);
        if (harmonics > 0)
            ext.harmonicRows = std::max(ext.harmonicRows, harmonics * 12.0 + 4);

        // Bends and the tremolo bar.
        double h = 0;
        int bent = 0;
        bool anyHarmonic = false, anyTrill = false;
        int highestString = 0;
        for (const Note& note : beat.notes) {
            for (const BendPoint& point : note.bend)
                h = std::max(h, halfUp(std::abs(point.value) * 6.0));
            bent += !note.bend.empty();
            anyHarmonic = anyHarmonic || note.harmonicType != HarmonicType::None;
            anyTrill = anyTrill || note.trillFret >= 0;
            highestString = std::max(highestString, note.string);
        }
        double bendRoom;
        // Added even when no note is bent. That does no harm, since the formulas below either drop
        // h or multiply it by bent, which is then 0.
        h += 15;
        if (beat.tremoloBar.empty()) {
            // With the tablature shown, the bends of a beat share one height; without it, each
            // bent note gets its own. Two bent notes whose largest point is 4 give h = 39, so the
            // room is 39 or 78.
            bendRoom = view.showTablature ? (bent > 0 ? h : 0) : bent * h;
        } else {
            double d = 0, dip = 0;
            for (const BendPoint& point : beat.tremoloBar) {
                d = std::max(d, halfUp(std::abs(point.value) * 3.0));
                if (point.value < 0)
                    dip = std::max(dip, -3.0 * point.value);
            }
            if (!view.showTablature) {
                bendRoom = bent * h + d + 15;
            } else {
                // Only the part of the dip that reaches below the tablature counts. A lowest point
                // of -8 dips 24; with six strings, highest string number 4 and a tabGap of 10,
                // that leaves 24 + 7 - 20 = 11. A beat without notes has highestString 0, so the
                // full string count is subtracted.
                ext.tremoloDip = std::max(
                    ext.tremoloDip, std::max(0.0, dip + 7 - (track.stringCount - highestString) * tabGap));
                bendRoom = bent > 0 ? h : 0;
            }
        }
        // Everything that may stand above the beat is summed, as it is stacked and not shared. The
        // closing 18 applies to a plain beat as well, so a bar with one non-empty beat already has
        // a band of at least 18.
        ext.effectsBand =
            std::max(ext.effectsBand, vib + (anyHarmonic ? 12 : 0) + (anyTrill ? 20 : 0) +
                                          (beat.pickStroke != StrokeDirection::None ? 12 : 0) + (beat.fadeIn ? 13 : 0) + bendRoom +
                                          (beat.wahValue != -1 || beat.wahDisplay ? 20 : 0) + 18);
        if (noteVib || beatVib) {
            double u = 0;
            for (const Note& note : beat.notes)
                for (const BendPoint& point : note.bend)
                    u = std::max(u, std::max(0, point.value) * 6.0);
            if (!view.showTablature)
                for (const BendPoint& point : beat.tremoloBar)
                    u = std::max(u, std::max(0, point.value) * 3.0);
            // Only upward movement can run into the vibrato, so negative points were cut to 0
            // above. A bend up to 4 gives 24 + 19 = 43.
            if (u > 0)
                ext.bendOverVibrato = std::max(ext.bendOverVibrato, u + 19);
        }

        if (view.showNotation) {
            const bool tuplet = isTupletBeat(beat);
            if (beat.notes.empty()) {
                double restTop, restHeight = 4;
                if (beat.durationValue > 2) {
                    const QRectF box = restBounds(musicFontFamily, beat.durationValue, gap);
                    restTop = box.top();
                    restHeight = box.height();
                } else {
                    // Whole and half rests are taken as bars 4 high: the whole rest hangs from the
                    // second line, the half rest ends on the middle line at 2 gaps.
                    restTop = beat.durationValue == 1 ? gap : 2 * gap - 4;
                }
                if (beat.voice == 1 && firstVoiceContent)
                    restTop += 2 * gap;
                ext.top = std::min(ext.top, restTop - (tuplet ? 14 : 0));
                ext.bottom = std::max(ext.bottom, restTop + restHeight);
            } else {
                // The lookup goes by the beat's address, so stems handed in must have been made
                // from these same Beat objects.
                const auto found = stems.find(&beat);
                const StemLine stem = found != stems.end() ? found->second : beatStem(track, bar, beat, gap);
                const double stemTop = std::min(stem.headY, stem.stemEndY);
                double tap = -7;
                for (const Note& note : beat.notes) {
                    const double y = noteStaffY(track, note, bar.keySignature, gap);
                    ext.top = std::min(ext.top, y);
                    ext.bottom = std::max(ext.bottom, y);
                    tap = std::min(tap, y - 8);
                    // With the stem down the tie curves above the head. A note held into the next
                    // bar counts here only at the end of a system; elsewhere the tied note claims
                    // the room in its own bar.
                    if (!stem.up && (isTieNote(note) || (lastInSystem && !isEmptyNote(note) &&
                                                          continuesIntoTie(beat, note, next))))
                        ext.top = std::min(ext.top, y - 13.25);
                }
                if (tuplet && (noteVib || beatVib)) {
                    ext.top = std::min(ext.top, stemTop - 36);
                    if (!stem.up)
                        ext.bottom = std::max(ext.bottom, stem.stemEndY + 36);
                }
                if (beat.durationValue > 1) {
                    if (stem.up)
                        ext.top = std::min(ext.top, stem.stemEndY - (tuplet ? 14 : 0));
                    else
                        ext.bottom = std::max(ext.bottom, stem.stemEndY + (tuplet ? 14 : 0));
                }
                // The tapping mark starts from the notes and is lifted over an upward stem, a
                // tuplet mark and vibrato as needed. If nothing lifts it, tap stays -7 and the bar
                // reaches up to -11.
                if (beat.slapEffect == SlapEffect::Tapping) {
                    if (beat.durationValue < 2 && stem.up && tuplet)
                        tap = std::min(tap, stem.stemEndY - 26);
                    if (beat.durationValue >= 2 && stem.up) {
                        tap = std::min(tap, stem.stemEndY - 7);
                        if (tuplet)
                            tap = std::min(tap, stem.stemEndY - 26);
                    }
                    if (noteVib || beatVib)
                        tap = std::min(tap, stemTop - 22 - (beatVib ? 13 : 0));
                    ext.top = std::min(ext.top, tap - 4);
                }
            }
        }

        if (!beat.text.empty()) {
            const double lines = double(zoza::shownLineCount(beat.text));
            ext.beatText = std::max(ext.beatText, beatTextSize * 1.1 * lines);
        }
        if (!beat.chordName.empty()) {
            double row = 0;
            if (view.diagramsInScore && chordHasDiagram(beat.chord)) {
                const double name = chordSlotSize > 0 ? chordSlotSize * 96.0 / 72.0 * 1.15 : 13.039370078740157;
                // With the font size unset this is 13.04 + 4.54 + 28.35 + 16, about 61.9. The max
                // keeps a small font from squeezing the name below 11.34.
                row = std::max(name, 11.338582677165354) + 4.535433070866142 + 28.346456692913385 + 12 + 4;
            } else if (view.diagramsInScore || view.diagramsAreBelow) {
                row = chordSlotSize > 0 ? std::max(14.0, chordSlotSize * 96.0 / 72.0 * 1.2) : 14.0;
            }
            ext.chordRow = std::max(ext.chordRow, row);
        }
    }
    return ext;
}

} // namespace zoza
