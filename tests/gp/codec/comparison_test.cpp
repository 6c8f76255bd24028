// The canonical form, the words of the mismatch message and the pre-save checks.

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "comparison.h"
#include "default_objects.h"
#include "presave_checks.h"
#include "test_support.h"

using namespace zoza;
using namespace zoza::test;
using json = zoza::Json;

namespace {

// Gives the tagged form of an enum value. Only the number varies, and the canonical form orders a
// note's slides by it, so a test picks the slide order through these numbers.
json slide(int v)
{
    return json{{"$enum", "SlideType"}, {"value", v}};
}

// Starts from the default note, so a test states only what it cares about. The string comes first
// because the checks and the sort key on it; it counts from 1, string 1 being the highest-pitched
// one in documentWith.
json noteAt(json string, int fret = 0, std::vector<json> slides = {})
{
    json note = templateFor("Note");
    note["string"] = std::move(string);
    note["value"] = fret;
    // The pitch check passes over a note whose type value is 0, so without this line the
    // out-of-range frets in the tests below would go unnoticed.
    note["type"]["value"] = 1;
    note["effect"]["slides"] = slides;
    return note;
}

// A one-track, one-bar document whose single beat holds the given notes.
json documentWith(std::vector<json> notes, std::string name = "Lead", int offset = 0)
{
    json song = templateFor("Song");
    json track = templateFor("Track");
    track["name"] = name;
    track["offset"] = offset;
    // The list runs from string 1 (64) down to string 6 (40). The number is worked out before the
    // push, so the first string sees an empty list and gets 0 + 1 = 1. The expected pitches below
    // rest on these values.
    for (int pitch : {64, 59, 55, 50, 45, 40})
        track["strings"].push_back(
            json{{"$type", "ZororoString"}, {"number", track["strings"].size() + 1}, {"value", pitch}});
    json measure = templateFor("Measure");
    json beat = templateFor("Beat");
    beat["notes"] = notes;
    measure["voices"][0]["beats"].push_back(beat);
    track["measures"].push_back(measure);
    song["tracks"].push_back(track);
    song["measureHeaders"].push_back(templateFor("MeasureHeader"));
    song["versionTuple"] = {5, 1, 0};
    // The song sits one level down, under "song". The canonical form is made from that member
    // alone, so members beside it do not affect a comparison.
    return json{{"schema", "zoza.score"}, {"schemaVersion", 2}, {"song", song}};
}

// Returns a reference into the document, so an edit through it changes the document itself. Do not
// hold it across a change that may move the track, measure, voice or beat arrays it passes
// through.
json& firstBeat(json& document)
{
    return document["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][0];
}

} // namespace

TEST(CanonicalForm, TakesOutVersionNoteOrderAndSlideOrderOnly)
{
    // Both documents hold the same three notes: string 3 fret 1, string 1 fret 2, string 2 fret 3.
    // The first lists them as 3, 1, 2 with slides 3, -2, 1; the second has both lists ascending,
    // with -2 before 1.
    json a = documentWith({noteAt(3, 1, {slide(3), slide(-2), slide(1)}), noteAt(1, 2), noteAt(2, 3)});
    json b = documentWith({noteAt(1, 2), noteAt(2, 3), noteAt(3, 1, {slide(-2), slide(1), slide(3)})});
    // These three edits must not count: the version inside the song, and two members that lie
    // outside it.
    b["song"]["versionTuple"] = {3, 0, 0};
    b["sourceSha256"] = "x";
    b["importNotices"] = json::array({"n"});
    EXPECT_EQ(gp::normaliseForComparison(a), gp::normaliseForComparison(b));
    EXPECT_FALSE(gp::normaliseForComparison(a).contains("versionTuple"));
    EXPECT_TRUE(a["song"].contains("versionTuple")); // the document itself is untouched
    // The first note is still the one on string 3; sorting in place would have put string 1 here.
    EXPECT_EQ(firstBeat(a)["notes"][0]["string"], 3);

    // A song with no version at all is accepted and equals one whose version was taken out.
    json withoutTuple = a;
    withoutTuple["song"].erase("versionTuple");
    EXPECT_EQ(gp::normaliseForComparison(withoutTuple), gp::normaliseForComparison(a));
    json other = a;
    // Index 1 of the unsorted document is the note on string 1. Its fret goes from 2 to 9, a real
    // difference that the sort must not hide.
    firstBeat(other)["notes"][1]["value"] = 9;
    EXPECT_NE(gp::normaliseForComparison(other), gp::normaliseForComparison(a));

    // With no tracks to go through, normalising comes down to dropping the version.
    json empty = json{{"song", templateFor("Song")}};
    EXPECT_EQ(gp::normaliseForComparison(empty), [] {
        json s = templateFor("Song");
        s.erase("versionTuple");
        return s;
    }());
}

TEST(CanonicalForm, SortKeysAndFailures)
{
    // The sort key may be a plain number, an enum object, whose "value" is used, or null. Here the
    // keys are a = 2, b = 0, c = 2 and d = 1, so a stable sort gives b, d, a, c.
    json notes = {json{{"string", json{{"$enum", "X"}, {"value", 2}}}, {"id", "a"}},
                  json{{"string", nullptr}, {"id", "b"}}, json{{"string", 2}, {"id", "c"}},
                  json{{"string", 1}, {"id", "d"}}};
    gp::sortNotesByString(notes);
    std::string order;
    for (const json& n : notes)
        order += n["id"].get<std::string>();
    EXPECT_EQ(order, "bdac"); // null sorts as 0, equal strings keep their order

    // One note needs no comparison, so its missing key is never read. With two notes the key is
    // read and the library's own error comes through, which the texts below pin word for word.
    json single = json::array({json{{"id", 1}}});
    gp::sortNotesByString(single);
    EXPECT_EQ(single.size(), 1u);
    json missing = json::array({json{{"id", 1}}, json{{"string", 1}}});
    EXPECT_EQ(errorOf([&] { gp::sortNotesByString(missing); }),
              "[json.exception.out_of_range.403] key 'string' not found");
    // An object in place of the array is refused by the JSON library itself, whose object
    // iterators do not allow the offsets a sort needs.
    json object = json{{"a", json{{"string", 1}}}, {"b", json{{"string", 0}}}};
    EXPECT_EQ(errorOf([&] { gp::sortNotesByString(object); }),
              "[json.exception.invalid_iterator.209] cannot use offsets with object iterators");

    json doc = documentWith({noteAt(1), noteAt(2)});
    firstBeat(doc)["notes"][0].erase("string");
    EXPECT_EQ(errorOf([&] { gp::normaliseForComparison(doc); }),
              "[json.exception.out_of_range.403] key 'string' not found");
    // The same allowance seen through the whole canonical form: a lone note may lack its string,
    // but not its effect, because the slides inside the effect are looked up for a single note
    // too.
    json lone = documentWith({noteAt(1)});
    firstBeat(lone)["notes"][0].erase("string");
    EXPECT_EQ(errorOf([&] { gp::normaliseForComparison(lone); }), "<no error>");
    json noEffect = documentWith({noteAt(1)});
    firstBeat(noEffect)["notes"][0].erase("effect");
    EXPECT_EQ(errorOf([&] { gp::normaliseForComparison(noEffect); }),
              "[json.exception.out_of_range.403] key 'effect' not found");
    EXPECT_EQ(errorOf([] { gp::normaliseForComparison(json::object()); }),
              "[json.exception.out_of_range.403] key 'song' not found");
}

// The comparison made while a file is read back agrees with comparing the
// whole read-back song, normalised, with the canonical one.
TEST(CanonicalForm, MeasureByMeasureComparisonAgreesWithTheWholeSong)
{
    // Two tracks of two bars; the read-back side is what a reader hands over:
    // each measure in file order (bar by bar, track by track), its tracks
    // left without measures.
    const auto twoByTwo = [] {
        // The notes are put in as string 2, then string 1, so the read-back side is not in
        // canonical order and the comparison has to bring it there itself.
        json doc = documentWith({noteAt(2, 5), noteAt(1, 7)});
        json& tracks = doc["song"]["tracks"];
        tracks[0]["measures"].push_back(tracks[0]["measures"][0]);
        tracks.push_back(tracks[0]);
        tracks[1]["name"] = "Bass";
        doc["song"]["measureHeaders"].push_back(doc["song"]["measureHeaders"][0]);
        return doc;
    };
    // Plays the part of a reader: hands over one measure at a time, then the song without its
    // measures, and returns the verdict. The measures must go in before same() is called, since by
    // then the song no longer carries them.
    const auto streamed = [](const json& read, const json& canonicalSong) {
        gp::MeasureComparison comparison(canonicalSong);
        json song = read.at("song");
        std::size_t bars = 0;
        // The longest track sets the number of bars, because some cases give the tracks different
        // lengths.
        for (const json& track : song["tracks"])
            bars = std::max(bars, track["measures"].size());
        for (std::size_t bar = 0; bar < bars; ++bar) {
            for (std::size_t t = 0; t < song["tracks"].size(); ++t) {
                json& measures = song["tracks"][t]["measures"];
                // A shorter track has nothing to hand over for this bar. In "a measure more" track
                // 0 has 3 bars and track 1 has 2, so the last round passes on track 0's measure
                // alone. Each measure goes over as a copy, leaving the song as it was.
                if (bar < measures.size())
                    comparison.measure(t, bar, json(measures[bar]));
            }
        }
        // What is left for same() is the track members, the bar headers and the other song
        // members. The cases that change a name, a header or the title can be caught only there.
        for (json& track : song["tracks"])
            track["measures"] = json::array();
        return comparison.same(song);
    };

    const json canonical = gp::normaliseForComparison(twoByTwo());
    // Each case edits a fresh copy of the song. The first two must still count as the same song,
    // and the others must not.
    const std::pair<const char*, std::function<void(json&)>> cases[] = {
        {"unchanged", [](json&) {}},
        {"other version, notes and slides in another order",
         [](json& d) {
             d["song"]["versionTuple"] = {4, 0, 0};
             json& notes = d["song"]["tracks"][1]["measures"][1]["voices"][0]["beats"][0]["notes"];
             std::swap(notes[0], notes[1]);
         }},
        {"a fret",
         [](json& d) {
             d["song"]["tracks"][1]["measures"][1]["voices"][0]["beats"][0]["notes"][0]["value"] = 9;
         }},
        {"a track's name", [](json& d) { d["song"]["tracks"][1]["name"] = "Lead"; }},
        {"a track's member missing", [](json& d) { d["song"]["tracks"][0].erase("offset"); }},
        {"a bar header", [](json& d) { d["song"]["measureHeaders"][1]["number"] = 5; }},
        {"a song member", [](json& d) { d["song"]["title"] = "T"; }},
        {"a measure more",
         [](json& d) {
             d["song"]["tracks"][0]["measures"].push_back(d["song"]["tracks"][0]["measures"][0]);
         }},
        {"a measure less", [](json& d) { d["song"]["tracks"][1]["measures"].erase(1); }},
        {"a track more", [](json& d) { d["song"]["tracks"].push_back(d["song"]["tracks"][0]); }},
        {"a track less", [](json& d) { d["song"]["tracks"].erase(1); }},
    };
    for (const auto& [name, change] : cases) {
        json read = twoByTwo();
        change(read);
        // The plain way, normalising the whole read-back song and comparing it at once, is the
        // reference for the measure-by-measure way. The second expectation pins the answer itself,
        // so the two cannot pass by being wrong together.
        const bool whole = gp::sameSongExceptVersion(gp::normaliseForComparison(read), canonical);
        EXPECT_EQ(streamed(read, canonical), whole) << name;
        EXPECT_EQ(whole, std::string(name) == "unchanged" || std::string(name).starts_with("other version"))
            << name;
    }
    // The canonical side's measures are compared with what was read, not
    // only counted.
    json changedCanonical = canonical;
    // In the canonical song the notes are sorted, so index 0 is string 1 with fret 7. Changing it
    // to 1 must make an unchanged read-back song differ.
    changedCanonical["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"][0]["value"] = 1;
    EXPECT_FALSE(streamed(twoByTwo(), changedCanonical));
    // A canonical side that is not even an object gives false, not an exception.
    EXPECT_FALSE(streamed(twoByTwo(), json::array()));
}

TEST(MismatchWords, PropertyKeysAndValues)
{
    // A key is split before its capitals and put in lower case, with no space before a leading
    // capital. Some keys have words of their own, such as "durationPercent" and "slides". Keys
    // without letters, and the empty key, come back as they are.
    const std::pair<const char*, const char*> keys[] = {
        {"durationPercent", "played note duration"},
        {"isPercussionTrack", "is percussion track"},
        {"measureHeaders", "measure headers"},
        {"0", "0"},
        {"", ""},
        {"TopLevel", "top level"},
        {"slides", "slide effects"},
        {"-", "-"},
    };
    for (auto [key, words] : keys)
        EXPECT_EQ(gp::describePropertyKey(key), words) << key;

    // Covers a nested list, a byte that is not valid UTF-8, which is shown as the replacement
    // character where a plain dump would throw, and a string at the length limit.
    const json value = {{"a", {1, "\u00E9"}}, {"s", std::string("x\xFF")}, {"long", std::string(178, 'z')}};
    EXPECT_EQ(gp::describeValueAt("/a", value), "[1,\"\u00E9\"]");
    EXPECT_EQ(gp::describeValueAt("/s", value), "\"x\uFFFD\"");
    // "-" is the JSON Pointer token for the place after the last array element, so it never names
    // an existing value. The path without a leading slash two lines on is not a valid pointer, and
    // it gets the same words.
    EXPECT_EQ(gp::describeValueAt("/a/-", value), "(not present)");
    EXPECT_EQ(gp::describeValueAt("/b", value), "(not present)");
    EXPECT_EQ(gp::describeValueAt("a", value), "(not present)");
    EXPECT_EQ(gp::describeValueAt("/long", value), "\"" + std::string(178, 'z') + "\""); // exactly 180 bytes
    // With its two quotes this value takes 181 bytes, one too many. It is cut to 177 bytes, the
    // opening quote and 176 letters, and "..." brings it back to 180.
    const json longer = {{"long", std::string(179, 'z')}};
    EXPECT_EQ(gp::describeValueAt("/long", longer), "\"" + std::string(176, 'z') + "...");
    // The empty path stands for the whole value. The cut falls among the one-byte letters of the
    // long string, so the result is exactly 180 bytes.
    EXPECT_EQ(gp::describeValueAt("", value).size(), 180u);
    // A value cut for the message keeps its last character whole: a letter
    // with its accent, a flag with both its halves.
    const std::string accented = "e\xCC\x81"; // e and a combining acute accent
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"; // two regional indicators
    for (const std::string& character : {accented, flag}) {
        // The cut leaves room for 176 bytes of text after the quote. Leads of 168 to 175 leave 8
        // down to 1 bytes for the characters that follow, so the limit falls at each possible
        // offset inside the 8-byte flag and the 3-byte accented letter.
        for (std::size_t lead = 168; lead < 176; ++lead) {
            std::string text = std::string(lead, 'z');
            while (text.size() < 400)
                text += character;
            const std::string described = gp::describeValueAt("/t", json{{"t", text}});
            ASSERT_TRUE(described.ends_with("...")) << lead;
            // Four bytes go: the opening quote and the three dots. There is no closing quote to
            // remove, because the cut took it.
            std::string quoted = described.substr(1, described.size() - 4); // without the quote and "..."
            EXPECT_LE(quoted.size() + 1, 177u) << lead;
            ASSERT_GE(quoted.size(), lead) << lead;
            quoted.erase(0, lead);
            // What follows the lead must be whole characters. With a lead of 170, for example, 6
            // bytes remain: no flag fits in them, while two accented letters do.
            EXPECT_EQ(quoted.size() % character.size(), 0u) << lead;
            for (std::size_t at = 0; at < quoted.size(); at += character.size())
                EXPECT_EQ(quoted.substr(at, character.size()), character) << lead;
        }
    }
}

TEST(PreSaveChecks, PitchRange)
{
    // The literal is split after the dash because a hex escape takes in as many hex digits as
    // follow it; joined up, the digits of 127 would become part of the escape.
    const std::string tail = ", outside the supported range of 0\xE2\x80\x93"
                             "127. Correct this note before saving. The "
                             "destination file was not changed.";
    json report;
    // The pitch is the string's pitch plus the track offset plus the fret. String 1 is 64, so fret
    // 63 gives 127, the highest allowed, and fret 64 gives 128.
    EXPECT_EQ(errorOf([&] { gp::SongChecks(documentWith({noteAt(1, 63)})).notePitches(&report); }),
              "<no error>");
    EXPECT_EQ(errorOf([&] { gp::SongChecks(documentWith({noteAt(1, 64)})).notePitches(&report); }),
              "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: fret 64 produces MIDI pitch 128" + tail);
    // The report counts track, bar, voice and beat from 0, while the message counts them from 1.
    // The string number is the same in both.
    EXPECT_EQ(report, (json{{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 1}}));
    EXPECT_EQ(errorOf([&] { gp::SongChecks(documentWith({noteAt(1, 62)}, "Lead", 2)).notePitches(nullptr); }),
              "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: fret 62 produces MIDI pitch 128" + tail);
    // The pitch is what counts, not the sign of the fret: string 6 gives 40 - 1 = 39, which is in
    // range.
    EXPECT_EQ(errorOf([&] { gp::SongChecks(documentWith({noteAt(6, -1)})).notePitches(nullptr); }),
              "<no error>");

    json grace = noteAt(1, 0);
    grace["effect"]["grace"] = templateFor("GraceEffect");
    // A grace note is tested on the same string as its note: 64 + 70 = 134. The empty track name
    // shows that the brackets stay in the message.
    grace["effect"]["grace"]["fret"] = 70;
    EXPECT_EQ(errorOf([&] { gp::SongChecks(documentWith({grace}, "")).notePitches(nullptr); }),
              "Track 1 (), bar 1, voice 1, beat 1, string 1: grace-note fret 70 produces MIDI pitch 134" +
                  tail);
    grace["value"] = 99;
    EXPECT_NE(errorOf([&] {
                  gp::SongChecks(documentWith({grace})).notePitches(nullptr);
              }).find(": fret 99 produces MIDI pitch 163"),
              std::string::npos); // the ordinary fret is tested first
    // With the ordinary fret back in range, a grace effect that has no fret is passed over without
    // an error.
    grace["value"] = 0;
    grace["effect"]["grace"].erase("fret");
    EXPECT_EQ(errorOf([&] { gp::SongChecks(documentWith({grace})).notePitches(nullptr); }), "<no error>");

    // Three notes this check leaves alone despite fret 500: one with type value 0, and two on
    // strings 0 and 7, which the track does not have and so give no pitch to add to. Strings that
    // do not exist are refused by oneNotePerString.
    json untyped = noteAt(1, 500);
    untyped["type"]["value"] = 0;
    EXPECT_EQ(
        errorOf([&] {
            gp::SongChecks(documentWith({untyped, noteAt(0, 500), noteAt(7, 500)})).notePitches(nullptr);
        }),
        "<no error>");

    // On a percussion track the fret is itself the pitch and the tuning is not added: 130 is
    // reported as 130, not 194.
    json drums = documentWith({noteAt(1, 36)});
    drums["song"]["tracks"][0]["isPercussionTrack"] = true;
    EXPECT_EQ(errorOf([&] { gp::SongChecks(drums).notePitches(nullptr); }), "<no error>");
    firstBeat(drums)["notes"][0]["value"] = 130;
    EXPECT_EQ(errorOf([&] { gp::SongChecks(drums).notePitches(nullptr); }),
              "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: fret 130 produces MIDI pitch 130" + tail);
}

TEST(PreSaveChecks, OneNotePerValidString)
{
    const std::string tail =
        ". GP5 requires one note per valid string in each beat. The destination was not changed.";
    // Starts as a string to show that a refusal replaces the whole report.
    json report = "untouched";
    EXPECT_EQ(errorOf([&] {
                  gp::SongChecks(documentWith({noteAt(2), noteAt(5), noteAt(2)})).oneNotePerString(&report);
              }),
              "Track 1 (Lead), bar 1, voice 1, beat 1: multiple notes on string 2" + tail);
    EXPECT_EQ(report, (json{{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 2}}));
    EXPECT_EQ(errorOf([&] { gp::SongChecks(documentWith({noteAt(0)})).oneNotePerString(nullptr); }),
              "Track 1 (Lead), bar 1, voice 1, beat 1: invalid string 0" + tail);
    EXPECT_EQ(errorOf([&] { gp::SongChecks(documentWith({noteAt(7)})).oneNotePerString(nullptr); }),
              "Track 1 (Lead), bar 1, voice 1, beat 1: invalid string 7" + tail);
    // The upper limit follows the track's own list of strings. With a seventh added, string 7
    // passes and string 8 is the first refused.
    json seven = documentWith({noteAt(7), noteAt(8)});
    seven["song"]["tracks"][0]["strings"].push_back(json{{"value", 35}});
    EXPECT_EQ(errorOf([&] { gp::SongChecks(seven).oneNotePerString(nullptr); }),
              "Track 1 (Lead), bar 1, voice 1, beat 1: invalid string 8" + tail);

    // The set of used strings belongs to one beat; the first problem in walk order wins.
    json two = documentWith({noteAt(1)});
    // The same string is now used once in each of four beats, two in each of two voices, and that
    // is allowed.
    json& beats = two["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"];
    beats.push_back(beats[0]);
    two["song"]["tracks"][0]["measures"][0]["voices"][1]["beats"] = beats;
    EXPECT_EQ(errorOf([&] { gp::SongChecks(two).oneNotePerString(nullptr); }), "<no error>");
    // Two problems are set up: a doubled string in voice 1, beat 2, and string 9 in voice 2, beat
    // 1. The walk finishes one voice before the next, so the doubled string is the one reported.
    beats[1]["notes"].push_back(noteAt(1));
    two["song"]["tracks"][0]["measures"][0]["voices"][1]["beats"][0]["notes"].push_back(noteAt(9));
    EXPECT_EQ(errorOf([&] { gp::SongChecks(two).oneNotePerString(&report); }),
              "Track 1 (Lead), bar 1, voice 1, beat 2: multiple notes on string 1" + tail);
    EXPECT_EQ(report["beat"], 1);
}

TEST(PreSaveChecks, RhythmsAndChordNamesGp5HoldsExactly)
{
    const std::string tail = " The destination was not changed.";
    const std::string place = "Track 1 (Lead), bar 1, voice 1, beat 1: ";
    const std::string holds = ". GP5 holds only the tuplets 3:2, 5:4, 6:4, 7:4 and 9:8 to 13:8.";
    struct Tuplet {
        int enters;
        int times;
        bool holds;
    };
    // GP5 stores only the first number; the second must be the one it implies.
    const Tuplet tuplets[] = {{1, 1, true},  {3, 2, true},  {5, 4, true},  {7, 4, true},   {9, 8, true},
                              {13, 8, true}, {5, 3, false}, {3, 4, false}, {6, 5, false},  {9, 6, false},
                              {4, 3, false}, {2, 3, false}, {8, 6, false}, {14, 8, false}, {0, 0, false}};
    for (const Tuplet& t : tuplets) {
        json doc = documentWith({noteAt(1)});
        firstBeat(doc)["duration"]["tuplet"]["enters"] = t.enters;
        firstBeat(doc)["duration"]["tuplet"]["times"] = t.times;
        json report;
        const std::string expected = t.holds ? "<no error>"
                                             : place + "Unsupported tuplet " + std::to_string(t.enters) +
                                                   ":" + std::to_string(t.times) + holds + tail;
        EXPECT_EQ(errorOf([&] { gp::SongChecks(doc).gp5Beats(&report); }), expected)
            << t.enters << ":" << t.times;
        // The problem belongs to the beat and not to one note, so the string is given as -1.
        if (!t.holds)
            EXPECT_EQ(report, (json{{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", -1}}));
    }

    // A chord name fits 22 characters, counted as GP5 stores them (one byte each).
    json doc = documentWith({noteAt(1)});
    json& chord = firstBeat(doc)["effect"]["chord"];
    chord = templateFor("Chord");
    chord["newFormat"] = false;
    chord["name"] = std::string(22, 'A');
    EXPECT_EQ(errorOf([&] { gp::SongChecks(doc).gp5Beats(nullptr); }), "<no error>");
    // Each of these letters takes two bytes in UTF-8, so the name is 44 bytes long here but 22
    // once stored. It must pass, which shows that the length is not taken from the UTF-8 bytes.
    std::string accented;
    for (int i = 0; i < 22; ++i)
        accented += "\u00E9";
    chord["name"] = accented;
    EXPECT_EQ(errorOf([&] { gp::SongChecks(doc).gp5Beats(nullptr); }), "<no error>");
    chord["name"] = "Dm7(add9) over F sharp low";
    EXPECT_EQ(errorOf([&] { gp::SongChecks(doc).gp5Beats(nullptr); }),
              place +
                  "the chord name \"Dm7(add9) over F sharp low\" has 26 characters; GP5 holds at most 22. "
                  "Shorten the chord name before saving." +
                  tail);
}

// The three checks made in one walk: each reports its own first refusal, or
// the error it meets first, as it does alone, whatever the others found.
TEST(PreSaveChecks, OneWalkKeepsEachChecksFirstProblem)
{
    // Beat 1 is refused by the string check, beat 2 by the pitch check, beat
    // 3 by the rhythm check; beat 4 has no notes at all.
    json doc = documentWith({noteAt(2), noteAt(2)});
    // The later beats start as copies of the first, so each must have its doubled string 2
    // replaced, or the string check would find more than the one problem meant for it.
    json& beats = doc["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"];
    beats.push_back(beats[0]);
    beats[1]["notes"] = json::array({noteAt(1, 80)});
    beats.push_back(beats[0]);
    beats[2]["notes"] = json::array();
    beats[2]["duration"]["tuplet"]["enters"] = 5;
    beats[2]["duration"]["tuplet"]["times"] = 3;
    beats.push_back(templateFor("Beat"));
    beats[3].erase("notes");

    const auto placeOf = [](int beat, int string) {
        return json{{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", beat}, {"string", string}};
    };
    // One object answers for the three checks. The refusal of beat 1 by the string check must not
    // keep the others from reaching beats 2 and 3.
    const gp::SongChecks checks(doc);
    json report = "untouched";
    // Only the start of each message is compared, enough to tell the place and the kind of
    // problem; the full texts are pinned in the tests above.
    EXPECT_EQ(errorOf([&] { checks.oneNotePerString(&report); }).substr(0, 62),
              "Track 1 (Lead), bar 1, voice 1, beat 1: multiple notes on stri");
    EXPECT_EQ(report, placeOf(0, 2));
    EXPECT_EQ(errorOf([&] { checks.notePitches(&report); }).substr(0, 72),
              "Track 1 (Lead), bar 1, voice 1, beat 2, string 1: fret 80 produces MIDI ");
    EXPECT_EQ(report, placeOf(1, 1));
    EXPECT_EQ(errorOf([&] { checks.gp5Beats(&report); }).substr(0, 63),
              "Track 1 (Lead), bar 1, voice 1, beat 3: Unsupported tuplet 5:3.");
    EXPECT_EQ(report, placeOf(2, -1));

    // Without the refusals, the note checks meet the beat without notes; the
    // rhythm check, which reads no notes, passes; a report is left as it was.
    json plain = doc;
    json& plainBeats = plain["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"];
    // Each erase moves the next beat to the front, so three of them leave just the beat without
    // notes.
    plainBeats.erase(0);
    plainBeats.erase(0);
    plainBeats.erase(0);
    const gp::SongChecks plainChecks(plain);
    report = "untouched";
    const std::string missing = "[json.exception.out_of_range.403] key 'notes' not found";
    EXPECT_EQ(errorOf([&] { plainChecks.oneNotePerString(&report); }), missing);
    EXPECT_EQ(errorOf([&] { plainChecks.notePitches(&report); }), missing);
    EXPECT_EQ(errorOf([&] { plainChecks.gp5Beats(&report); }), "<no error>");
    EXPECT_EQ(report, "untouched");

    // A walk that cannot go on fails every check that has not refused before.
    json noStrings = doc;
    // The copy is made before the first track's beats are replaced, so the second track still
    // holds the refused ones. They are not reached: its missing strings stop the walk first, and
    // the rhythm check fails as well although it does not depend on strings.
    noStrings["song"]["tracks"].push_back(noStrings["song"]["tracks"][0]);
    noStrings["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"] = json::array({templateFor("Beat")});
    noStrings["song"]["tracks"][1].erase("strings");
    const gp::SongChecks broken(noStrings);
    for (const auto& check :
         {&gp::SongChecks::oneNotePerString, &gp::SongChecks::notePitches, &gp::SongChecks::gp5Beats})
        EXPECT_EQ(errorOf([&] { (broken.*check)(nullptr); }),
                  "[json.exception.out_of_range.403] key 'strings' not found");
}

// The same walk tells whether the notes are already in canonical order, as
// isInCanonicalOrder does, when it has read every beat's notes.
TEST(PreSaveChecks, OneWalkTellsTheCanonicalOrder)
{
    json noEffect = noteAt(3);
    noEffect.erase("effect");
    json highFret = noteAt(1, 90);
    // The expected value has three states: in order, not in order, and not known because the walk
    // of the notes ended early. In the last case fret 90 on string 1 gives 154, so no answer is
    // given even though string 2 comes before string 1.
    const std::pair<std::vector<json>, std::optional<bool>> cases[] = {
        {{noteAt(1), noteAt(2, 0, {slide(-1), slide(2)})}, true},
        {{noteAt(2), noteAt(1)}, false},
        {{noteAt(1, 0, {slide(2), slide(1)})}, false},
        {{noteAt(1), noEffect}, false},        // isInCanonicalOrder gives false where it cannot read
        {{noteAt(2), highFret}, std::nullopt}, // the pitch check stopped the walk of notes
    };
    for (const auto& [notes, expected] : cases) {
        const json doc = documentWith(notes);
        // The order is worked out only when the second constructor argument asks for it; without
        // it there is no answer, whatever the notes are.
        EXPECT_EQ(gp::SongChecks(doc, true).inCanonicalOrder(), expected) << json(notes).dump();
        EXPECT_EQ(gp::SongChecks(doc).inCanonicalOrder(), std::nullopt);
        // isInCanonicalOrder always gives a plain yes or no, so it can be compared only where the
        // walk reached an answer.
        if (expected)
            EXPECT_EQ(gp::isInCanonicalOrder(doc), *expected) << json(notes).dump();
    }
}
