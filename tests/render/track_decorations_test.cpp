// Track decorations (vibrato through ties, alternate-ending brackets) and
// what reporting an edited bar marks for rebuilding.

#include "page_layout_fixture.h"
#include "track_decorations.h"

#include <gtest/gtest.h>

using namespace layoutfix;
using zoza::Bar;
using zoza::Beat;
using zoza::Track;

// Vibrato is carried along the string by tied notes within a voice. The first two beats start one
// kind each, the third ties both on, and the rest in the fourth cuts them off before the next bar.
TEST(TrackDecorations, VibratoContinuesThroughTiesUntilARest)
{
    auto tie = [](int string) {
        zoza::Note n = note(string, 5);
        n.type = zoza::NoteType::Tied;
        return n;
    };
    zoza::Note shaken = note(1, 5);
    shaken.vibrato = true;
    Track track = guitar(2);
    Bar& b = track.bars[0];
    Beat wide = beat(b.start + 960, 4, {note(2, 5)});
    wide.vibrato = true;
    b.beats = {beat(b.start, 4, {shaken}), wide, beat(b.start + 1920, 4, {tie(1), tie(2)}),
               beat(b.start + 2880, 4)}; // the rest ends every open note of its voice
    // This tie on string 1 comes after the rest, so it has nothing left to continue and must come
    // out as 0 even though its string shook earlier.
    Bar& next = track.bars[1];
    next.beats = {beat(next.start, 4, {tie(1)})};

    const zoza::TrackDecorations d = zoza::buildTrackDecorations(track, 7);
    EXPECT_EQ(d.stamp, 7u);
    // Note vibrato shows in the low byte and beat vibrato in the high byte, whichever string
    // carries it: string 2 gives 0x0100 here, not a bit of its own.
    EXPECT_EQ(d.vibrato.at(&b.beats[0]), 0x0001);
    EXPECT_EQ(d.vibrato.at(&b.beats[1]), 0x0100);
    EXPECT_EQ(d.vibrato.at(&b.beats[2]), 0x0101); // string 1 carries note vibrato, string 2 beat vibrato
    EXPECT_EQ(d.vibrato.at(&b.beats[3]), 0);
    EXPECT_EQ(d.vibrato.at(&next.beats[0]), 0);
    // Four beats in the first bar and one in the second: beats without vibrato, the rest included,
    // have an entry too, holding 0.
    EXPECT_EQ(d.vibrato.size(), 5u);
}

TEST(TrackDecorations, AReplacedBarUpdatesWhatItsTiesCarryOn)
{
    // Whole notes tied from bar to bar on string 3; a rest in bar 6 ends them.
    Track track = guitar(8);
    for (Bar& b : track.bars) {
        zoza::Note held = note(3, 5);
        if (b.headerIndex > 0)
            held.type = zoza::NoteType::Tied;
        b.beats = {beat(b.start, 1, {held})};
    }
    // The rest bounds every edit below: a vibrato change in bar 2 or 4 spreads through bar 5 and
    // stops, and bar 7's tie has no open note to pick up.
    track.bars[6].beats = {beat(track.bars[6].start, 1)};
    zoza::TrackDecorations d = zoza::buildTrackDecorations(track, 3);

    // The edits build on each other, since the track and its decorations are kept from one to the
    // next. In the third, note vibrato is taken from bar 2 while bar 4 still has its beat vibrato,
    // yet bars 4 and 5 are listed because their values lose the note part.
    struct Edit
    {
        int bar;
        void (*change)(Bar&);
        std::vector<int> changed;
    } edits[] = {
        {2, [](Bar& b) { b.beats[0].notes[0].vibrato = true; }, {2, 3, 4, 5}},
        {4, [](Bar& b) { b.beats[0].vibrato = true; }, {4, 5}},
        {2, [](Bar& b) { b.beats[0].notes[0].vibrato = false; }, {2, 3, 4, 5}},
        {5, [](Bar& b) { b.beats.push_back(beat(b.start + 1920, 2, {note(3, 5)})); }, {5}},
        {7, [](Bar& b) { b.repeatAlternative = 1; }, {7}},
    };
    for (const Edit& e : edits) {
        Bar& current = track.bars[size_t(e.bar)];
        Bar replacement = current;
        e.change(replacement);
        // Entries are looked up by beat address, so the bar's old ones are dropped while its old
        // beats are still in place; the update then runs on the new beats.
        d.vibrato.forgetBar(size_t(e.bar));
        current = std::move(replacement);
        std::vector<int> changed;
        zoza::updateTrackDecorations(d, track, e.bar, changed);
        EXPECT_EQ(changed, e.changed) << "bar " << e.bar;

        // A full build of the edited track is the reference. Comparing sizes as well as values
        // catches entries left behind for beats that no longer exist.
        const zoza::TrackDecorations fresh = zoza::buildTrackDecorations(track, 3);
        EXPECT_EQ(d.vibrato.size(), fresh.vibrato.size());
        for (const Bar& b : track.bars)
            for (const Beat& k : b.beats)
                EXPECT_EQ(d.vibrato.at(&k), fresh.vibrato.at(&k)) << "bar " << b.headerIndex;
        EXPECT_EQ(d.voltaPerBar, fresh.voltaPerBar);
        EXPECT_EQ(d.stamp, 3u);
    }
}

TEST(TrackDecorations, AlternateEndingBracketsRunToTheClosingBar)
{
    // Each case alters the same base, an ending that starts at bar 5 and a repeat close at bar 7.
    // The result holds one value per bar: the alternative in force, or 0 outside a bracket.
    auto volta = [](auto change) {
        Track track = guitar(10);
        track.bars[5].repeatAlternative = 1;
        track.bars[7].repeatClose = 2;
        change(track);
        return zoza::buildTrackDecorations(track, 1).voltaPerBar;
    };
    EXPECT_EQ(volta([](Track&) {}), (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 0, 0}));
    // A repeat opening before any close leaves the bracket on its first bar alone.
    EXPECT_EQ(volta([](Track& t) { t.bars[6].isRepeatOpen = true; }), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(volta([](Track& t) { t.bars[6].repeatAlternative = 2; }),
              (std::vector<int>{0, 0, 0, 0, 0, 1, 2, 2, 0, 0}));
    // With -1 there is no close to run to, so only bar 5 is marked; in the next case 0 does count
    // as a close, and the bracket ends on the bar it starts on.
    EXPECT_EQ(volta([](Track& t) { t.bars[7].repeatClose = -1; }), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(volta([](Track& t) { t.bars[5].repeatClose = 0; }), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(TrackDecorations, GraceLeadIn)
{
    auto leadIn = [](int graceValue, int beatTicks, bool onBeat = false) {
        Bar b = bar(0);
        Beat x = beat(b.start, 4, {note(1, 3)});
        x.durationTicks = beatTicks;
        x.notes[0].grace = zoza::Grace{2, 90, graceValue, zoza::GraceTransition::None, false, onBeat};
        b.beats = {x};
        return zoza::graceLeadIn(b);
    };
    // A 32nd is 3840 / 32 = 120 ticks, which fits the 960-tick beat. The next two beats are too
    // short: the lead-in is held to half the beat, 100 / 2 = 50 and 3 / 2 = 1 in whole ticks.
    EXPECT_EQ(leadIn(32, 960), 120);
    EXPECT_EQ(leadIn(32, 100), 50);
    EXPECT_EQ(leadIn(32, 3), 1);
    // An on-beat grace note takes no time ahead of its beat, and a bar without beats has no
    // lead-in either.
    EXPECT_EQ(leadIn(32, 960, true), 0);
    EXPECT_EQ(zoza::graceLeadIn(bar(0)), 0);
}

TEST(InvalidateMeasure, RaisesOnlyTheFlagsTheChangeCallsFor)
{
    struct Case
    {
        const char* name;
        int track;
        void (*edit)(Bar&);
        // The flags expected after the edit; several cases repeat one edit on the other track to
        // show which changes count only on the first track or the lyrics track.
        bool mix, automation, timing, lyrics;
    } cases[] = {
        {"a mix-table change", 1,
         [](Bar& b) { b.beats[0].mixTableChange = {{"volume", {{"value", 8}, {"duration", 0}}}}; }, true, true,
         false, false},
        {"a beat tempo without a change object", 1, [](Bar& b) { b.beats[0].mixTempo = 90; }, false, true, false,
         false},
        {"a fret", 1, [](Bar& b) { b.beats[0].notes[0].fret = 7; }, false, false, false, false},
        {"repeat marks on the first track", 0, [](Bar& b) { b.isRepeatOpen = true; }, false, false, true, false},
        {"repeat marks on another track", 1, [](Bar& b) { b.isRepeatOpen = true; }, false, false, false, false},
        {"a direction on another track", 1, [](Bar& b) { b.direction = "Segno"; }, false, false, false, false},
        {"triplet feel on another track", 1, [](Bar& b) { b.tripletFeel = zoza::TripletFeel::Eighths; }, false, false, true, false},
        {"length on another track", 1, [](Bar& b) { b.length = 2880; }, false, false, true, false},
        {"a grace lead-in", 1,
         [](Bar& b) { b.beats[0].notes[0].grace = zoza::Grace{2, 90, 16, zoza::GraceTransition::None, false, false}; }, false, false, true,
         false},
        {"sounding beats of the lyrics track", 0, [](Bar& b) { b.beats[0].notes[0].type = zoza::NoteType::Tied; }, false, false, false,
         true},
        {"sounding beats of another track", 1, [](Bar& b) { b.beats[0].notes[0].type = zoza::NoteType::Tied; }, false, false, false,
         false},
    };
    for (const Case& c : cases) {
        auto s = score(4, 2);
        for (auto& t : s->tracks)
            for (auto& b : t.bars)
                b.beats = {beat(b.start, 1, {note(1, 0)})};
        // The track choice counts from 1, so the lyrics belong to track 0.
        s->document["song"]["lyrics"] = {{"trackChoice", 1}, {"lines", zoza::Json::array()}};
        zoza::ScorePageLayout page;
        showScore(page, s);
        // All flags must start clear, or one left over from the layout would pass for the edit's
        // effect.
        ASSERT_FALSE(page.mixDirty || page.lyricsDirty || page.automationDirty || page.timingDirty);

        // Asking for the decorations here also has them built before the edit, so the checks below
        // see an existing set being updated.
        const auto stampBefore = page.trackDecorations(c.track)->stamp;
        Bar& current = s->tracks[size_t(c.track)].bars[2];
        Bar replacement = current;
        c.edit(replacement);
        // The call compares the old bar with its replacement, so it comes before the move, while
        // both are still intact.
        page.invalidateMeasure(c.track, current, replacement);
        EXPECT_EQ(page.mixDirty, c.mix) << c.name;
        EXPECT_EQ(page.automationDirty, c.automation) << c.name;
        EXPECT_EQ(page.timingDirty, c.timing) << c.name;
        EXPECT_EQ(page.lyricsDirty, c.lyrics) << c.name;
        // Only that bar is to be measured again (in the page's measure cache,
        // whichever track the edit was on), and the track's decorations
        // follow the bar once it is in place.
        EXPECT_EQ(page.barMeasures.valid, (std::vector<char>{1, 1, 0, 1})) << c.name;
        EXPECT_FALSE(page.trackDecorations(c.track)->vibrato.contains(&current.beats[0])) << c.name;
        current = std::move(replacement);
        const auto decorations = page.trackDecorations(c.track);
        EXPECT_TRUE(decorations->vibrato.contains(&current.beats[0])) << c.name;
        // An unchanged stamp shows that the set was brought up to date for the one bar and still
        // counts as the same build.
        EXPECT_EQ(decorations->stamp, stampBefore) << c.name;
    }
}
