/*
 * Sends small hand-made GPIF songs through the import and checks what its last stages leave: drum
 * chords of at most six hits, notes moved or strings lowered until a chord can be played, staves
 * merged into one track of two voices, and the volumes, velocities and notices. A Gpif collects
 * the elements from notes up to master bars, and each id it returns is named in the next element
 * up. The drum limit tests with hand-made JSON call their stage directly. Merge tests compare
 * pitches instead of frets, which leaves the fingering to the import.
 */
#include "gpif_fixture.h"

#include "internal/gpif_stages.h"
#include "internal/import_gpif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <set>

using namespace fixture;
using zoza::gp::GpifDocument;

namespace {

// Tests compare whole strings, so a change of wording in the import has to be repeated here. The
// first letters, N, S and T, also decide the order in which a sorted list gives the notices.
const char* kDrumNotice = "Simultaneous drum hits beyond six were reduced by removing the highest-numbered sounds.";
const char* kLoweredNotice = "The lowest string was lowered to preserve notes below the source tuning.";
const char* kNegativeNotice =
    "Notes with negative source frets were moved to playable strings without changing their pitches.";

json drumNote(int value, int string) { return {{"value", value}, {"string", string}}; }

// Status value 1 goes in with or without notes. A beat given none must come out with 2, which
// shows that the stage under test sets it.
json drumBeat(int start, json notes)
{
    return {{"start", start}, {"notes", std::move(notes)}, {"status", {{"$enum", "BeatStatus"}, {"value", 1}}}};
}

// Both voices belong to one measure. Hits count as simultaneous across them when their beats have
// the same start.
json drumMeasure(json voice0, json voice1)
{
    return {{"voices", json::array({{{"beats", std::move(voice0)}}, {{"beats", std::move(voice1)}}})}};
}

// Keeps the order of the notes, so a comparison also checks how they are sorted within the beat.
std::vector<int> field(const json& notes, const char* key)
{
    std::vector<int> out;
    for (const json& n : notes)
        out.push_back(n[key]);
    return out;
}

// The key is absent when nothing was reported. That reads as an empty array here, so a case
// without a notice compares equal to json::array().
json noticesOf(const json& score) { return score.value("importNotices", json::array()); }

} // namespace

TEST(DrumHitLimit, SevenAndMoreSoundsLoseTheHighest)
{
    GpifDocument document;
    // The beats at 960 hold four hits in each voice, eight in all, so two must go although neither
    // voice alone passes six.
    json track = {{"measures", json::array({drumMeasure(json::array({drumBeat(960, {drumNote(50, 1), drumNote(36, 1),
                                                                                    drumNote(49, 2), drumNote(38, 3)}),
                                                                     drumBeat(1920, {drumNote(40, 1)})}),
                                                          json::array({drumBeat(960, {drumNote(42, 4), drumNote(57, 5),
                                                                                      drumNote(46, 6), drumNote(51, 6)}),
                                                                       drumBeat(1920, {})}))})}};
    zoza::gp::limitSimultaneousDrumHits(document, track);
    const json& voices = track["measures"][0]["voices"];
    // 57 and 51 go; 36 38 42 46 49 50 stay on six different strings, each
    // as near its own as the lower sounds left it (50 wanted 1, takes 5).
    EXPECT_EQ(field(voices[0]["beats"][0]["notes"], "value"), (std::vector<int>{36, 49, 38, 50}));
    // The notes come out ordered by string, not in the order 50, 36, 49, 38 in which they went in.
    EXPECT_EQ(field(voices[0]["beats"][0]["notes"], "string"), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(field(voices[1]["beats"][0]["notes"], "value"), (std::vector<int>{42, 46}));
    EXPECT_EQ(field(voices[1]["beats"][0]["notes"], "string"), (std::vector<int>{4, 6}));
    EXPECT_EQ(voices[0]["beats"][1]["notes"][0]["string"], 1);
    EXPECT_EQ(voices[1]["beats"][1]["status"]["value"], 2); // had no notes, ends a rest
    // Two hits were dropped, yet the set holds the text once.
    EXPECT_EQ(document.notices, (std::set<QString>{kDrumNotice}));
    EXPECT_FALSE(voices[0]["beats"][0]["notes"][0].contains("_drop"));
}

TEST(DrumHitLimit, TiesOnValueAndStringChoice)
{
    GpifDocument document;
    json notes = json::array();
    // Five sounds that all ask for string 1. Served from the lowest up, 35 gets it and 36 to 39
    // move on to 2, 3, 4 and 5. The first 60 asks for 3 and finds only 6 free.
    for (int v : {35, 36, 37, 38, 39})
        notes.push_back(drumNote(v, 1));
    json track = {{"measures", json::array({drumMeasure(json::array({drumBeat(960, notes)}),
                                                        json::array({drumBeat(960, {drumNote(60, 3), drumNote(60, 3)})})),
                                            drumMeasure(json::array({drumBeat(4800, {drumNote(38, 3), drumNote(36, 3)}),
                                                                     drumBeat(5760, {drumNote(40, 0)}),
                                                                     drumBeat(6720, {drumNote(41, 9)})}),
                                                        json::array({drumBeat(4800, {drumNote(70, 1)})}))})}};
    zoza::gp::limitSimultaneousDrumHits(document, track);
    // The second 60, collected last, is the seventh sound.
    EXPECT_EQ(track["measures"][0]["voices"][1]["beats"][0]["notes"].size(), 1u);
    EXPECT_EQ(track["measures"][0]["voices"][1]["beats"][0]["notes"][0]["string"], 6); // the only free one
    // The lower sound picks first, so 36 chooses before 38 although 38 is listed ahead of it.
    const json& bar2 = track["measures"][1]["voices"][0]["beats"];
    // 36 keeps string 3; 38 goes to 2 (as near as 4, and lower).
    EXPECT_EQ(field(bar2[0]["notes"], "value"), (std::vector<int>{38, 36}));
    EXPECT_EQ(field(bar2[0]["notes"], "string"), (std::vector<int>{2, 3}));
    // String 0 lies below the range of 1 to 6 and string 9 above it. Each hit goes to the nearer
    // end, here 1 and below 6.
    EXPECT_EQ(bar2[1]["notes"][0]["string"], 1);
    EXPECT_EQ(bar2[2]["notes"][0]["string"], 6);
    // 70 starts together with 36 and 38 of the other voice. They hold strings 3 and 2, so string 1
    // is still free and 70 keeps it.
    EXPECT_EQ(track["measures"][1]["voices"][1]["beats"][0]["notes"][0]["string"], 1);
}

TEST(DrumHitLimit, ImportedDrumTrackWithinTheLimitIsUntouched)
{
    Gpif g;
    const int q = g.rhythm("Quarter");
    // The GPIF counts strings from the other end than the imported song: 5 comes out as 1 and 0 as
    // 6, which is 6 minus the number.
    auto hit = [&](int midi, int string) {
        return g.note(QStringLiteral("<Properties><Property name=\"Midi\"><Number>%1</Number></Property>"
                                     "<Property name=\"String\"><String>%2</String></Property></Properties>")
                          .arg(midi)
                          .arg(string));
    };
    g.track(drumTrack("Drums"));
    g.masterBar({g.bar({g.voice({g.beat(q, {hit(42, 0), hit(36, 5)}), g.beat(q, {})})})});
    const json score = import(g);
    const json& beats = beatsOf(score, 0, 0, 0);
    // 42 was written first, but on string 6 it comes after 36 on string 1.
    EXPECT_EQ(field(beats[0]["notes"], "value"), (std::vector<int>{36, 42}));
    EXPECT_EQ(field(beats[0]["notes"], "string"), (std::vector<int>{1, 6}));
    EXPECT_EQ(beats[1]["status"]["value"], 2);
    // The key itself must be missing; an empty list would fail here.
    EXPECT_FALSE(score.contains("importNotices"));
}

TEST(GpifStringFitting, RefitsOnlyWhenNeeded)
{
    struct Case
    {
        const char* name;
        QStringList notes; // one beat
        // Open pitches expected on the two lowest strings after the import.
        std::vector<int> lastStrings;
        // Null when the import should report nothing.
        const char* notice;
    };
    // The lowest string is open at 40. Two below it is 38, which no string reaches, so that string
    // drops to 38. Two below string 1, open at 45, is 43, which is fret 3 on the lowest string, so
    // the tuning stays and the note moves. The last case asks for two notes on string 4 at once,
    // so one of them has to find another string.
    const Case cases[] = {
        {"playable", {fretNote(0, 0), fretNote(5, 3)}, {45, 40}, nullptr},
        {"two below the last string", {fretNote(0, -2)}, {45, 38}, kLoweredNotice},
        {"negative fret above the last string", {fretNote(1, -2)}, {45, 40}, kNegativeNotice},
        {"two notes on one string", {fretNote(4, 0), fretNote(4, 2)}, {45, 40}, kNegativeNotice},
    };
    for (const Case& c : cases) {
        Gpif g;
        QList<int> ids;
        for (const QString& n : c.notes)
            ids << g.note(n);
        g.track(guitarTrack("G"));
        g.masterBar({g.bar({g.voice({g.beat(g.rhythm("Whole"), ids)})})});
        const json score = import(g);
        const json& strings = score["song"]["tracks"][0]["strings"];
        // Imported strings run from the highest to the lowest, the reverse of the GPIF numbering,
        // so the lowest two are the last two entries.
        EXPECT_EQ((std::vector<int>{strings[4]["value"], strings[5]["value"]}), c.lastStrings) << c.name;
        EXPECT_EQ(noticesOf(score), c.notice ? json::array({c.notice}) : json::array()) << c.name;
        for (const json& note : beatsOf(score, 0, 0, 0)[0]["notes"])
            EXPECT_GE(note["value"].get<int>(), 0) << c.name;
    }
}

TEST(GpifStringFitting, ImpossibleTracksFail)
{
    Gpif below;
    below.track(guitarTrack("G"));
    // 40 minus 41 is -1, one under the lowest MIDI pitch, so lowering the string cannot help.
    below.masterBar({below.bar({below.voice({below.beat(below.rhythm("Whole"), {below.note(fretNote(0, -41))})})})});
    EXPECT_EQ(importError(below), "GPIF note is below the MIDI pitch range");

    Gpif crowded;
    // Seven notes in one beat against six strings: whatever their pitches, two would have to share
    // a string.
    QList<int> notes;
    for (int i = 0; i < 7; ++i)
        notes << crowded.note(fretNote(0, i));
    crowded.track(guitarTrack("G"));
    crowded.masterBar({crowded.bar({crowded.voice({crowded.beat(crowded.rhythm("Whole"), notes)})})});
    EXPECT_EQ(importError(crowded), "GPIF notes cannot fit on the imported strings");
}

TEST(GpifStaffMerge, TwoStavesBecomeOneTrackWithTwoVoices)
{
    Gpif g;
    const int whole = g.rhythm("Whole");
    // The first staff is empty and falls back on the tuning of the track. The second brings four
    // strings of its own, written from the lowest up.
    const QString bassStaff = "<Properties><Property name=\"Tuning\"><Pitches>28 33 38 43</Pitches></Property>"
                              "</Properties>";
    g.track(guitarTrack("Duo", "<Staves><Staff/><Staff>" + bassStaff + "</Staff></Staves>"));
    const int guitarBar = g.bar({g.voice({g.beat(whole, {g.note(fretNote(0, 5))})}), -1});
    const int bassBar = g.bar({g.voice({g.beat(whole, {g.note(fretNote(0, 1))})}), -1});
    // A master bar names one bar for each staff, in staff order. Within the bars, -1 marks an
    // absent voice.
    g.masterBar({guitarBar, bassBar});
    const json score = import(g);
    const json& tracks = score["song"]["tracks"];
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]["name"], "Duo");
    EXPECT_EQ(tracks[0]["number"], 1);
    std::vector<int> tuning;
    for (const json& s : tracks[0]["strings"])
        tuning.push_back(s["value"]);
    EXPECT_EQ(tuning, (std::vector<int>{64, 59, 43, 38, 33, 28})); // lowered to the bass strings
    const json& guitarNote = beatsOf(score, 0, 0, 0)[0]["notes"][0];
    const json& bassNote = beatsOf(score, 0, 0, 1)[0]["notes"][0];
    // String numbers start at 1, hence the subtraction. The guitar note was fret 5 on 40 and must
    // still sound 45, although no merged string is open at 40; fret 2 on the string at 43 would
    // do. The bass note is fret 1 on 28, so 29.
    EXPECT_EQ(guitarNote["value"].get<int>() + tuning[guitarNote["string"].get<int>() - 1], 45);
    EXPECT_EQ(bassNote["value"].get<int>() + tuning[bassNote["string"].get<int>() - 1], 29);
}

TEST(GpifStaffMerge, UnusedVoiceSlotsStayEmpty)
{
    // Notes only in the second voice of one staff: they move to the first
    // voice, and the second voice must not keep a copy of them.
    for (int notesInStaff : {0, 1}) {
        Gpif g;
        const int whole = g.rhythm("Whole");
        g.track(guitarTrack("Keys", "<Staves><Staff/><Staff/></Staves>"));
        // A voice is only referred to by its id, so several bars can name this one.
        const int rests = g.voice({g.beat(whole, {})});
        const int notes = g.voice({g.beat(whole, {g.note(fretNote(0, 7))})});
        const int withNotes = g.bar({rests, notes});
        const int empty = g.bar({rests, rests});
        // Bars follow the staves, so the swap puts the notes in the first staff on one pass and in
        // the second on the other.
        g.masterBar(notesInStaff == 0 ? QList<int>{withNotes, empty} : QList<int>{empty, withNotes});
        const json score = import(g);
        ASSERT_EQ(score["song"]["tracks"].size(), 1u);
        const json& first = beatsOf(score, 0, 0, 0);
        ASSERT_EQ(first.size(), 1u) << notesInStaff;
        EXPECT_EQ(first[0]["notes"][0]["value"], 7) << notesInStaff;
        // The slot must have no beats at all; filling it with rests would fail as well.
        EXPECT_TRUE(beatsOf(score, 0, 0, 1).empty()) << notesInStaff;
    }
}

TEST(GpifStaffMerge, VoiceGroupsOfOneStaffMergeAndThreeVoicesFail)
{
    Gpif g;
    const int whole = g.rhythm("Whole");
    auto voiceWith = [&](int fret) { return g.voice({g.beat(whole, {g.note(fretNote(2, fret))})}); };
    const int rests = g.voice({g.beat(whole, {})});
    g.track(guitarTrack("Piano"));
    // The sounding voices are at positions 0 and 2, in different voice groups, with rests between
    // them. They must still end up side by side in one track.
    g.masterBar({g.bar({voiceWith(1), rests, voiceWith(3), rests})});
    const json score = import(g);
    ASSERT_EQ(score["song"]["tracks"].size(), 1u);
    EXPECT_EQ(score["song"]["tracks"][0]["name"], "Piano");
    const json& strings = score["song"]["tracks"][0]["strings"];
    // Takes the pitch from whichever string the import chose. String 2 of the staff is open at 50,
    // so frets 1 and 3 must give 51 and 53.
    auto pitch = [&](const json& note) {
        return note["value"].get<int>() + strings[note["string"].get<int>() - 1]["value"].get<int>();
    };
    EXPECT_EQ(pitch(beatsOf(score, 0, 0, 0)[0]["notes"][0]), 51);
    EXPECT_EQ(pitch(beatsOf(score, 0, 0, 1)[0]["notes"][0]), 53);

    Gpif three;
    const int w = three.rhythm("Whole");
    auto v = [&](int fret) { return three.voice({three.beat(w, {three.note(fretNote(2, fret))})}); };
    three.track(guitarTrack("Piano"));
    three.masterBar({three.bar({v(1), v(2), v(3), -1})});
    EXPECT_EQ(importError(three), "This GPIF instrument requires more than two independent voices");

    // A third voice that holds only rests is no independent voice.
    Gpif restsOnly;
    const int r = restsOnly.rhythm("Whole");
    auto withNote = [&](int fret) { return restsOnly.voice({restsOnly.beat(r, {restsOnly.note(fretNote(2, fret))})}); };
    restsOnly.track(guitarTrack("Piano"));
    restsOnly.masterBar({restsOnly.bar({withNote(1), withNote(2), restsOnly.voice({restsOnly.beat(r, {})}), -1})});
    const json merged = import(restsOnly);
    ASSERT_EQ(merged["song"]["tracks"].size(), 1u);
    // The second slot holds the one whole note of the second voice; the voice of rests must add
    // nothing to it.
    EXPECT_EQ(beatsOf(merged, 0, 0, 1).size(), 1u);
}

// Generated tracks of two or three staves, each staff with its own tuning,
// capo and voices of rests, of chords given by their pitches, or none: the
// merged track sounds, voice by voice, what the staves play, its first voice
// taking the first staff voice with notes and its second the next; a third
// voice with notes is refused. Every chord can be fingered on the first
// staff's strings, which are the most.
TEST(GpifStaffMerge, TheMergedTrackSoundsWhatEveryStaffPlays)
{
    // The fixed seed gives the same raw numbers on each run. How the distributions and the shuffle
    // use them is left to the standard library, so another library may build other songs.
    std::mt19937 random(89);
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Name and number of each note value. A 4/4 bar takes as many beats of one value as its number
    // says, so eight eighths fill it.
    const std::pair<const char*, int> rhythms[] = {{"Whole", 1}, {"Half", 2}, {"Quarter", 4}, {"Eighth", 8}};
    // Each beat as its duration and the pitches of its notes, in order.
    using Beats = std::vector<std::pair<int, std::vector<int>>>;
    // Describes what a staff should sound. Both the XML and the expected result are made from it,
    // so the two cannot drift apart.
    struct Staff {
        std::vector<int> tuning; // from the lowest string
        int capo = 0;
        // Of each voice, nothing (absent), or its beats bar by bar.
        std::optional<std::vector<Beats>> voices[2];
    };
    int merged = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int barCount = between(1, 3);
        std::vector<Staff> staves(std::size_t(between(2, 3)));
        // Holds the voices with notes by staff and then by voice, the order in which the merged
        // track should take them. The pointers lead into staves, which must not be resized while
        // they are in use.
        std::vector<const std::vector<Beats>*> withNotes;
        for (Staff& staff : staves) {
            // With a lowest string of at most 45, six steps of at most 7, capo 4 and fret 12, the
            // highest pitch is 103, well inside the MIDI range that ends at 127.
            staff.tuning.push_back(between(24, 45));
            // The first staff is recognised by its address. It is drawn before the others because
            // its string count is their upper limit.
            const int strings =
                &staff == &staves[0] ? between(5, 7) : between(4, int(staves[0].tuning.size()));
            while (int(staff.tuning.size()) < strings)
                staff.tuning.push_back(staff.tuning.back() + between(3, 7));
            staff.capo = between(0, 4);
            for (auto& voice : staff.voices) {
                const int kind = between(0, 2); // absent, rests, notes
                if (kind == 0)
                    continue;
                voice.emplace();
                for (int bar = 0; bar < barCount; ++bar) {
                    const int value = rhythms[between(0, 3)].second;
                    // A voice of notes may rest for whole bars.
                    const bool notes = kind == 2 && between(0, 1) == 1;
                    Beats& beats = voice->emplace_back();
                    for (int b = 0; b < value; ++b) {
                        // On strings of their own, so that they can be fingered.
                        std::vector<int> strings(staff.tuning.size());
                        std::iota(strings.begin(), strings.end(), 0);
                        std::shuffle(strings.begin(), strings.end(), random);
                        // At most three notes, fewer than the four strings of the smallest staff.
                        // With none, the beat is a rest.
                        strings.resize(notes ? std::size_t(between(0, 3)) : 0);
                        std::vector<int> pitches;
                        for (int string : strings)
                            pitches.push_back(staff.tuning[std::size_t(string)] + staff.capo +
                                              between(0, 12));
                        // Sorted here and again on the imported side, so the comparison does not
                        // depend on which string took which pitch. Equal pitches both stay in the
                        // list.
                        std::sort(pitches.begin(), pitches.end());
                        beats.emplace_back(value, pitches);
                    }
                }
                // Chance may leave a voice of notes without any. It then gets the open lowest
                // string in one random beat; otherwise withNotes would count a voice of rests and
                // predict the wrong outcome.
                if (kind == 2) {
                    const bool none = std::all_of(voice->begin(), voice->end(), [](const Beats& beats) {
                        return std::all_of(beats.begin(), beats.end(),
                                           [](const auto& beat) { return beat.second.empty(); });
                    });
                    if (none) {
                        Beats& beats = (*voice)[std::size_t(between(0, barCount - 1))];
                        beats[std::size_t(between(0, int(beats.size()) - 1))].second = {staff.tuning[0] +
                                                                                        staff.capo};
                    }
                    withNotes.push_back(&*voice);
                }
            }
        }

        Gpif g;
        QString stavesXml;
        for (const Staff& staff : staves) {
            QStringList pitches;
            for (int open : staff.tuning)
                pitches << QString::number(open);
            stavesXml += "<Staff>" +
                         props(prop("Tuning", "<Pitches>" + pitches.join(' ') + "</Pitches>") +
                               prop("CapoFret", QStringLiteral("<Fret>%1</Fret>").arg(staff.capo))) +
                         "</Staff>";
        }
        g.track(guitarTrack("Keys", "<Staves>" + stavesXml + "</Staves>"));
        for (int bar = 0; bar < barCount; ++bar) {
            QList<int> bars;
            for (const Staff& staff : staves) {
                QList<int> voiceIds;
                for (const auto& voice : staff.voices) {
                    // An absent voice is written as -1 instead of being skipped, so a second voice
                    // keeps its position when the first is missing.
                    if (!voice) {
                        voiceIds << -1;
                        continue;
                    }
                    QList<int> beatIds;
                    for (const auto& [value, pitches] : (*voice)[std::size_t(bar)]) {
                        const char* rhythm = "";
                        for (const auto& [name, v] : rhythms)
                            if (v == value)
                                rhythm = name;
                        // The notes carry only a MIDI number, no string or fret, so the import has
                        // to work out the fingering.
                        QList<int> noteIds;
                        for (int pitch : pitches)
                            noteIds << g.note(
                                props(prop("Midi", QStringLiteral("<Number>%1</Number>").arg(pitch))));
                        beatIds << g.beat(g.rhythm(rhythm), noteIds);
                    }
                    voiceIds << g.voice(beatIds);
                }
                bars << g.bar(voiceIds);
            }
            g.masterBar(bars);
        }

        // Voices of rests are not counted, so a song may have up to six voices present and still
        // be taken.
        if (withNotes.size() > 2) {
            EXPECT_EQ(importError(g), "This GPIF instrument requires more than two independent voices");
            ++refused;
            continue;
        }
        const json score = import(g);
        ASSERT_EQ(score["song"]["tracks"].size(), 1u);
        const json& track = score["song"]["tracks"][0];
        for (int bar = 0; bar < barCount; ++bar)
            for (int v = 0; v < 2; ++v) {
                SCOPED_TRACE(testing::Message() << "bar " << bar << " voice " << v);
                Beats sounding;
                for (const json& beat : beatsOf(score, 0, bar, v)) {
                    std::vector<int> pitches;
                    std::set<int> strings;
                    for (const json& note : beat["notes"]) {
                        const int string = note["string"].get<int>();
                        // The insert fails if a string is used twice in the beat, which could not
                        // be played.
                        EXPECT_TRUE(strings.insert(string).second);
                        EXPECT_GE(note["value"].get<int>(), 0);
                        // The merged track has a single offset, while the staves may have
                        // different capos. Open string, offset and fret together must still give
                        // the pitch that each staff asked for.
                        pitches.push_back(track["strings"].at(std::size_t(string - 1))["value"].get<int>() +
                                          track["offset"].get<int>() + note["value"].get<int>());
                    }
                    std::sort(pitches.begin(), pitches.end());
                    sounding.emplace_back(beat["duration"]["value"].get<int>(), pitches);
                }
                // A slot beyond the voices with notes must stay empty. If no voice has notes, that
                // holds for the first slot too, even where the staves have rests.
                const bool taken = std::size_t(v) < withNotes.size();
                EXPECT_EQ(sounding, taken ? (*withNotes[std::size_t(v)])[std::size_t(bar)] : Beats());
            }
        ++merged;
    }
    // Both outcomes came up often.
    EXPECT_GT(merged, 50);
    EXPECT_GT(refused, 50);
}

namespace {

// A song of `before` tracks of one staff, then a track (a drum track with
// `drums`) of one staff for each text of `staves`, which gives its bar's
// voices by position: 'n' notes, 'r' rests, 'g' a grace note before rests,
// 'l' six hits of low sounds at once, 'x' one hit of a high sound, '-' none.
// Every master bar names the same bars.
QByteArray songOfStaves(int before, const QStringList& staves, bool drums = false)
{
    Gpif g;
    const int quarter = g.rhythm("Quarter");
    // Each kind of beat is written once and then named by id wherever it is needed, which keeps
    // the text short even for hundreds of tracks.
    const int note = g.beat(quarter, {g.note(fretNote(2, 3))});
    const int rest = g.beat(quarter, {});
    const int grace = g.beat(quarter, {g.note(fretNote(2, 5))}, "<GraceNotes>BeforeBeat</GraceNotes>");
    QList<int> lowSounds;
    for (int k = 0; k < 6; ++k)
        lowSounds << g.note(fretNote(k, 35 + k));
    const int low = g.beat(quarter, lowSounds);
    const int high = g.beat(quarter, {g.note(fretNote(0, 81))});
    // Each call adds a new voice; only its beats are shared. In 'g' the grace note is a fifth beat
    // on top of the four quarter rests that fill the bar.
    auto voice = [&](QChar kind) {
        return kind == u'n'   ? g.voice({note, note, note, note})
               : kind == u'r' ? g.voice({rest, rest, rest, rest})
               : kind == u'g' ? g.voice({grace, rest, rest, rest, rest})
               : kind == u'l' ? g.voice({low, low, low, low})
               : kind == u'x' ? g.voice({high, high, high, high})
                              : -1;
    };
    // One bar for each leading track, then one for each staff of the last track, in the order in
    // which a master bar lists them.
    QList<int> bars;
    for (int t = 0; t < before; ++t) {
        g.track(guitarTrack("Guitar"));
        bars << g.bar({voice(u'n')});
    }
    const QString staffList = "<Staves>" + QStringLiteral("<Staff/>").repeated(staves.size()) + "</Staves>";
    g.track(drums ? drumTrack("Drums", staffList) : guitarTrack("Keys", staffList));
    // The place of a character is the place of the voice. In "n-n" the dash keeps the second voice
    // of notes at position 2, in the next voice group.
    for (const QString& staff : staves) {
        QList<int> voices;
        for (const QChar kind : staff)
            voices << voice(kind);
        bars << g.bar(voices);
    }
    for (int i = 0; i < 4; ++i)
        g.masterBar(bars);
    return g.xml();
}

} // namespace

// A track that the merge of its staves cannot take, with notes in more than
// two voices, or one whose staves and voice groups pass the song's track
// limit where they join it, is refused before any track is built: it was
// refused once its bars, and those of every track before it, were read, in
// some 800 MB and seven seconds for a file of a few kilobytes. So is a drum
// track of three voices of notes, which was refused only once it was built.
// Tracks that the import takes are still taken: a third voice of rests, a
// voice whose only note is a grace note with no note after it, a drum track
// whose third voice's hits the limit of six at once drops, and a song of
// exactly as many tracks as the limit allows where each joins it.
TEST(GpifStaffMerge, TracksTheImportCannotTakeAreRefusedBeforeAnyTrackIsBuilt)
{
    const char* voices = "This GPIF instrument requires more than two independent voices";
    const char* tracks = "Too many imported tracks";
    struct Case {
        const char* name;
        QByteArray xml;
        // Empty for a song that must import.
        const char* failure;
    };
    // Staves and voice groups count towards the limit of 256 before they merge: 129 staves of two
    // groups make 258 and 255 tracks with two staves make 257, while 254 with two make exactly 256
    // and pass. In "n-xl" each beat has eight hits, so the high one is among the two that go, and
    // only two voices keep notes.
    const Case cases[] = {
        {"three staves of notes", songOfStaves(0, {"n", "n", "n"}), voices},
        {"a staff of two voices of notes and another of one", songOfStaves(0, {"nn", "n"}), voices},
        {"notes in three voice groups of one staff", songOfStaves(0, {"n-n-n"}), voices},
        {"three staves of notes after tracks that open", songOfStaves(3, {"n", "n", "n"}), voices},
        {"257 staves", songOfStaves(0, QStringList(257, QStringLiteral("r"))), tracks},
        {"two voice groups on each of 129 staves", songOfStaves(0, QStringList(129, QStringLiteral("r-r"))),
         tracks},
        {"255 tracks, then one of two staves", songOfStaves(255, {"r", "r"}), tracks},
        {"254 tracks, then one of two staves", songOfStaves(254, {"r", "r"}), ""},
        {"a third staff of rests", songOfStaves(0, {"n", "n", "r"}), ""},
        {"a third voice of a grace note before rests", songOfStaves(0, {"nn", "g"}), ""},
        {"a drum staff of three voices of notes", songOfStaves(0, {"nnn"}, true), voices},
        {"two drum staves of two voices of notes and one", songOfStaves(0, {"nn", "n"}, true), voices},
        {"a drum staff whose third voice's hits are dropped", songOfStaves(0, {"n-xl"}, true), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded without an archive, so that the document can still be examined after the import
        // has thrown.
        GpifDocument document;
        loadDocument(document, c.xml);
        const std::string failure = importError(document);
        EXPECT_EQ(failure, c.failure);
        if (*c.failure) {
            // A count of 0 shows that the refusal came before any beat was counted; the error text
            // alone would not tell how late it came.
            EXPECT_EQ(document.beatCount, 0u);
        }
    }
}

TEST(GpifLevels, EighthGenerationLevelsAndVelocities)
{
    // With loudNote the note of the first track is FFF, without it the note of the second is PPP.
    // The other notes give no dynamic.
    auto build = [](const char* version, const char* volumeA, const char* volumeB, bool loudNote) {
        Gpif g;
        g.version = version;
        // The volume is the last number of the strip, as a fraction: 0.625 of 128 is 80.
        auto mixer = [](const char* token) {
            return QStringLiteral("<RSE><ChannelStrip><Parameters>0 0 0 0 0 0 0 0 0 0 0 0.5 %1</Parameters>"
                                  "</ChannelStrip></RSE>")
                .arg(QLatin1String(token));
        };
        g.track(guitarTrack("A", mixer(volumeA)));
        g.track(guitarTrack("B", mixer(volumeB)));
        const int q = g.rhythm("Quarter");
        // The grace note is a beat of its own in the GPIF but is imported into the effect of the
        // note after it, so the first imported beat is the quarter.
        const int grace = g.beat(g.rhythm("32nd"), {g.note(fretNote(0, 1))}, "<GraceNotes>OnBeat</GraceNotes>");
        const int a = g.voice({grace, g.beat(q, {g.note(fretNote(0, 2))}, loudNote ? "<Dynamic>FFF</Dynamic>" : "")});
        const int b = g.voice({g.beat(q, {g.note(fretNote(0, 3))}, loudNote ? "" : "<Dynamic>PPP</Dynamic>")});
        g.masterBar({g.bar({a}), g.bar({b})});
        return import(g);
    };
    auto volumes = [](const json& score) {
        return std::vector<int>{score["song"]["tracks"][0]["channel"]["volume"], score["song"]["tracks"][1]["channel"]["volume"]};
    };
    // Velocities 79, 79 and 15: a mean below 79 is quiet; 79, 127 and 79 is not.
    const json quiet = build("8.1", "0.625", "0.6875", false);
    // The fractions give 80 and 88. Both rise by 16, which brings the louder one to 104.
    EXPECT_EQ(volumes(quiet), (std::vector<int>{96, 104}));
    const json& note = beatsOf(quiet, 0, 0, 0)[0]["notes"][0];
    // The mean of 79, 79 and 15 is about 58, so 16 is added to each velocity: 79 becomes 95 and 15
    // becomes 31.
    EXPECT_EQ(note["velocity"], 95);
    EXPECT_EQ(note["effect"]["grace"]["velocity"], 95);
    EXPECT_EQ(beatsOf(quiet, 1, 0, 0)[0]["notes"][0]["velocity"], 31);

    const json loud = build("8.1", "0.625", "0.6875", true);
    // With 127 in place of 15 the mean is 95, and nothing is added: the note stays at 127 and its
    // grace note at 79.
    EXPECT_EQ(beatsOf(loud, 0, 0, 0)[0]["notes"][0]["velocity"], 127);
    EXPECT_EQ(beatsOf(loud, 0, 0, 0)[0]["notes"][0]["effect"]["grace"]["velocity"], 79);

    const json older = build("7.6", "0.625", "0.6875", false);
    // Under version 7.6 the volumes stay at 128 times the fraction.
    EXPECT_EQ(volumes(older), (std::vector<int>{80, 88}));
    EXPECT_EQ(beatsOf(older, 0, 0, 0)[0]["notes"][0]["velocity"], 95);
    const json atTop = build("8.1", "0.8125", "0.5", false);
    // The louder track is already at 104, 0.8125 of 128, so neither volume is raised, although the
    // velocities are as low as in the first song.
    EXPECT_EQ(volumes(atTop), (std::vector<int>{104, 64}));
}

TEST(GpifNotices, SortedAndOnce)
{
    Gpif g;
    const int q = g.rhythm("Quarter");
    auto midi = [&](int n) {
        return g.note(QStringLiteral("<Properties><Property name=\"Midi\"><Number>%1</Number></Property></Properties>").arg(n));
    };
    g.track(guitarTrack("Low"));
    g.track(drumTrack("Drums"));
    g.track(guitarTrack("Neg"));
    // Eight hits at once, 35 to 42, two over the limit.
    QList<int> hits;
    for (int n = 35; n < 43; ++n)
        hits << midi(n);
    // The bars follow the order of the tracks. The last one holds two notes with negative frets,
    // which may lead to only one notice.
    g.masterBar({g.bar({g.voice({g.beat(q, {g.note(fretNote(0, -3))})})}), g.bar({g.voice({g.beat(q, hits)})}),
                 g.bar({g.voice({g.beat(q, {g.note(fretNote(1, -1)), g.note(fretNote(2, -1))})})})});
    // Sorted by text, so the notice of the last track comes first and that of the first track
    // last.
    EXPECT_EQ(noticesOf(import(g)), json::array({kNegativeNotice, kDrumNotice, kLoweredNotice}));
}
