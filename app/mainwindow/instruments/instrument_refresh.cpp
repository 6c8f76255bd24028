// Keeps the keyboard, the fretboard and the drum pads in step with the score,
// the cursor and playback. Every refresh recomputes from the current state;
// the views repaint only when what they are given differs from what they show.

#include "instrument_views.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "compiled_score.h"
#include "document_access.h"
#include "fretboard.h"
#include "note_highlights.h"
#include "percussion_pads.h"
#include "piano_keyboard.h"
#include "score_page.h"

namespace doc = zoza::doc;

namespace {

// Used when a track has no numeric fret count, and for the fretboard of a percussion track.
constexpr int defaultFretCount = 24;

int documentFretCount(const zoza::Json& track)
{
    // Covers both a missing entry and one that is not a number. No range is enforced here; each
    // caller clamps to its own limits.
    const zoza::Json value = track.value(doc::track::fretCount, zoza::Json(defaultFretCount));
    return value.is_number() ? value.get<int>() : defaultFretCount;
}

bool shown(const QWidget* toolbar)
{
    // isVisible() is also false when a parent is hidden, so a view that reappears needs a fresh
    // update to catch up.
    return toolbar && toolbar->isVisible();
}

} // namespace

namespace zoza::window {

// Gathers in one place which track, tick and transposition the views show, so that fretboard, pads
// and keyboard agree within a refresh.
InstrumentViews::InstrumentMoment InstrumentViews::instrumentMoment() const
{
    InstrumentMoment moment;
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    // Callers index the track list with moment.track and so test for an empty score themselves.
    // The test is needed here too, because std::clamp requires its upper bound not to be below the
    // lower one.
    if (!score || score->tracks.empty())
        return moment;
    // A current track past the end falls back to the last one: 5 in a score of three tracks
    // becomes 2.
    moment.track = std::clamp(context.scoreView.currentTrack, 0, int(score->tracks.size()) - 1);
    moment.playing = context.playbackRunning();
    // While playing, the views follow the playback position instead of the cursor.
    moment.tick = moment.playing ? context.playbackScoreTick() : context.scoreView.cursorTick();
    moment.transposition = context.displayTransposition(moment.track);
    if (moment.playing) {
        // Muted tracks, and tracks left out by a solo, light nothing of the
        // beat that plays.
        const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
        // One solo anywhere silences the tracks without solo, so all tracks have to be looked at
        // before the shown one can be judged.
        bool anySolo = false;
        for (const zoza::Json& track : tracks)
            anySolo = anySolo || track.value(doc::track::isSolo, false);
        if (size_t(moment.track) < tracks.size()) {
            const zoza::Json& track = tracks.at(size_t(moment.track));
            // Mute wins over solo: a track with both set lights nothing.
            moment.showBeat =
                !track.value(doc::track::isMute, false) && (!anySolo || track.value(doc::track::isSolo, false));
        }
    }
    return moment;
}

void InstrumentViews::updateFretboard()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!fretboard || !shown(fretboardToolbar))
        return;
    if (!score || score->tracks.empty())
        return;

    // The display-mode button follows the shared mode.
    if (auto* button = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardDisplayMode"))) {
        QString text = button->text();
        if (QMenu* menu = button->menu())
            for (QAction* action : menu->actions()) {
                // Each menu action carries its mode number as data; the one equal to the shared
                // mode is checked and lends the button its text.
                const bool checked = action->data().toInt() == keyboardMode;
                action->setChecked(checked);
                if (checked)
                    text = action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
            }
        button->setText(text);
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(text) + 22);
        // The container must fit the wider of the two buttons beside the fretboard: buttons of 90
        // and 110 with a fretboard of 800 give 110 + 800 + 3 = 913.
        int widest = button->width();
        if (auto* scales = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardScales")))
            widest = std::max(widest, scales->width());
        if (QWidget* container = fretboard->parentWidget())
            container->setFixedWidth(widest + fretboard->width() + 3);
    }

    const InstrumentMoment moment = instrumentMoment();
    const zoza::Track& track = score->tracks[size_t(moment.track)];
    const zoza::Json& trackJson =
        score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(moment.track));
    // The document's count is held to 1 to 36, so 0 becomes 1 and 40 becomes 36.
    const int frets = track.isPercussionTrack ? defaultFretCount : std::clamp(documentFretCount(trackJson), 1, 36);
    // Six strings would need 15 * 6 + 3 = 93 and get the minimum of 96; seven get 108.
    const int wantedHeight = std::max(96, 15 * track.stringCount + 3);
    zoza::Track& shownTrack = fretboard->track;
    // The fretboard keeps its own copy of these six track fields. A field added to the copy has to
    // be added to this comparison as well, or a change in it alone will not trigger the update.
    if (shownTrack.stringCount != track.stringCount || shownTrack.tuning != track.tuning ||
        shownTrack.offset != track.offset || shownTrack.isPercussionTrack != track.isPercussionTrack ||
        shownTrack.is12StringedZororoTrack != track.is12StringedZororoTrack ||
        shownTrack.isBanjoTrack != track.isBanjoTrack || fretboard->fretCount != frets ||
        fretboard->height() != wantedHeight) {
        shownTrack.stringCount = track.stringCount;
        shownTrack.tuning = track.tuning;
        shownTrack.offset = track.offset;
        shownTrack.isPercussionTrack = track.isPercussionTrack;
        shownTrack.is12StringedZororoTrack = track.is12StringedZororoTrack;
        shownTrack.isBanjoTrack = track.isBanjoTrack;
        fretboard->fretCount = frets;
        // Positions and scale pitches left from a stringed track would otherwise stay on the board
        // after switching to drums.
        if (track.isPercussionTrack) {
            fretboard->beatPositions.clear();
            fretboard->contextPositions.clear();
            fretboard->scalePitches.clear();
        }
        if (fretboard->height() != wantedHeight)
            fretboard->setFixedHeight(wantedHeight);
        fretboard->update();
    }
    if (QWidget* container = fretboard->parentWidget())
        container->setFixedHeight(fretboard->height());
    fretboardToolbar->setFixedHeight(fretboard->height() + 6);

    // Called on each refresh, outside the comparison above, because tick, mode and scale can
    // change while the track's layout stays the same.
    fretboard->setNotes(track, moment.tick, keyboardMode, keyboardScaleRoot, keyboardScaleType, moment.playing,
                        moment.showBeat, moment.transposition);
}

void InstrumentViews::updatePercussionView()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!percussionPads || !shown(percussionToolbar) || !score || score->tracks.empty())
        return;
    // The pads are greyed during load and save, when instrumentEntryRefused would turn their
    // clicks down anyway.
    percussionPads->setEnabled(!context.session.loading && !context.session.saving);
    const InstrumentMoment moment = instrumentMoment();
    const zoza::Track& track = score->tracks[size_t(moment.track)];
    std::set<int> lit;
    // Drum notes are not transposed and no scale applies, hence the zeros. In the other cases
    // `lit` stays empty, which turns off pads still lit from before.
    if (track.isPercussionTrack && moment.showBeat)
        lit = highlightPitches(track, moment.tick, highlightBeat, 0, 0, moment.playing, 0).beatPitches;
    for (PercussionPad* pad : percussionPads->pads) {
        const bool on = lit.count(pad->note) > 0;
        // Only pads whose state flips are repainted, which keeps frequent refreshes during
        // playback cheap.
        if (pad->lit != on) {
            pad->lit = on;
            pad->update();
        }
    }
}

void InstrumentViews::updateInstrumentViews()
{
    // These two check their own visibility, so they run before the early returns below, which
    // concern only the keyboard and the piano roll.
    updatePercussionView();
    updateFretboard();
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score || score->tracks.empty())
        return;
    const bool keyboardCounts = keyboard && shown(keyboardToolbar);
    const bool pianoRollCounts = context.pianoRollShown();
    if (!keyboardCounts && !pianoRollCounts)
        return;

    const InstrumentMoment moment = instrumentMoment();
    const zoza::Track& track = score->tracks[size_t(moment.track)];
    // Computed once for both keyboard and piano roll, so the two mark the same pitches.
    PitchHighlights highlights = highlightPitches(track, moment.tick, keyboardMode, keyboardScaleRoot,
                                                  keyboardScaleType, moment.playing, moment.transposition);
    // A muted or soloed-out track loses only the pitches of the playing beat; the context pitches
    // remain outlined.
    if (!moment.showBeat)
        highlights.beatPitches.clear();

    // Has to come before the keyboard takes the set, since beatPitches is moved from further down.
    context.showPianoRollHighlights(highlights.beatPitches);

    if (!keyboardCounts)
        return;
    // Collects the pitches the track can produce; the keyboard dims the rest. On a percussion
    // track all 128 notes count as playable.
    std::set<int> playable;
    if (track.isPercussionTrack) {
        for (int p = 0; p <= 127; ++p)
            playable.insert(p);
    } else {
        const zoza::Json& trackJson =
            score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(moment.track));
        const int frets = std::clamp(documentFretCount(trackJson), 0, 255);
        for (const int open : track.tuning)
            for (int fret = 0; fret <= frets; ++fret) {
                // Frets below the offset sound like the offset: an open string of 40 with offset 2
                // gives 42 for frets 0, 1 and 2, which the set stores once. The transposition is
                // added so the result matches the keys as shown.
                const int pitch = open + std::max(track.offset, fret) + moment.transposition;
                if (pitch >= 0 && pitch <= 127)
                    playable.insert(pitch);
            }
    }
    bool repaint = false;
    // Testing the flag as well makes the first refresh apply the set even if it equals the
    // keyboard's initial one.
    if (!keyboard->dimUnplayable || keyboard->playablePitches != playable) {
        keyboard->playablePitches = std::move(playable);
        keyboard->dimUnplayable = true;
        repaint = true;
    }
    // Both sets are compared before either is moved; after the moves `highlights` must not be read
    // again.
    if (keyboard->markedPitches != highlights.beatPitches || keyboard->outlinedPitches != highlights.contextPitches) {
        keyboard->markedPitches = std::move(highlights.beatPitches);
        keyboard->outlinedPitches = std::move(highlights.contextPitches);
        repaint = true;
    }
    if (repaint)
        keyboard->update();
}

std::vector<std::pair<int, int>> InstrumentViews::percussionPadStrings() const
{
    // Each pad's drum note and the string it prefers, in pad order; without
    // the pads a drum note keeps the lane its note object names.
    std::vector<std::pair<int, int>> strings;
    if (!percussionPads)
        return strings;
    // Pads that share a drum note each add their own pair, so a note can occur more than once in
    // the result.
    for (const PercussionPad* pad : percussionPads->pads)
        if (pad)
            strings.emplace_back(pad->note, pad->preferredString);
    return strings;
}

} // namespace zoza::window
