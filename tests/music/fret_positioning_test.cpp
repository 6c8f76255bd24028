#include "fret_positioning.h"

#include <gtest/gtest.h>

#include "music_fixtures.h"

using music::beat;
using music::json;
using music::note;
using zoza::editing::automaticPosition;

namespace {

using Places = std::vector<std::pair<int, int>>; // (string, fret) of a beat's notes in order

Places places(const json& track, int measure, int voice, int beatIndex)
{
    Places out;
    for (const json& n : track["measures"][measure]["voices"][voice]["beats"][beatIndex]["notes"])
        out.push_back({n["string"].get<int>(), n["value"].get<int>()});
    return out;
}

json withEffect(json n, const char* key, int fret, bool dead = false)
{
    json effect = zoza::templateFor(key == std::string("grace") ? "GraceEffect" : "TrillEffect");
    effect["fret"] = fret;
    if (key == std::string("grace"))
        effect["isDead"] = dead;
    n["effect"][key] = effect;
    return n;
}

} // namespace

TEST(AutomaticPosition, HandPositionDecides)
{
    // At the start of a call the hand is at 0: the E4 on string 2, fret 5 (4.0 + 10) goes to the
    // open first string (0.05).
    json t = music::track();
    music::addMeasure(t, {beat(4, {note(2, 5)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    EXPECT_EQ(places(t, 0, 0, 0), (Places{{1, 0}}));

    // After a group whose lowest fret is 5 it stays (4.0 against 10.05 open and 15.25 on string 3).
    t = music::track();
    music::addMeasure(t, {beat(4, {note(1, 5, 3)}), beat(4, {note(2, 5)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    EXPECT_EQ(places(t, 0, 0, 0), (Places{{1, 5}})); // a dead note keeps its string and fret
    EXPECT_EQ(places(t, 0, 0, 1), (Places{{2, 5}}));

    // After open strings only (the low E fits nowhere else) the hand is back at 0: the next note
    // pays twice its lowest fret, so the B3 takes the open second string (0.05 against 3.2 + 8
    // for string 3, fret 4, which it would keep with the hand still at 5).
    t = music::track();
    music::addMeasure(t, {beat(4, {note(1, 5, 3)}), beat(4, {note(6, 0)}), beat(4, {note(3, 4)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    EXPECT_EQ(places(t, 0, 0, 2), (Places{{2, 0}}));
}

TEST(AutomaticPosition, NotesStartingTogetherTakeDistinctStrings)
{
    json t = music::track();
    music::addMeasure(t, {beat(4, {note(2, 5), note(3, 4)})}, {beat(4, {note(2, 5)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    const Places v0 = places(t, 0, 0, 0), v1 = places(t, 0, 1, 0);
    std::set<int> strings;
    int pitches = 0;
    for (const auto& [s, f] : v0)
        strings.insert(s), pitches += music::standardTuning[std::size_t(s - 1)] + f;
    for (const auto& [s, f] : v1)
        strings.insert(s), pitches += music::standardTuning[std::size_t(s - 1)] + f;
    EXPECT_EQ(strings.size(), 3u);
    EXPECT_EQ(pitches, 64 + 59 + 64); // every pitch kept
    // Each beat's notes end up ordered by string.
    ASSERT_EQ(v0.size(), 2u);
    EXPECT_LT(v0[0].first, v0[1].first);
}

TEST(AutomaticPosition, TiedNotesKeepTheirStrings)
{
    // An E4 on string 2, fret 5 tied over the bar line; only the second bar is placed. Both
    // ends keep their places; the other note of the group still moves to a free string.
    json t = music::track();
    music::addMeasure(t, {beat(2), beat(2, {note(2, 5)})});
    music::addMeasure(t, {beat(4, {note(2, 5, 2), note(1, 1)})});
    music::retime(t);
    automaticPosition(t, 1, 1);
    EXPECT_EQ(places(t, 0, 0, 1), (Places{{2, 5}}));
    const Places group = places(t, 1, 0, 0);
    EXPECT_EQ(group[0], (std::pair<int, int>{1, 1}));
    EXPECT_EQ(group[1], (std::pair<int, int>{2, 5}));
}

TEST(AutomaticPosition, GraceAndTrillFrets)
{
    // A dead grace note does not bind the note; its fret stays.
    json t = music::track();
    music::addMeasure(t, {beat(4, {withEffect(note(2, 5), "grace", 1, true)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    EXPECT_EQ(places(t, 0, 0, 0), (Places{{1, 0}}));
    EXPECT_EQ(t["measures"][0]["voices"][0]["beats"][0]["notes"][0]["effect"]["grace"]["fret"], 1);

    // A live grace at fret 3 would fall to -2 on string 1: the note stays and its grace too.
    t = music::track();
    music::addMeasure(t, {beat(4, {withEffect(note(2, 5), "grace", 3)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    EXPECT_EQ(places(t, 0, 0, 0), (Places{{2, 5}}));
    EXPECT_EQ(t["measures"][0]["voices"][0]["beats"][0]["notes"][0]["effect"]["grace"]["fret"], 3);

    // A trill moves with its note by the strings' difference.
    t = music::track();
    music::addMeasure(t, {beat(4, {withEffect(note(2, 5), "trill", 7)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    EXPECT_EQ(places(t, 0, 0, 0), (Places{{1, 0}}));
    EXPECT_EQ(t["measures"][0]["voices"][0]["beats"][0]["notes"][0]["effect"]["trill"]["fret"], 2);
}

TEST(AutomaticPosition, UnplaceableGroupsStayButAreSorted)
{
    // Two F4 up to fret 2 fit string 1 only: the group stays, its notes ordered by string.
    json t = music::track();
    t["fretCount"] = 2;
    music::addMeasure(t, {beat(4, {note(3, 10), note(1, 1)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    EXPECT_EQ(places(t, 0, 0, 0), (Places{{1, 1}, {3, 10}}));

    // An empty range changes nothing.
    json same = music::track();
    music::addMeasure(same, {beat(4, {note(2, 5)})});
    music::retime(same);
    const json before = same;
    automaticPosition(same, 0, -1);
    EXPECT_EQ(same, before);
}

TEST(AutomaticPosition, EqualStringsKeepTheNote)
{
    json t = music::track({64, 64, 55, 50, 45, 40});
    music::addMeasure(t, {beat(4, {note(2, 0)})});
    music::retime(t);
    automaticPosition(t, 0, 0);
    EXPECT_EQ(places(t, 0, 0, 0), (Places{{2, 0}}));
}
