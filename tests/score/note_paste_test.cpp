/*
 * Checks copying beats out of one voice range and pasting them into a measure. copyNotesPayload()
 * makes a self-contained payload with beat starts counted from the copied range's first tick,
 * along with the source's strings, capo and voice. pasteNotes() inserts it at a tick, fills
 * silence with rests, moves notes to the target's strings and returns the index where the pasted
 * beats begin. When a paste is refused, the measure has to stay as it was. Most payloads come from
 * a real copy; those written by hand set up gaps, lengths or sizes directly.
 */
#include "compile_fixtures.h"
#include "note_paste.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "default_objects.h"

namespace note_paste_test {

namespace {

using json = zoza::Json;

using fixtures::duration;

json note(int string, int fret)
{
    json n = zoza::templateFor("Note");
    n["string"] = string;
    n["value"] = fret;
    n["type"]["value"] = 1;
    return n;
}

// The value is the fraction of a whole note, so 4 is a quarter of 960 ticks. Status 0 is an empty
// beat, 1 a sounding one and 2 a rest.
json beat(long long start, int value, int status = 1, json notes = json::array())
{
    json b = zoza::templateFor("Beat");
    b["start"] = start;
    b["duration"] = duration(value);
    b["status"]["value"] = status;
    b["notes"] = std::move(notes);
    return b;
}

// Strings are numbered from 1 in the order of the tuning, highest pitch first. One empty measure
// is added so that beats can be put in directly.
json track(const std::vector<int>& tuning, int offset = 0, bool percussion = false)
{
    json t = zoza::templateFor("Track");
    for (int pitch : tuning) {
        json s = zoza::templateFor("ZororoString");
        s["number"] = static_cast<int>(t["strings"].size()) + 1;
        s["value"] = pitch;
        t["strings"].push_back(s);
    }
    t["offset"] = offset;
    t["isPercussionTrack"] = percussion;
    t["measures"] = json::array({zoza::templateFor("Measure")});
    return t;
}

const std::vector<int> guitar = {64, 59, 55, 50, 45, 40};

// Holds nothing but the track list, which is as much of a document as copying needs here.
json documentWith(json trackObject)
{
    json doc = {{"song", {{"tracks", json::array({std::move(trackObject)})}}}};
    return doc;
}

// A payload of one voice whose beats hold the given notes, as copied from a
// track with `sourceTuning`.
json notesPayload(const std::vector<int>& sourceTuning, json notes, int sourceCapo = 0)
{
    // Goes through the real copy so that the string layout and capo in the payload are those of
    // the source track. The range from 960 to 960 takes the single beat, as the end is inclusive.
    json source = track(sourceTuning, sourceCapo);
    source["measures"][0]["voices"][0]["beats"] = json::array({beat(960, 4, 1, std::move(notes))});
    return zoza::copyNotesPayload(documentWith(source), 0, 0, 0, 960, 960);
}

// The (string, fret) pairs of the first pasted beat of voice 0.
std::vector<std::pair<int, int>> pastedNotes(const json& target, const json& payload, bool keepPitches)
{
    // The first 960 is the measure's start and the second the insertion tick. They coincide here,
    // so the pasted beat is the measure's first.
    json measure = zoza::templateFor("Measure");
    zoza::pasteNotes(measure, target, 960, 0, 960, payload, keepPitches);
    std::vector<std::pair<int, int>> result;
    for (const json& n : measure["voices"][0]["beats"][0]["notes"])
        result.emplace_back(n["string"].get<int>(), n["value"].get<int>());
    return result;
}

json copiedRangePayload()
{
    json source = track(guitar);
    source["measures"][0]["voices"][0]["beats"] = json::array(
        {beat(960, 4, 1, json::array({note(1, 3)})), beat(1920, 4, 1, json::array({note(2, 5)})),
         beat(2880, 2, 1, json::array({note(3, 7)}))});
    // The range from 1920 to 2880 leaves out the first quarter and takes the second quarter and
    // the half note.
    return zoza::copyNotesPayload(documentWith(source), 0, 0, 0, 1920, 2880);
}

TEST(NotePaste, CopyTakesTheBeatsOfTheRange)
{
    const json payload = copiedRangePayload();
    ASSERT_EQ(payload["voices"].size(), 2u);
    const json& v0 = payload["voices"][0];
    ASSERT_EQ(v0.size(), 2u);
    // Starts are relative to the range: 1920 becomes 0 and 2880 becomes 960.
    EXPECT_EQ(v0[0]["start"], 0);
    EXPECT_EQ(v0[0]["duration"]["value"], 4);
    EXPECT_EQ(v0[1]["start"], 960);
    EXPECT_EQ(v0[1]["duration"]["value"], 2);
    // Both voices are present in the payload even when one of them has nothing to copy.
    EXPECT_EQ(payload["voices"][1], json::array());
    // The length reaches to the end of the last copied beat, not to the end tick of the range: a
    // quarter of 960 plus a half of 1920.
    EXPECT_EQ(payload["length"], 2880);
    EXPECT_EQ(payload["sourceVoice"], 0);
    EXPECT_EQ(payload["percussion"], false);
    EXPECT_EQ(payload["sourceStrings"].size(), 6u);
    EXPECT_EQ(payload["sourceCapo"], 0);

    // Empty beats in range are left out, rests copied, a beat at toTick included.
    json source = track(guitar, 3);
    // Two beats share tick 960, one empty and one a rest, so status alone decides which is copied.
    // Two eighths of 480 ticks remain, which gives the length 960 checked below.
    source["measures"][0]["voices"][1]["beats"] =
        json::array({beat(960, 8, 0), beat(960, 8, 2), beat(1440, 8, 1), beat(1920, 8, 1)});
    const json second = zoza::copyNotesPayload(documentWith(source), 0, 0, 1, 960, 1440);
    EXPECT_EQ(second["voices"][0], json::array());
    ASSERT_EQ(second["voices"][1].size(), 2u);
    EXPECT_EQ(second["voices"][1][0]["status"]["value"], 2);
    EXPECT_EQ(second["voices"][1][1]["start"], 480);
    EXPECT_EQ(second["length"], 960);
    EXPECT_EQ(second["sourceVoice"], 1);
    // The capo of a track is its "offset".
    EXPECT_EQ(second["sourceCapo"], 3);
}

TEST(NotePaste, PasteIntoEmptyAndOccupiedVoices)
{
    const json payload = copiedRangePayload();

    json empty = zoza::templateFor("Measure");
    EXPECT_EQ(zoza::pasteNotes(empty, track(guitar), 960, 0, 960, payload, false), 0);
    const json& beats = empty["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(beats[0]["start"], 960);
    EXPECT_EQ(beats[0]["notes"][0]["string"], 2);
    EXPECT_EQ(beats[1]["start"], 1920);
    EXPECT_TRUE(empty["voices"][1]["beats"].empty());

    // Before a whole rest at the start: the rest moves after the pasted beats.
    json occupied = zoza::templateFor("Measure");
    occupied["voices"][0]["beats"] = json::array({beat(960, 1, 2)});
    EXPECT_EQ(zoza::pasteNotes(occupied, track(guitar), 960, 0, 960, payload, false), 0);
    const json& after = occupied["voices"][0]["beats"];
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2]["status"]["value"], 2);
    // What follows the insertion point is delayed by the payload's length.
    EXPECT_EQ(after[2]["start"], 960 + 2880);

    // After it: inserted at the first beat starting at or after the tick.
    json later = zoza::templateFor("Measure");
    later["voices"][0]["beats"] = json::array({beat(960, 4, 2)});
    // The quarter rest starts before tick 1920 and no beat starts later, so the paste is appended
    // and its index is 1.
    EXPECT_EQ(zoza::pasteNotes(later, track(guitar), 960, 0, 1920, payload, false), 1);
}

TEST(NotePaste, GapsAndTheTailAreFilledWithRests)
{
    // The quarters cover 0 to 960 and 1920 to 2880 of a length of 3840, which leaves one hole
    // between them and one after them, each a quarter long.
    json payload = {{"voices", json::array({json::array({beat(0, 4), beat(1920, 4)}), json::array()})},
                    {"sourceVoice", 0}, {"percussion", false}, {"length", 3840},
                    {"sourceStrings", json::array()}, {"sourceCapo", 0}};
    json measure = zoza::templateFor("Measure");
    EXPECT_EQ(zoza::pasteNotes(measure, track(guitar), 960, 0, 960, payload, false), 0);
    const json& beats = measure["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 4u);
    const int statuses[] = {1, 2, 1, 2};
    const int starts[] = {960, 1920, 2880, 3840};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(beats[i]["status"]["value"], statuses[i]) << i;
        EXPECT_EQ(beats[i]["start"], starts[i]) << i;
    }
    // The first catalogue entry of 960 ticks.
    EXPECT_EQ(beats[1]["duration"], duration(4, true, 12, 8));
}

TEST(NotePaste, Refusals)
{
    const std::string split = "This insertion would split a beat at an unsupported rhythmic position.";
    struct Case {
        const char* name;
        json payload;
        json target;
        std::string message;
    };
    const json quarter = json::array({beat(0, 4)});
    // The length is given separately from the beats, so a case can claim more time than its beats
    // fill and so produce a tail.
    auto payloadOf = [](json voice, long long length, bool percussion = false) {
        return json{{"voices", json::array({std::move(voice), json::array()})}, {"sourceVoice", 0},
                    {"percussion", percussion}, {"length", length}, {"sourceStrings", json::array()},
                    {"sourceCapo", 0}};
    };
    // These 4096 beats leave no hole to fill; it is the beat already in the bar that brings the
    // total to 4097.
    json tooMany = json::array();
    for (int i = 0; i < 4096; ++i)
        tooMany.push_back(beat(i * 960LL, 4));
    // Gaps of 1 and 16 ticks and a tail of 995 - 960 = 35 cannot be made up of rests. The long
    // tail is a multiple of 5760, a dotted whole, so its rhythm is expressible and it fails on the
    // number of rests instead.
    const Case cases[] = {
        {"drums onto guitar", payloadOf(quarter, 960, true), track(guitar),
         "Copy instrument notes to an instrument track, or drum notes to a drum track."},
        {"guitar onto drums", payloadOf(quarter, 960), track(guitar, 0, true),
         "Copy instrument notes to an instrument track, or drum notes to a drum track."},
        {"gap of 1", payloadOf(json::array({beat(1, 4)}), 961), track(guitar), split},
        {"gap of 16", payloadOf(json::array({beat(16, 4)}), 976), track(guitar), split},
        {"tail of 35", payloadOf(quarter, 995), track(guitar), split},
        {"too many rests", payloadOf(quarter, 960 + 5760LL * 4097), track(guitar),
         "The pasted rhythm contains too many beats."},
        {"too many beats", payloadOf(tooMany, 4096LL * 960), track(guitar),
         "That paste exceeds the supported number of beats in a bar."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json measure = zoza::templateFor("Measure");
        // The measure is not empty, so a partial paste would show either as new beats or as a
        // shifted rest.
        measure["voices"][0]["beats"] = json::array({beat(960, 4, 2)});
        const json before = measure;
        try {
            zoza::pasteNotes(measure, c.target, 960, 0, 960, c.payload, false);
            FAIL() << "expected a refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(measure, before);
    }

    json rests = json::array();
    // The same 35 ticks as above, asked of the helper directly: nothing may be appended before it
    // fails. A length of 0 is valid and adds nothing.
    EXPECT_THROW(zoza::appendRestBeats(rests, 17 + 18), std::runtime_error);
    EXPECT_TRUE(rests.empty());
    zoza::appendRestBeats(rests, 0);
    EXPECT_TRUE(rests.empty());
}

TEST(NotePaste, SourceVoiceGoesToTheTargetVoice)
{
    // The copied voice goes to the requested one and the other voice to the remaining one. Copied
    // from voice 1 and pasted into voice 0, the two change places, which the string numbers 2 and
    // 1 reveal.
    json payload = {{"voices", json::array({json::array({beat(0, 4, 1, json::array({note(1, 1)}))}),
                                            json::array({beat(0, 4, 1, json::array({note(2, 2)}))})})},
                    {"sourceVoice", 1}, {"percussion", false}, {"length", 960},
                    {"sourceStrings", json::array()}, {"sourceCapo", 0}};
    json measure = zoza::templateFor("Measure");
    EXPECT_EQ(zoza::pasteNotes(measure, track(guitar), 960, 0, 960, payload, false), 0);
    EXPECT_EQ(measure["voices"][0]["beats"][0]["notes"][0]["string"], 2);
    EXPECT_EQ(measure["voices"][1]["beats"][0]["notes"][0]["string"], 1);
    EXPECT_EQ(measure["voices"][1]["beats"][0]["start"], 960);
}

TEST(NotePaste, NotesMoveToTheTargetStrings)
{
    using Notes = std::vector<std::pair<int, int>>;
    // One string more than the guitar, added at the low end; the other two tunings lower the sixth
    // string by 2 and leave just four low strings.
    const std::vector<int> seven = {64, 59, 55, 50, 45, 40, 35};
    const std::vector<int> dropD = {64, 59, 55, 50, 45, 38};
    const std::vector<int> bass = {43, 38, 33, 28};
    struct Case {
        const char* name;
        std::vector<int> source;
        int sourceCapo;
        json notes;
        json target;
        // When false, string and fret are carried over as a fingering; when true, a fret is sought
        // that sounds the same pitch on the target.
        bool keepPitches;
        Notes expected;
    };
    // Layouts are aligned at their lowest string: from six to seven strings, string 1 becomes 2,
    // and on the way back string 1 has no counterpart and its note is dropped. With pitches kept,
    // the open sixth string sounds 40, which a string tuned to 38 plays at fret 2. Two notes
    // wanting string 6 are parted: 45 moves to the open fifth string. On the bass, 76 is lowered
    // by an octave to 64, which is fret 21 above 43.
    const Case cases[] = {
        {"six to seven, fingerings", guitar, 0, json::array({note(1, 3), note(6, 5)}), track(seven), false,
         Notes{{2, 3}, {7, 5}}},
        {"seven to six, fingerings", seven, 0, json::array({note(1, 3), note(7, 5)}), track(guitar), false,
         Notes{{6, 5}}},
        {"same layout untouched", guitar, 0, json::array({note(3, 2), note(1, 0)}), track(guitar), false,
         Notes{{3, 2}, {1, 0}}},
        {"pitch kept on a retuned string", guitar, 0, json::array({note(6, 0)}), track(dropD), true,
         Notes{{6, 2}}},
        {"chord sharing a preferred string", guitar, 0, json::array({note(6, 0), note(6, 5)}),
         track(guitar), true, Notes{{6, 0}, {5, 0}}},
        {"octave shift onto a bass", guitar, 0, json::array({note(1, 12)}), track(bass), true,
         Notes{{1, 21}}},
        {"negative fret keeps its fret", guitar, 0, json::array({note(2, -1), note(1, 0)}), track(seven),
         true, Notes{{3, -1}, {2, 5}}},
        // A note kept at a negative fret leaves its string free for the next one.
        {"negative fret marks no string", guitar, 0, json::array({note(3, -1), note(3, 0)}), track(guitar),
         true, Notes{{3, -1}, {3, 0}}},
        // The capo of a track is its "offset": a source capo of 2 on string 1
        // fret 3 sounds 69, which an uncapoed target plays at fret 5.
        {"source capo", guitar, 2, json::array({note(1, 3)}), track(guitar), true, Notes{{1, 5}}},
        {"target capo", guitar, 0, json::array({note(1, 5)}), track(guitar, 2), true, Notes{{1, 3}}},
        {"both capos", guitar, 2, json::array({note(1, 3)}), track(guitar, 2), true, Notes{{1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pastedNotes(c.target, notesPayload(c.source, c.notes, c.sourceCapo), c.keepPitches),
                  c.expected);
    }
}

TEST(NotePaste, TrackHasNotes)
{
    json t = track(guitar);
    t["measures"].push_back(zoza::templateFor("Measure"));
    // Beats that are all rests do not count as notes. The single note is then put in the second
    // voice of the second measure, so a search that stopped at the first voice or measure would
    // miss it.
    t["measures"][0]["voices"][0]["beats"] = json::array({beat(960, 4, 2), beat(1920, 4, 2)});
    EXPECT_FALSE(zoza::trackHasNotes(t));
    t["measures"][1]["voices"][1]["beats"] = json::array({beat(4800, 4, 1, json::array({note(1, 0)}))});
    EXPECT_TRUE(zoza::trackHasNotes(t));
}

} // namespace

} // namespace note_paste_test
