/*
 * Checks how sound and tempo automations of a GPIF score end up in the imported song. The helpers
 * build XML snippets, fourBars places them in a fixed score as track or master automations, and
 * import returns JSON while importError returns the failure message. A change at the start of the
 * song sets the track's channel or the song's tempo. A later one is turned into a tick from its
 * bar and position, and goes into the mixTableChange of a beat in the first track. Sound changes
 * need a beat starting at that tick, whereas tempo changes may fall inside one and then keep an
 * offset.
 */
#include "gpif_fixture.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

QString sound(const char* name, int program, int msb = 0)
{
    return QStringLiteral("<Sound><Name>%1</Name><Path>p</Path><Role>r</Role><MIDI><Program>%2</Program>"
                          "<MSB>%3</MSB></MIDI></Sound>")
        .arg(QLatin1String(name))
        .arg(program)
        .arg(msb);
}

// Bar and position are strings so that tests can pass values such as "x", "-1" or "1e6" unchanged.
QString automation(const char* type, const QString& bar, const QString& position, const QString& value,
                   const QString& more = QString())
{
    return QStringLiteral("<Automation><Type>%1</Type><Bar>%2</Bar><Position>%3</Position><Value>%4</Value>%5"
                          "</Automation>")
        .arg(QLatin1String(type), bar, position, value, more);
}

// The value must repeat the Path, Name and Role that sound() writes, in that order and joined by
// semicolons, or it names no sound.
QString soundChange(const QString& bar, const QString& position, const char* name)
{
    return automation("Sound", bar, position, QStringLiteral("p;%1;r").arg(QLatin1String(name)));
}

// Four bars: 4/4 with a half, a dotted quarter and an eighth, then 3/4 with
// three quarters, then 4/4 with a dotted half and a quarter, then 4/4 with two halves.
Gpif fourBars(const QString& trackAutomations, const QString& masterAutomations = QString())
{
    Gpif g;
    g.masterTrackExtra = "<Automations>" + masterAutomations + "</Automations>";
    // Sound "a" comes first and supplies the program when nothing changes it at the start. The
    // values 200, -5 and 300 lie outside 0 to 127 on purpose, to show that they are clamped.
    g.track(guitarTrack("G", "<Sounds>" + sound("a", 25) + sound("b", 30, 200) + sound("low", -5) + sound("high", 300) +
                                 "</Sounds><Automations>" + trackAutomations + "</Automations>"));
    // The expected beats follow from these lengths. A quarter is 960 ticks and the song starts at
    // tick 960, so the bars start at 960, 4800, 7680 and 11520. The beats of bar 0 start at 960,
    // 2880 and 4320, and the second beat of bar 3 at 13440. Changing a rhythm here moves the beats
    // that the tests below index.
    const int half = g.rhythm("Half");
    const int quarter = g.rhythm("Quarter");
    const int dottedQuarter = g.rhythm("Quarter", "<AugmentationDot count=\"1\"/>");
    const int eighth = g.rhythm("Eighth");
    const int dottedHalf = g.rhythm("Half", "<AugmentationDot count=\"1\"/>");
    auto n = [&] { return g.note(fretNote(0, 0)); };
    g.masterBar({g.bar({g.voice({g.beat(half, {n()}), g.beat(dottedQuarter, {n()}), g.beat(eighth, {n()})})})});
    g.masterBar({g.bar({g.voice({g.beat(quarter, {n()}), g.beat(quarter, {n()}), g.beat(quarter, {n()})})})},
                "<Time>3/4</Time>");
    g.masterBar({g.bar({g.voice({g.beat(dottedHalf, {n()}), g.beat(quarter, {n()})})})}, "<Time>4/4</Time>");
    g.masterBar({g.bar({g.voice({g.beat(half, {n()}), g.beat(half, {n()})})})});
    return g;
}

const json& beatOf(const json& score, int measure, int beat) { return beatsOf(score, 0, measure, 0)[beat]; }

} // namespace

TEST(GpifInstrumentAutomations, StartOfSongSetsTheTrackProgram)
{
    const json score = import(fourBars(soundChange("0", "0", "b")));
    const json& track = score["song"]["tracks"][0];
    EXPECT_EQ(track["channel"]["instrument"], 30);
    EXPECT_EQ(track["channel"]["bank"], 127);
    // A change at the very start goes into the channel alone, so no beat may carry it a second
    // time.
    for (int m = 0; m < 4; ++m)
        for (const json& beat : beatsOf(score, 0, m, 0))
            EXPECT_TRUE(beat["effect"]["mixTableChange"].is_null());

    // A position that is no number counts as 0.
    EXPECT_EQ(import(fourBars(soundChange("0", "x", "b")))["song"]["tracks"][0]["channel"]["instrument"], 30);
}

TEST(GpifInstrumentAutomations, LaterChangesGoOntoTheirBeat)
{
    // A third of bar 1 is 0.3333333 * 2880 = 959.9999 ticks, which must round to 960 to meet the
    // second quarter. The last two entries must be ignored: "missing" names no sound and would
    // otherwise fall inside the dotted quarter, and the Volume entry would otherwise replace "b"
    // with "a" on the same beat.
    const json score = import(fourBars(soundChange("0", "0.5", "b") + soundChange("3", "0.5", "a") +
                                       soundChange("1", "0.3333333", "low") + soundChange("1", "0.3333333", "high") +
                                       soundChange("0", "0.75", "missing") +
                                       automation("Volume", "0", "0.5", "p;a;r")));
    EXPECT_EQ(score["song"]["tracks"][0]["channel"]["instrument"], 25); // from the first sound
    const json& first = beatOf(score, 0, 1)["effect"]["mixTableChange"];
    ASSERT_TRUE(first.is_object()); // a later position of bar 0 is not the start: it lands on a beat
    EXPECT_EQ(first["instrument"], (json{{"$type", "MixTableItem"}, {"value", 30}, {"duration", 0}, {"allTracks", false}}));
    EXPECT_EQ(first["wah"], (json{{"$type", "WahEffect"}, {"value", -1}, {"display", false}}));
    EXPECT_TRUE(first["tempo"].is_null());
    EXPECT_EQ(beatOf(score, 3, 1)["effect"]["mixTableChange"]["instrument"]["value"], 25);
    EXPECT_EQ(beatOf(score, 1, 1)["effect"]["mixTableChange"]["instrument"]["value"], 127); // the later one wins
    EXPECT_TRUE(beatOf(score, 0, 0)["effect"]["mixTableChange"].is_null());
    EXPECT_TRUE(beatOf(score, 0, 2)["effect"]["mixTableChange"].is_null());

    // In the score above "high" overrides "low" on this beat, so the lower bound needs an import
    // of its own: -5 becomes 0.
    const json low = import(fourBars(soundChange("1", "0.3333333", "low")));
    EXPECT_EQ(beatOf(low, 1, 1)["effect"]["mixTableChange"]["instrument"]["value"], 0);
}

TEST(GpifInstrumentAutomations, Failures)
{
    // Half of bar 2 is tick 7680 + 1920 = 9600, inside the dotted half that lasts until 10560. No
    // beat starts there, so the import fails.
    EXPECT_EQ(importError(fourBars(soundChange("2", "0.5", "a"))),
              "A GPIF instrument change falls between beats and cannot yet be imported faithfully");
    // Bars count from 0, so the four bars accept 0 to 3.
    EXPECT_EQ(importError(fourBars(soundChange("-1", "0", "a"))), "Invalid GPIF instrument event");
    EXPECT_EQ(importError(fourBars(soundChange("4", "0", "a"))), "Invalid GPIF instrument event");
}

TEST(GpifTempoAutomations, TempoValues)
{
    struct Case
    {
        const char* value;
        int tempo;
    };
    // The second number selects a factor: 1 halves the tempo, 2 keeps it, 3 gives 1.5 times, 4
    // doubles and 5 triples it. A missing one counts as 2, and one outside the range goes to the
    // nearest end: "120 9" gives 120 * 3 = 360, "120 0" gives 60. A tempo that is no number
    // becomes 120.
    const Case cases[] = {{"120 1", 60}, {"100 3", 150}, {"90", 90}, {"x 2", 120}, {"", 120},
                          {"120 9", 360}, {"120 0", 60}, {"1000.4 2", 1000}, {"80 4", 160}, {"50 5", 150}};
    for (const Case& c : cases) {
        const json song = import(fourBars({}, automation("Tempo", "0", "0", c.value)))["song"];
        EXPECT_EQ(song["tempo"], c.tempo) << c.value;
    }
    // The range applies to the rounded tempo: 1000.4 passes above as 1000, while 1000.5 rounds to
    // 1001 and 0.4 to 0.
    for (const char* bad : {"1000.5 2", "0.4 2", "1e300 2"})
        EXPECT_EQ(importError(fourBars({}, automation("Tempo", "0", "0", bad))), "GPIF tempo exceeds supported range")
            << bad;
}

TEST(GpifTempoAutomations, SongTempoAndBeatChanges)
{
    // The entries are deliberately out of time order, since each is placed by its own bar and
    // position. The first lies at the start and therefore fills the song's tempo, name and
    // visibility instead of a beat.
    const QString master = automation("Tempo", "0", "0", "100 2", "<Text>Intro</Text><Visible>false</Visible>") +
                           automation("Tempo", "3", "0.5", "140 2", "<Text> Fast </Text>") +
                           automation("Tempo", "0", "0.5", "90 2") +   // inside the dotted quarter
                           automation("Tempo", "2", "0", "70 2") +     // on the beat that has a sound change
                           // Half a tick before the bar: the whole tick rounds onto the bar's start.
                           automation("Tempo", "3", "-0.000130208333333333333", "110 2") +
                           automation("Other", "1", "0", "1 2");
    const json score = import(fourBars(soundChange("2", "0", "b"), master));
    const json& song = score["song"];
    EXPECT_EQ(song["tempo"], 100);
    EXPECT_EQ(song["tempoName"], "Intro");
    EXPECT_EQ(song["hideTempo"], true);

    const json& onBeat = beatOf(score, 3, 1)["effect"]["mixTableChange"];
    EXPECT_EQ(onBeat["tempo"]["value"], 140);
    // The text is trimmed, and without a Visible element the tempo is shown.
    EXPECT_EQ(onBeat["tempoName"], "Fast");
    EXPECT_EQ(onBeat["hideTempo"], false);
    // The offset key exists only for a change inside a beat; one on the beat's start leaves it
    // out.
    EXPECT_FALSE(onBeat.contains("_gpifOffset"));

    // Position 0.5 of the first bar is tick 2880, where the dotted quarter starts.
    const json& between = beatOf(score, 0, 1)["effect"]["mixTableChange"];
    EXPECT_EQ(between["tempo"]["value"], 90);
    EXPECT_FALSE(between.contains("_gpifOffset"));

    const json& barStart = beatOf(score, 3, 0)["effect"]["mixTableChange"];
    EXPECT_EQ(barStart["tempo"]["value"], 110);
    EXPECT_FALSE(barStart.contains("_gpifOffset"));

    // Both changes meet on tick 7680 and must share one mixTableChange, so adding the tempo must
    // not replace the object holding the instrument.
    const json& shared = beatOf(score, 2, 0)["effect"]["mixTableChange"];
    EXPECT_EQ(shared["tempo"]["value"], 70);
    EXPECT_EQ(shared["instrument"]["value"], 30); // the sound change stays

    EXPECT_EQ(importError(fourBars({}, automation("Tempo", "4", "0", "120"))),
              "GPIF tempo change refers to an invalid bar");
    // This is tick 4800 - 288 = 4512, within the last eighth of bar 0. It still fails, because a
    // change attaches only to beats of the bar it names.
    EXPECT_EQ(importError(fourBars({}, automation("Tempo", "1", "-0.1", "120"))),
              "A GPIF tempo event has no beat to attach to");
    // A position far past the 32-bit timeline is no place on it.
    EXPECT_EQ(importError(fourBars({}, automation("Tempo", "3", "1e6", "120"))),
              "A GPIF tempo event has no beat to attach to");
    // 1e6 bars of 3840 ticks make 3,840,000,000, more than a signed 32-bit tick can hold. It must
    // end in the ordinary error and not wrap round onto some beat.
    EXPECT_EQ(importError(fourBars(soundChange("3", "1e6", "a"))),
              "A GPIF instrument change falls between beats and cannot yet be imported faithfully");
}

TEST(GpifTempoAutomations, ChangesBetweenBeatsKeepTheirOffset)
{
    // Position 0.6 of the first bar is tick 960 + 2304 = 3264, inside the dotted
    // quarter that starts at 2880.
    const json score = import(fourBars({}, automation("Tempo", "0", "0.6", "75 2")));
    const json& change = beatOf(score, 0, 1)["effect"]["mixTableChange"];
    EXPECT_EQ(change["tempo"]["value"], 75);
    // The offset counts ticks from the start of the beat: 3264 - 2880 = 384.
    EXPECT_EQ(change["_gpifOffset"], 384);
    EXPECT_EQ(change["wah"]["value"], -1);
}

TEST(GpifTempoAutomations, OnBeatGraceEndAttachesWithoutOffset)
{
    Gpif g;
    // 0.03125 of a 3840-tick bar is 120 ticks, the length of a 32nd, so the change falls where the
    // on-beat grace ends. That point counts as the beat itself; elsewhere a change 120 ticks in
    // would carry an offset.
    g.masterTrackExtra = "<Automations>" + automation("Tempo", "0", "0.03125", "88 2") + "</Automations>";
    g.track(guitarTrack("G"));
    const int grace = g.beat(g.rhythm("32nd"), {g.note(fretNote(0, 2))}, "<GraceNotes>OnBeat</GraceNotes>");
    const int quarter = g.beat(g.rhythm("Quarter"), {g.note(fretNote(0, 3))});
    g.masterBar({g.bar({g.voice({grace, quarter})})});
    const json score = import(g);
    const json& change = beatsOf(score, 0, 0, 0)[0]["effect"]["mixTableChange"];
    EXPECT_EQ(change["tempo"]["value"], 88); // 120 ticks after the beat's start
    EXPECT_FALSE(change.contains("_gpifOffset"));
}

TEST(GpifTempoAutomations, BarWithoutBeatsInTheFirstTrack)
{
    Gpif g;
    g.masterTrackExtra = "<Automations>" + automation("Tempo", "1", "0", "100") + "</Automations>";
    g.track(guitarTrack("G"));
    g.masterBar({g.bar({g.voice({g.beat(g.rhythm("Whole"), {})})})});
    // The -1 stands in place of a bar index, so the first track has no beats here. The change must
    // not fall back to the beat of bar 0.
    g.masterBar({-1});
    EXPECT_EQ(importError(g), "A GPIF tempo event has no beat to attach to");
}

TEST(GpifTempoAutomations, ManyChangesOnABarOfManyBeats)
{
    // Ten thousand sound and tempo changes on a bar of ten thousand
    // 256th notes: each change must find its beat without walking the voice.
    const int count = 10000;
    QString sounds;
    QString tempos;
    for (int i = 0; i < count; ++i) {
        // All changes share one position, so the last must win. The final i is 9999, which is odd
        // and selects "a" with program 25; its tempo is 60 + 99 = 159.
        sounds += soundChange("0", "0.5", i % 2 ? "a" : "b");
        tempos += automation("Tempo", "0", "0.9", QString::number(60 + i % 100));
    }
    Gpif g;
    g.masterTrackExtra = "<Automations>" + tempos + "</Automations>";
    g.track(guitarTrack("G", "<Sounds>" + sound("a", 25) + sound("b", 30) + "</Sounds><Automations>" + sounds +
                                 "</Automations>"));
    const int beat = g.beat(g.rhythm("256th"), {});
    // The beats far overfill the bar, but positions are measured against the 3840 ticks of its
    // time signature. With 15 ticks to a 256th, half the bar is 1920 / 15 = beat 128, not beat
    // 5000.
    g.masterBar({g.bar({g.voice(QList<int>(count, beat))})});
    const json score = import(g);
    // 0.5 of the bar is tick 2880, where beat 128 starts; 0.9 is tick 4416,
    // six ticks into beat 230.
    EXPECT_EQ(beatOf(score, 0, 128)["effect"]["mixTableChange"]["instrument"]["value"], 25);
    const json& tempo = beatOf(score, 0, 230)["effect"]["mixTableChange"];
    EXPECT_EQ(tempo["tempo"]["value"], 159);
    EXPECT_EQ(tempo["_gpifOffset"], 6);
    EXPECT_TRUE(beatOf(score, 0, 231)["effect"]["mixTableChange"].is_null());
}
