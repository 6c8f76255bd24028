// A seventh-generation file read by the library's decoder, written as GP5 by
// its encoder and read again: everything that GP5 can hold must survive.

#include "gp/gpif/gpif_fixture.h"

#include "library.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Builds two tracks over two bars, filled with features that essence() later compares: tempo
// changes, a section, a repeat, a tuplet, a tie and several note effects. A feature added here is
// checked by the round trip only if essence() reads it too.
Gpif gp5Features()
{
    Gpif g;
    g.score = "<Title>Round</Title><Artist>Trip</Artist>";
    g.masterTrackExtra = "<Automations><Automation><Type>Tempo</Type><Bar>0</Bar><Position>0</Position>"
                         "<Value>100 2</Value></Automation><Automation><Type>Tempo</Type><Bar>1</Bar>"
                         "<Position>0</Position><Value>130 2</Value></Automation></Automations>";
    g.track(guitarTrack("Lead", "<Color>10 20 30</Color>"));
    g.track(guitarTrack("Bass", {}, "28 33 38 43"));
    const int quarter = g.rhythm("Quarter");
    // Three eighths in the time of two: 3 x 1/8 x 2/3 = 1/4, so the three triplet beats below fill
    // one quarter.
    const int triplet = g.rhythm("Eighth", "<PrimaryTuplet num=\"3\" den=\"2\"/>");
    const int half = g.rhythm("Half");
    const int whole = g.rhythm("Whole");
    const int grace = g.rhythm("32nd");
    // The quarter, the triplet group and the half rest add up to 4/4; the grace beat comes on top
    // of that. The order matters: the tied beat must follow the bent note, on the same string and
    // fret, to have something to continue.
    const QList<int> lead = {
        g.beat(grace, {g.note(fretNote(0, 2))}, "<GraceNotes>OnBeat</GraceNotes>"),
        g.beat(quarter, {g.note(fretNote(0, 3, prop("PalmMuted", "<Enable/>"))), g.note(fretNote(2, 2))},
               "<Dynamic>MF</Dynamic>"),
        g.beat(triplet, {g.note(fretNote(1, 5, prop("Bended", "<Enable/>") + prop("BendDestinationValue", "<Float>50</Float>")))}),
        g.beat(triplet, {g.note(fretNote(1, 5, {}, "<Tie destination=\"true\"/>"))}),
        g.beat(triplet, {g.note(fretNote(1, 7, prop("HarmonicType", "<HType>Natural</HType>")))}),
        g.beat(half, {}),
    };
    const QList<int> leadSecond = {g.beat(whole, {g.note(fretNote(4, 12, prop("Slide", "<Flags>2</Flags>")))})};
    const QList<int> bass = {g.beat(half, {g.note(fretNote(0, 0))}), g.beat(half, {g.note(fretNote(1, 2))})};
    g.masterBar({g.bar({g.voice(lead)}), g.bar({g.voice(bass)})}, "<Section><Text>A</Text></Section>");
    // One bar both opens and closes the repeat. The bass voice names the same beats as in the
    // first bar.
    g.masterBar({g.bar({g.voice(leadSecond)}), g.bar({g.voice(bass)})},
                "<Time>4/4</Time><Repeat start=\"true\" end=\"true\" count=\"3\"/>");
    return g;
}

// What a score says in GP5 terms, for comparison across the two formats.
json essence(const json& document)
{
    json out = json::object();
    const json& song = document.at("song");
    // at() throws on an absent key, so a lost field fails the test instead of comparing as null on
    // both sides.
    for (const char* key : {"title", "artist", "tempo"})
        out[key] = song.at(key);
    for (const json& header : song.at("measureHeaders"))
        out["headers"].push_back({header.at("timeSignature").at("numerator"), header.at("repeatClose"),
                                  header.at("isRepeatOpen"), header.at("marker").is_object()});
    for (const json& track : song.at("tracks")) {
        json t = {{"name", track.at("name")}, {"strings", json::array()}, {"beats", json::array()}};
        for (const json& s : track.at("strings"))
            t["strings"].push_back(s.at("value"));
        // Beats of all bars and voices go into one flat list, so a voice without beats leaves no
        // trace in the comparison.
        for (const json& measure : track.at("measures"))
            for (const json& voice : measure.at("voices"))
                for (const json& beat : voice.at("beats")) {
                    // Slot 3 is the note list, filled further down; the tempo is appended as slot
                    // 4, null when the beat changes none.
                    json b = {beat.at("duration").at("value"), beat.at("duration").at("tuplet").at("enters"),
                              beat.at("status").at("value"), json::array()};
                    const json& mix = beat.at("effect").at("mixTableChange");
                    b.push_back(mix.is_object() && mix.at("tempo").is_object() ? mix.at("tempo").at("value") : json());
                    // Grace, bend and harmonic are compared by presence only, slides by their full
                    // value.
                    for (const json& note : beat.at("notes"))
                        b[3].push_back({note.at("string"), note.at("value"), note.at("type").at("value"),
                                        note.at("velocity"), note.at("effect").at("palmMute"),
                                        note.at("effect").at("grace").is_object(),
                                        note.at("effect").at("bend").is_object(),
                                        note.at("effect").at("harmonic").is_object(), note.at("effect").at("slides")});
                    t["beats"].push_back(b);
                }
        out["tracks"].push_back(t);
    }
    return out;
}

} // namespace

TEST(Gp7RoundTrip, DecodeEncodeDecodeKeepsTheScore)
{
    const json first = zoza::gp::decode(zipOf(gp5Features().xml()));
    EXPECT_EQ(first["sourceVersion"], "Zororo Pro 7.0");
    const QByteArray gp5 = zoza::gp::encode(first);
    ASSERT_FALSE(gp5.isEmpty());
    const json second = zoza::gp::decode(gp5);
    EXPECT_EQ(essence(second), essence(first));
    // Six beats are written in the first bar and one in the second: 6 - 1 grace + 1 = 6. The fixed
    // count also catches a loss that both decodes share.
    EXPECT_EQ(essence(first)["tracks"][0]["beats"].size(), 6u); // the grace beat is part of the next one
}
