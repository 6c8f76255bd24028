/*
 * Checks what the GPIF import makes of a score's general fields and its master bars: limits,
 * meters, keys, repeats, directions and sections. Each test builds a small score in memory, runs
 * the import and compares either the resulting JSON or the message of the refusal. Meter and key
 * carry from bar to bar, so several tests depend on the order of the bars and set a value only
 * where it changes. The bar tests mostly share two helpers that build the same score, one
 * returning the measure headers and the other the error text.
 */
#include "gpif_fixture.h"

#include "internal/import_gpif.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

json headersOf(const QStringList& masterBarExtras)
{
    Gpif g;
    // Keeps the fixture from giving the bars a meter of its own, so that a bar without a Time
    // element can show what it inherits.
    g.defaultTime = false;
    g.track(guitarTrack("Guitar"));
    for (const QString& extra : masterBarExtras)
        g.masterBar({-1}, extra);
    return import(g)["song"]["measureHeaders"];
}

// Builds the same score as headersOf but returns the refusal's message, which is an empty string
// when the import succeeds.
std::string barsError(const QStringList& masterBarExtras)
{
    Gpif g;
    g.defaultTime = false;
    g.track(guitarTrack("Guitar"));
    for (const QString& extra : masterBarExtras)
        g.masterBar({-1}, extra);
    return importError(g);
}

} // namespace

TEST(GpifScoreInformation, SongFrameAndFields)
{
    Gpif g;
    // The title is only blanks, so it must count as missing, while the subtitle must lose its
    // outer blanks. The CDATA section lets the instructions hold angle brackets as plain text.
    g.score = "<Title>  </Title><SubTitle> Sub </SubTitle><Artist>Art</Artist><Album>Alb</Album>"
              "<Words>W</Words><Music>M</Music><Copyright>C</Copyright><Tabber>T</Tabber>"
              "<Instructions><![CDATA[Play <loud>]]></Instructions>";
    g.track(guitarTrack("Guitar"));
    g.masterBar({-1});
    const json song = import(g)["song"];
    EXPECT_EQ(song["title"], "Untitled");
    EXPECT_EQ(song["subtitle"], "Sub");
    EXPECT_EQ(song["artist"], "Art");
    EXPECT_EQ(song["album"], "Alb");
    EXPECT_EQ(song["words"], "W");
    EXPECT_EQ(song["music"], "M");
    EXPECT_EQ(song["copyright"], "C");
    EXPECT_EQ(song["tab"], "T");
    EXPECT_EQ(song["instructions"], "Play <loud>");
    // Nothing in the score text above sets these last three values; the import has to supply them.
    EXPECT_EQ(song["versionTuple"], json::array({5, 1, 0}));
    EXPECT_EQ(song["pageSetup"]["headerAndFooter"], 511);
    EXPECT_EQ(song["masterEffect"]["volume"], 100);

    // With no score fields at all, the title still gets its placeholder, but the artist becomes an
    // empty string and not null.
    Gpif empty;
    empty.score = "";
    empty.track(guitarTrack("Guitar"));
    empty.masterBar({-1});
    const json bare = import(empty)["song"];
    EXPECT_EQ(bare["title"], "Untitled");
    EXPECT_EQ(bare["artist"], "");
}

TEST(GpifScoreInformation, BarCountLimits)
{
    EXPECT_EQ(barsError({}), "GPIF has an invalid bar count");
    // Without tracks the conversion stops right after the master bars, so the
    // track-count refusal shows that every one of them was read, without
    // converting 100,000 measures of a track. The tree is made in memory: its
    // nodes share one name, where reading XML would allocate each.
    auto masterBarsOnly = [](std::size_t count) -> std::string {
        zoza::gp::GpifDocument document;
        document.root.name = QStringLiteral("GPIF");
        zoza::gp::GpifNode masterBars;
        masterBars.name = QStringLiteral("MasterBars");
        zoza::gp::GpifNode masterBar;
        masterBar.name = QStringLiteral("MasterBar");
        masterBars.children.assign(count, masterBar);
        document.root.children.push_back(std::move(masterBars));
        return importError(document);
    };
    EXPECT_EQ(masterBarsOnly(100000), "Invalid GPIF track count");
    EXPECT_EQ(masterBarsOnly(100001), "GPIF has an invalid bar count");
    EXPECT_EQ(headersOf({"", "", ""}).size(), 3u);
}

TEST(GpifScoreInformation, TimeSignaturesCarryOverAndPlaceBars)
{
    const json headers = headersOf({"<Time>7/16</Time>", "", "<Time>3/8</Time>", ""});
    EXPECT_EQ(headers[0]["timeSignature"]["numerator"], 7);
    EXPECT_EQ(headers[1]["timeSignature"]["denominator"]["value"], 16);
    EXPECT_EQ(headers[2]["timeSignature"]["numerator"], 3);
    EXPECT_EQ(headers[2]["timeSignature"]["denominator"]["value"], 8);
    EXPECT_EQ(headers[2]["timeSignature"]["beams"], json::array({2, 2, 2, 2}));
    // The first bar starts at tick 960, not 0, and a quarter lasts 960 ticks. So 7/16 takes 7 *
    // 240 = 1680 and 3/8 takes 3 * 480 = 1440, which puts the bars at 960, 2640, 4320 and 5760.
    const int starts[] = {960, 960 + 1680, 960 + 3360, 960 + 3360 + 1440};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(headers[i]["start"], starts[i]) << i;
        EXPECT_EQ(headers[i]["number"], i + 1);
    }

    Gpif noTime;
    noTime.track(guitarTrack("Guitar"));
    // Added as raw XML, so the bar has no Time element and no earlier bar to inherit from; the
    // numerator then falls back to 4.
    noTime.masterBars << "<MasterBar><Bars>-1</Bars></MasterBar>";
    EXPECT_EQ(import(noTime)["song"]["measureHeaders"][0]["timeSignature"]["numerator"], 4);

    // These do not split into two numbers and fail as signatures; the next group has the right
    // form but fails on its values, such as a denominator of 6 or a numerator of 129.
    for (const char* bad : {"4/4/4", "4", ""})
        EXPECT_EQ(barsError({QStringLiteral("<Time>%1</Time>").arg(QLatin1String(bad))}),
                  "Invalid GPIF time signature")
            << bad;
    for (const char* bad : {"4/0", "4/6", "0/4", "129/4", "4/256"})
        EXPECT_EQ(barsError({QStringLiteral("<Time>%1</Time>").arg(QLatin1String(bad))}), "Invalid GPIF meter") << bad;
}

TEST(GpifScoreInformation, TimelineLimit)
{
    // 128/1 bars last 491,520 ticks; 4,370 of them end past the 32-bit timeline.
    QStringList bars(4370, QString());
    // Only the first bar states the meter; the others inherit it.
    bars[0] = "<Time>128/1</Time>";
    EXPECT_EQ(barsError(bars), "GPIF timeline exceeds limit");
    // With 4,369 bars the end is 960 + 4,369 * 491,520 = 2,147,451,840, just under the 32-bit
    // maximum of 2,147,483,647.
    bars.removeLast();
    EXPECT_EQ(barsError(bars), "");
}

TEST(GpifScoreInformation, KeysRepeatsEndingsAndFeel)
{
    const json headers = headersOf({
        "<Key><AccidentalCount>-3</AccidentalCount><Mode>Minor</Mode></Key><Repeat start=\"true\" end=\"false\"/>"
        "<AlternateEndings>1 2 9 x</AlternateEndings><TripletFeel>Triplet8th</TripletFeel><DoubleBar/>",
        "<Repeat start=\"True\" end=\"true\"/><TripletFeel>Triplet16th</TripletFeel>",
        "<Key><AccidentalCount>2</AccidentalCount><Mode>minor</Mode></Key><Repeat end=\"true\" count=\"1\"/>"
        "<TripletFeel>Swing</TripletFeel>",
        "<Repeat end=\"true\" count=\"300\"/>",
        "<Repeat end=\"true\" count=\"0\"/>",
    });
    EXPECT_EQ(headers[0]["keySignature"], (json{{"$enum", "KeySignature"}, {"value", {-3, 1}}}));
    EXPECT_EQ(headers[1]["keySignature"]["value"], json::array({-3, 1})); // carried over
    // The mode is matched with its case: "minor" is not "Minor" and gives 0. In the same way
    // "True" does not open a repeat.
    EXPECT_EQ(headers[2]["keySignature"]["value"], json::array({2, 0}));
    EXPECT_EQ(headers[0]["isRepeatOpen"], true);
    EXPECT_EQ(headers[1]["isRepeatOpen"], false);
    // The value is -1 without a closing repeat, otherwise one less than the count, kept within 0
    // to 255. A missing count acts as 2 and gives 1, while 300 gives 255 and 0 gives 0.
    EXPECT_EQ(headers[0]["repeatClose"], -1);
    EXPECT_EQ(headers[1]["repeatClose"], 1);
    EXPECT_EQ(headers[2]["repeatClose"], 0);
    EXPECT_EQ(headers[3]["repeatClose"], 255);
    EXPECT_EQ(headers[4]["repeatClose"], 0);
    // Endings form a bit mask: 1 and 2 set the bits 1 and 2, which add up to 3, and the entries 9
    // and x are ignored.
    EXPECT_EQ(headers[0]["repeatAlternative"], 3);
    EXPECT_EQ(headers[1]["repeatAlternative"], 0);
    EXPECT_EQ(headers[0]["hasDoubleBar"], true);
    EXPECT_EQ(headers[1]["hasDoubleBar"], false);
    EXPECT_EQ(headers[0]["tripletFeel"]["value"], 1);
    EXPECT_EQ(headers[1]["tripletFeel"]["value"], 2);
    // An unknown feel is read as none and is not refused.
    EXPECT_EQ(headers[2]["tripletFeel"]["value"], 0);

    Gpif g;
    g.track(guitarTrack("Guitar"));
    g.masterBar({-1}, "<Key><AccidentalCount>5</AccidentalCount></Key>");
    g.masterBar({-1}, "<Key><AccidentalCount>-1</AccidentalCount></Key>");
    const json song = import(g)["song"];
    // The song takes its key from the first bar, whatever later bars change; a key without a mode
    // gets 0.
    EXPECT_EQ(song["key"], song["measureHeaders"][0]["keySignature"]);
    EXPECT_EQ(song["key"]["value"], json::array({5, 0}));

    EXPECT_EQ(barsError({"<Key><AccidentalCount>8</AccidentalCount></Key>"}), "Invalid GPIF key signature");
}

TEST(GpifScoreInformation, DirectionsAndSections)
{
    const json headers = headersOf({
        "<Directions><Jump>DaCapoAlFine</Jump><Target>Coda</Target><Jump>DoubleCodaJump</Jump></Directions>"
        "<Section><Letter>A</Letter><Text> </Text></Section>",
        "<Directions><Target>Segno</Target><Target>SegnoSegno</Target></Directions>"
        "<Section><Letter>B</Letter><Text>Verse</Text></Section>",
        "<Section/>",
    });
    // The second jump of this bar does not replace the first, whereas in the next bar the later of
    // two targets wins.
    EXPECT_EQ(headers[0]["fromDirection"], (json{{"$type", "DirectionSign"}, {"name", "Da Capo al Fine"}}));
    EXPECT_EQ(headers[0]["direction"]["name"], "Coda");
    EXPECT_TRUE(headers[1]["fromDirection"].is_null());
    EXPECT_EQ(headers[1]["direction"]["name"], "Segno Segno");
    // A blank text falls back to the letter, and a text that is not blank wins over it. An empty
    // section still makes a marker, with an empty title; only a bar without a section has none.
    EXPECT_EQ(headers[0]["marker"]["title"], "A");
    EXPECT_EQ(headers[0]["marker"]["color"], (json{{"$type", "Color"}, {"r", 255}, {"g", 0}, {"b", 0}}));
    EXPECT_EQ(headers[1]["marker"]["title"], "Verse");
    EXPECT_EQ(headers[2]["marker"]["title"], "");
    EXPECT_TRUE(headersOf({""})[0]["marker"].is_null());
}
