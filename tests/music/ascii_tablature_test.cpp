// The ASCII tablature text of one track: header, blocks, wrapping, markers
// and the rhythm line.

#include "ascii_tablature.h"

#include "music_fixtures.h"

#include <gtest/gtest.h>

namespace {

using music::beat;
using music::json;
using music::note;

// A song of one track with `strings` strings and the given bars (first voice
// beats), one measure header per bar; `markers[i]` titles bar i's marker when
// not empty.
json song(int strings, const std::vector<std::vector<json>>& bars, const std::vector<std::string>& markers = {})
{
    json doc = fixtures::document();
    json& s = doc["song"];
    s["title"] = "Song";
    // Parentheses give `strings` entries of 40, where braces would make a list of two numbers. One
    // pitch for all strings is enough, since the expected texts show frets and string numbers but
    // no pitches.
    json t = music::track(std::vector<int>(size_t(strings), 40));
    t["name"] = "Zororo";
    for (const auto& bar : bars)
        music::addMeasure(t, bar);
    json headers = json::array();
    // A copy, taken before the header list is replaced below, so the bars' headers differ only in
    // their marker.
    const json header = s["measureHeaders"][0];
    for (size_t i = 0; i < bars.size(); ++i) {
        json h = header;
        if (i < markers.size() && !markers[i].empty())
            h["marker"] = {{"$type", "Marker"}, {"title", markers[i]}};
        else
            h["marker"] = nullptr;
        headers.push_back(h);
    }
    s["measureHeaders"] = headers;
    s["tracks"] = json::array({t});
    // s is a reference into the local doc, so this returns a copy that outlives it.
    return s;
}

// Rows fill these fields by position, so their order matters. The expected text is compared whole,
// including trailing spaces and the blank line that ends a block.
struct Case {
    const char* name;
    json song;
    int columns;
    bool rhythm;
    QString expected;
};

// Three beats of 3 columns make a bar 9 wide. The second note's third argument, 2, prints it as ~
// instead of its fret.
std::vector<json> wrapBar()
{
    return {beat(4, {note(1, 3)}), beat(4, {note(2, 0, 2)}), beat(2, {note(4, 10)})};
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    all.push_back({"example with marker, dead note, rest and empty bar",
                   song(6,
                        {{beat(4, {note(1, 0)}), beat(4, {note(2, 12)}), beat(4, {note(3, 0, 3)}, true),
                          beat(8)},
                         {}},
                        {"Intro"}),
                   80, true,
                   "Song\nZororo\n\n[Intro]\n  4  4  4. 8        \n1|0-----------|----|\n2|---12-------|----|\n"
                   "3|------x-----|----|\n4|------------|----|\n5|------------|----|\n6|------------|----|\n\n"});
    all.push_back({"rhythm off writes the same string lines",
                   song(2, {{beat(4, {note(1, 0)}), beat(8)}}, {"Intro"}), 80, false,
                   "Song\nZororo\n\n[Intro]\n1|0-----|\n2|------|\n\n"});
    all.push_back({"no measures: one empty block", song(2, {}), 80, true, "Song\nZororo\n\n  \n1|\n2|\n\n"});
    // The label takes 2 columns and each bar 10 with its bar line: three bars end at 32, while a
    // fourth would need 42 and so opens a new block.
    all.push_back({"wrapping: three 9-wide bars per 40 columns",
                   song(4, {wrapBar(), wrapBar(), wrapBar(), wrapBar()}), 40, false,
                   "Song\nZororo\n\n"
                   "1|3--------|3--------|3--------|\n2|---~-----|---~-----|---~-----|\n"
                   "3|---------|---------|---------|\n4|------10-|------10-|------10-|\n\n"
                   "1|3--------|\n2|---~-----|\n3|---------|\n4|------10-|\n\n"});
    // The middle bar needs 2 + 10 = 12 columns against a limit of 10. It is printed whole, and its
    // neighbours go to blocks of their own.
    all.push_back({"a bar wider than the columns stands alone",
                   song(1, {{beat(4, {note(1, 1)})}, {beat(4, {note(1, 3)}), beat(4), beat(2)}, {beat(4, {note(1, 2)})}}), 10,
                   false,
                   "Song\nZororo\n\n1|1--|\n\n1|3--------|\n\n1|2--|\n\n"});
    // Both bars would fit in 80 columns, so it is marker B that forces the break. Frets 5 and 7
    // share string 2 in one beat, and the later one, 7, is printed.
    all.push_back({"markers on consecutive bars each head their block; fret 100 widens the beat",
                   song(2, {{beat(4, {note(1, 100)})}, {beat(16, {note(2, 5), note(2, 7)})}}, {"A", "B"}), 80,
                   true,
                   "Song\nZororo\n\n[A]\n  4    \n1|100-|\n2|----|\n\n[B]\n  16  \n1|---|\n2|7--|\n\n"});
    {
        json s = song(1, {{beat(4, {note(1, 1)})}, {beat(4, {note(1, 2)})}}, {"", ""});
        // With two headers the valid indexes are 0 and 1; -1 and 7 miss on either side, yet both
        // bars must still be printed.
        s["tracks"][0]["measures"][0]["headerIndex"] = -1;
        s["tracks"][0]["measures"][1]["headerIndex"] = 7;
        all.push_back({"empty title or header index out of range: no marker line", s, 80, false,
                       "Song\nZororo\n\n1|1--|2--|\n\n"});
    }
    {
        json s = song(10, {{beat(4, {note(10, 3)})}});
        // The label 10| is not padded for, so its line runs one column past the others while the
        // rhythm line keeps its indent of two.
        all.push_back({"two-digit string labels", s, 80, true,
                       "Song\nZororo\n\n  4   \n1|---|\n2|---|\n3|---|\n4|---|\n5|---|\n6|---|\n7|---|\n8|---|\n"
                       "9|---|\n10|3--|\n\n"});
    }
    return all;
}

TEST(AsciiTablature, WritesTheTextOfEachCase)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asciiTablature(c.song, 0, c.columns, c.rhythm).toStdString(), c.expected.toStdString());
    }
}

} // namespace
