// The "Apply to" group: its widgets from a song and the walk over the beats
// they choose.

#include "range_group.h"

#include "music/music_fixtures.h"
#include "shell/shell_test_app.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <string>

namespace {

using json = zoza::Json;

// Three tracks of four bars; every measure holds one beat in each voice.
json song()
{
    // The tracks differ only in their names "T0" to "T2", so the walk has to tell them apart by
    // the index that forEachBeat passes.
    std::vector<json> tracks;
    for (int t = 0; t < 3; ++t) {
        json track = music::track();
        track["name"] = "T" + std::to_string(t);
        // The fret repeats the bar index, and string 1 or 6 marks the first or second voice, so a
        // visited beat tells where it came from without a lookup.
        for (int b = 0; b < 4; ++b)
            music::addMeasure(track, {music::beat(1, {music::note(1, b)})}, {music::beat(1, {music::note(6, b)})});
        tracks.push_back(track);
    }
    return music::document(tracks)["song"];
}

// "track.bar.voice" of every visited beat (bar from the fret, voice from the string).
std::string walk(const zoza::dialogs::Range& range, json s)
{
    std::string text;
    // The callback takes a mutable beat, so walk receives its song by value and the caller's copy
    // stays as it was.
    range.forEachBeat(s, [&](json& beat, int track) {
        const json& n = beat["notes"][0];
        text += std::to_string(track) + "." + std::to_string(n["value"].get<int>()) + "." +
                (n["string"] == 1 ? "0 " : "1 ");
    });
    return text;
}

// Matches the exact visible text and gives null when no button carries it.
QPushButton* button(zoza::dialogs::Range& range, const QString& text)
{
    for (QPushButton* b : range.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST(RangeGroup, StartsAtTheCursorForItsTrackAndWalksTheChoice)
{
    ensureTestApplication("range_group_test");
    const json s = song();
    // The cursor arguments count from zero while the spin boxes count from one: bar 2 shows as 3,
    // and the last bar starts at the song's end, 4.
    zoza::dialogs::Range range(s, 1, 2, nullptr);
    EXPECT_EQ(range.FirstBar->value(), 3);
    EXPECT_EQ(range.LastBar->value(), 4);
    EXPECT_EQ(range.TrackScope->count(), 3);
    EXPECT_EQ(range.TrackScope->item(1)->text(), QStringLiteral("2. T1"));
    EXPECT_EQ(walk(range, s), "1.2.0 1.2.1 1.3.0 1.3.1 ");

    // Index 2 keeps the second voice alone, and index 1 further down keeps the first.
    range.VoiceScope->setCurrentIndex(2);
    EXPECT_EQ(walk(range, s), "1.2.1 1.3.1 ");

    button(range, QStringLiteral("All tracks"))->click();
    range.VoiceScope->setCurrentIndex(1);
    // First bar is still 3, so the range shrinks to one bar, which the walk prints as index 2 for
    // each of the three tracks.
    range.LastBar->setValue(3);
    EXPECT_EQ(walk(range, s), "0.2.0 1.2.0 2.2.0 ");

    button(range, QStringLiteral("No tracks"))->click();
    EXPECT_EQ(walk(range, s), "");
}

TEST(RangeGroup, FirstAndLastBarStayOrdered)
{
    ensureTestApplication("range_group_test");
    zoza::dialogs::Range range(song(), 0, 1, nullptr);
    // The range starts at bars 2 to 4. Pulling the last bar down to 1 drags the first along, and
    // raising the first to 4 then pushes the last up again.
    range.LastBar->setValue(1);
    EXPECT_EQ(range.FirstBar->value(), 1);
    range.FirstBar->setValue(4);
    EXPECT_EQ(range.LastBar->value(), 4);
}
