/*
 * Checks the readers of the scale and tuning texts: which lines they accept, how they convert the
 * numbers, and how a scale gets its category. Small texts written in the tests exercise the
 * parsers, while the files in the source tree are checked against the built-in scale text and
 * against names that are looked up. Some expectations rely on no application object existing in
 * the test process, since that is what selects the built-in scales and an empty tuning list.
 */
#include "music_libraries.h"

#include <QFile>

#include <gtest/gtest.h>

using zoza::ScaleDefinition;
using zoza::TuningPreset;

namespace {

// Puts the section line in front of the body, because scale lines outside the [Scales] section are
// ignored.
QByteArray scales(const char* body)
{
    return QByteArray("[Scales]\n") + body;
}

} // namespace

TEST(ScaleLibrary, BuiltInTextIsTheShippedFileAndTheFallback)
{
    QFile file(QStringLiteral(ZOZA_SOURCE_DIR "/assets/Scales.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so a change to the scale file needs the same change in the
    // built-in text, down to blanks and line ends.
    EXPECT_EQ(file.readAll(), QByteArray(zoza::builtInScalesText()));

    // Without an application object the built-in text is read.
    const std::vector<ScaleDefinition>& library = zoza::scaleLibrary();
    // The indexes below are positions in this list. Adding or removing a scale changes the count
    // and shifts every later index.
    ASSERT_EQ(library.size(), 90u);
    EXPECT_EQ(library[3].name, "Natural Minor");
    EXPECT_EQ(library[3].category, "Major & Minor");
    // Degrees are semitones above the root counted from 0, whereas the text counts from 1: a
    // written 5 is stored as 4.
    EXPECT_EQ(library[3].degrees, (std::vector<int>{0, 2, 3, 5, 7, 8, 10}));
    EXPECT_EQ(library[1].name, "Pentatonic Major Scale"); // the blank before "=" is trimmed
    EXPECT_EQ(library[6].name, "Pentatonic Minor Scale");
    EXPECT_EQ(library[6].category, "Pentatonic Modes"); // though under header 2
    EXPECT_EQ(library[75].name, "Blues Mode");
    EXPECT_EQ(library[75].category, "Blues"); // though under header 7
    EXPECT_EQ(library[8].category, "Symmetric Scales");
    EXPECT_EQ(library[10].degrees.size(), 12u);
    EXPECT_EQ(library[52].name, "Aeolian Mode");
    EXPECT_EQ(library[52].category, "Major Modes");
    EXPECT_EQ(library[76].name, "Major Arpeggio");
    EXPECT_EQ(library[76].category, "Arpeggios"); // "(Arpèges)=1" selects by its name
    EXPECT_EQ(library[89].degrees, (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(zoza::loadScales().size(), 90u);
    for (const ScaleDefinition& scale : library)
        EXPECT_NE(scale.category, "Major Scales") << scale.name.toStdString();
}

// The number after the header selects the category unless the header's name marks arpeggios, as in
// "(x arp)=2", where the 2 has no effect. A number that cannot be read gives the same category as
// 0.
TEST(ScaleLibrary, CategoryHeaders)
{
    struct Case {
        const char* header;
        const char* category;
    };
    const Case cases[] = {
        {"(Arpeggios)=5", "Arpeggios"}, {"(x arp)=2", "Arpeggios"},   {"(X)=9", "Pentatonic Modes"},
        {"(X)=0", "Major & Minor"},     {"(X)=abc", "Major & Minor"}, {"(X)=2", "Major & Minor"},
        {"(X)=3", "Symmetric Scales"},  {"(X)=6", "Minor Modes"},
    };
    for (const Case& c : cases) {
        // The scale is called Test so that its own name does not decide the category. The joined
        // string lives until the end of the statement, long enough for scales to copy it into the
        // byte array.
        const auto parsed = zoza::parseScales(scales((std::string(c.header) + "\nTest=1,5,8\n").c_str()));
        ASSERT_EQ(parsed.size(), 1u) << c.header;
        EXPECT_EQ(parsed[0].category, c.category) << c.header;
    }
    // Before any header a scale has no category; names still decide Blues and Pentatonic.
    const auto plain = zoza::parseScales(scales("Test=1\nMy blues=1\nPENTATONIC x=1\n"));
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].category, "");
    EXPECT_EQ(plain[1].category, "Blues");
    EXPECT_EQ(plain[2].category, "Pentatonic Modes");
}

TEST(ScaleLibrary, MalformedLinesAndSections)
{
    // Only two lines survive. Early comes before any section, Hidden and After stand in other
    // sections, and one line has no equals sign. In Test the 13 and the x are skipped, leaving 1,
    // 5, 5. Dropped and Empty are left without a degree, so no scale is made of them.
    const auto parsed = zoza::parseScales("Early=1,3\n[Other]\nHidden=1\n[Scales]\r\n"
                                          "no equals sign\n\n  Test = 1, 13, x ,5 ,5\r\nDropped=13\nEmpty=\n"
                                          "Minor Scale=1,3,4\n[Next]\nAfter=1\n");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].name, "Test");
    EXPECT_EQ(parsed[0].degrees, (std::vector<int>{0, 4, 4})); // repeats kept
    // The text says "Minor Scale"; the parser stores that name under this one.
    EXPECT_EQ(parsed[1].name, "Natural Minor");
    EXPECT_TRUE(zoza::parseScales("Test=1,2,3\n").empty()); // no scale section
}

TEST(TuningPresets, LineFormat)
{
    // After the equals sign come four fields: pitches, program, score label and name. A line is
    // skipped for a wrong number of fields, more than 16 pitches, a pitch or program of 128, a
    // pitch that is not a number, or a blank name. An empty score label is accepted.
    const auto presets = zoza::parseTunings("Zororo=40,45,50,55,59,64|24|E Standard|Standard\r\n"
                                            "no equals\n"
                                            "x=40,45|24|three\n"
                                            "x=40|24|a|b|five\n"
                                            "x=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17|24|Many|Seventeen\n"
                                            "x=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16|24||Sixteen\n"
                                            "x=40,128|24|High|High\n"
                                            "x=40,4x|24|Bad|Bad\n"
                                            "x=40|128|Program|Program\n"
                                            "x=40|24|Label|  \n"
                                            "x= 43 , 38 |33| Label a=b | Two = equals \n");
    ASSERT_EQ(presets.size(), 3u);
    // The text lists the pitches in the opposite order to the stored values, which begin with
    // string 1. The list is reversed, not sorted: " 43 , 38 " becomes 38, 43.
    EXPECT_EQ(presets[0].values, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    EXPECT_EQ(presets[0].instrument, 24);
    EXPECT_EQ(presets[0].scoreLabel, "E Standard");
    EXPECT_EQ(presets[0].name, "Standard");
    EXPECT_EQ(presets[1].name, "Sixteen");
    EXPECT_EQ(presets[1].values.front(), 16);
    EXPECT_TRUE(presets[1].scoreLabel.isEmpty());
    // Only the text before the first "=" is ignored.
    EXPECT_EQ(presets[2].name, "Two = equals");
    EXPECT_EQ(presets[2].values, (std::vector<int>{38, 43}));
    EXPECT_EQ(presets[2].scoreLabel, "Label a=b");
}

TEST(TuningPresets, JsonAndBanjoFlag)
{
    // The fields are pitches, score label, name and program, which is not the order of a text
    // line.
    const std::vector<TuningPreset> presets = {
        {{62, 59, 55, 50, 67}, "Open G", "Banjo - Open G", 105},
        {{62, 59, 55, 50, 67}, "", "banjo tuning", 105},
    };
    const zoza::Json list = zoza::tuningPresetsJson(presets);
    ASSERT_EQ(list.size(), 2u);
    // The score label is not passed on to the JSON.
    EXPECT_EQ(list[0], (zoza::Json{{"name", "Banjo - Open G"},
                                   {"values", {62, 59, 55, 50, 67}},
                                   {"instrument", 105},
                                   {"banjo", true}}));
    // Pitches and program equal those of the first preset, so the flag does not come from them.
    // When it does not apply, the key is absent rather than false.
    EXPECT_FALSE(list[1].contains("banjo"));
    // Without an application object there is no assets folder to read.
    EXPECT_TRUE(zoza::loadTunings().empty());
    EXPECT_EQ(zoza::tuningPresets(), zoza::Json::array());
}

TEST(TuningPresets, ShippedFile)
{
    QFile file(QStringLiteral(ZOZA_SOURCE_DIR "/assets/Tunings.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Counting line ends works only while the file has no blank or comment lines and its last line
    // ends with a newline.
    const int lines = int(file.readAll().count('\n'));
    const auto presets = zoza::readTuningPresets(QStringLiteral(ZOZA_SOURCE_DIR "/assets/Tunings.dat"));
    EXPECT_EQ(int(presets.size()), lines); // every line is a preset
    // Returns a pointer into presets, or null for an unknown name. That is why an ASSERT comes
    // before each use of the result.
    auto find = [&](const char* name) -> const TuningPreset* {
        for (const TuningPreset& p : presets)
            if (p.name == QLatin1String(name))
                return &p;
        return nullptr;
    };
    // The names other parts of the program look up.
    ASSERT_TRUE(find("Zororo - Standard"));
    EXPECT_EQ(find("Zororo - Standard")->values, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    ASSERT_TRUE(find("Bass - 4 strings"));
    EXPECT_EQ(find("Bass - 4 strings")->values, (std::vector<int>{43, 38, 33, 28}));
    ASSERT_TRUE(find("Banjo - Open G"));
    // The values follow the string numbers, not the pitch: the fifth string, 67, is the highest.
    EXPECT_EQ(find("Banjo - Open G")->values, (std::vector<int>{62, 59, 55, 50, 67}));
    // A file that cannot be opened gives an empty list.
    EXPECT_TRUE(zoza::readTuningPresets(QStringLiteral("/nonexistent/Tunings.dat")).empty());
}

TEST(NoteNames, TwelveSharps)
{
    // The index is the number of semitones above C.
    const QStringList names = zoza::noteNames();
    ASSERT_EQ(names.size(), 12);
    EXPECT_EQ(names[1], "C#");
    EXPECT_EQ(names[10], "A#");
}
