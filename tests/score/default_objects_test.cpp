/*
 * Checks the table of default objects that new document pieces are copied from. The embedded text
 * is compared with the JSON file in the source tree and with a fixed digest, and the parsed table
 * is checked for its kinds and for the keys of nested objects. Further tests pin single default
 * values, the error for an unknown kind, and that templateFor hands out separate copies while
 * typeTemplates gives every caller the same table, from several threads too.
 */
#include "default_objects.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using json = zoza::Json;
using zoza::templateFor;
using zoza::typeTemplates;

namespace {

// The order matters: the first test searches the text for each kind from the position of the one
// before. A new kind has to be inserted here at its place in the text.
const std::vector<std::string> kKinds = {
    "Song", "Track", "Measure", "Voice", "Beat", "Note", "Chord", "PitchClass", "MixTableItem",
    "BendPoint", "Barre", "ZororoString", "DirectionSign", "Point", "Padding", "RepeatGroup",
    "Clipboard", "LyricLine", "Lyrics", "PageSetup", "RSEEqualizer", "RSEMasterEffect",
    "MidiChannel", "Tuplet", "Duration", "TimeSignature", "MeasureHeader", "Marker",
    "TrackSettings", "RSEInstrument", "TrackRSE", "BeatStroke", "BeatEffect", "BeatDisplay",
    "NaturalHarmonic", "ArtificialHarmonic", "TappedHarmonic", "PinchHarmonic", "SemiHarmonic",
    "GraceEffect", "TrillEffect", "TremoloPickingEffect", "NoteEffect", "WahEffect",
    "MixTableChange", "BendEffect"};

// Every typed object nested anywhere in a default equals its own kind's
// default, except the ones the defaults spell out differently.
void expectNestedObjectsComplete(const json& value, const std::string& where)
{
    if (value.is_array()) {
        for (const auto& item : value)
            expectNestedObjectsComplete(item, where);
        return;
    }
    if (!value.is_object())
        return;
    if (value.contains("$type")) {
        const std::string type = value["$type"];
        // Color objects carry a $type but have no entry in the table, so at() would throw for
        // them.
        if (type != "Color") {
            const json& own = typeTemplates().at(type);
            std::vector<std::string> ownKeys, keys;
            // Only the keys and their order are compared, not the values, since a nested default
            // may hold other values than its kind. The equalizer inside Song, for example, has 10
            // knobs where the plain one has none.
            for (auto it = own.begin(); it != own.end(); ++it)
                ownKeys.push_back(it.key());
            for (auto it = value.begin(); it != value.end(); ++it)
                keys.push_back(it.key());
            EXPECT_EQ(keys, ownKeys) << type << " nested in " << where;
        }
    }
    // Descends into every object, typed or not, so that typed objects below an untyped one are
    // reached as well.
    for (const auto& item : value.items())
        if (item.key() != "$type")
            expectNestedObjectsComplete(item.value(), where);
}

} // namespace

TEST(DefaultObjects, TextHoldsTheFortySixKindsInOrderWithoutWhiteSpace)
{
    const std::string text = zoza::defaultObjectsText();
    EXPECT_EQ(text.size(), 10494u);
    std::size_t position = 0;
    for (const auto& kind : kKinds) {
        const auto found = text.find("\"" + kind + "\":{\"$type\":\"" + kind + "\"", position);
        ASSERT_NE(found, std::string::npos) << kind;
        // Moving the start forward makes a kind that is out of order fail to be found.
        position = found;
    }
    // Together with the lookups below, equal sizes mean that the table has no kind beyond those
    // listed.
    EXPECT_EQ(typeTemplates().size(), kKinds.size());
    for (const auto& kind : kKinds) {
        EXPECT_EQ(typeTemplates().at(kind).at("$type"), kind);
        expectNestedObjectsComplete(typeTemplates().at(kind), kind);
    }
}

// The program carries the canonical default-object text character for
// character, and that text is default_objects.json without its layout. A change
// to the file beyond its layout shows here and updates the digest on purpose.
TEST(DefaultObjects, EmbeddedTextIsTheCanonicalTextOfTheFileInTheTree)
{
    const std::string text = zoza::defaultObjectsText();
    EXPECT_EQ(QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex(),
              "d99ee95c6ef33480ff1142aa9bab4337e01bab63e722094e253bffa068196f98");

    // The path is joined from adjacent string literals, so the build must define ZOZA_SOURCE_DIR
    // as a quoted string. Binary mode keeps the line ends as they are in the file.
    std::ifstream file(ZOZA_SOURCE_DIR "/gp/shared/default_objects.json", std::ios::binary);
    ASSERT_TRUE(file.is_open());
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string formatted((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GT(formatted.size(), text.size()); // laid out for reading
    std::string compact;
    // Removes white space outside strings only: { "a b": 1 } becomes {"a b":1}, with the space in
    // the key kept.
    bool inString = false;
    for (std::size_t i = 0; i < formatted.size(); ++i) {
        const char c = formatted[i];
        if (inString) {
            compact += c;
            // The character after a backslash is copied unseen, so an escaped quote does not end
            // the string and an escaped backslash does not hide the quote that follows it.
            if (c == '\\')
                compact += formatted[++i];
            else if (c == '"')
                inString = false;
        } else if (std::string_view(" \t\r\n").find(c) == std::string_view::npos) {
            compact += c;
            // An opening quote is copied first and then switches to string mode. Any other
            // character leaves the mode off.
            inString = c == '"';
        }
    }
    EXPECT_EQ(compact, text);
}

TEST(DefaultObjects, SongDefaults)
{
    const json song = templateFor("Song");
    EXPECT_TRUE(song["measureHeaders"].empty());
    EXPECT_TRUE(song["tracks"].empty());
    EXPECT_TRUE(song["versionTuple"].is_null());
    EXPECT_EQ(song["tempo"], 120);
    // The expected object is wrapped in json( ) so that its commas stay within one macro argument.
    EXPECT_EQ(song["pageSetup"]["headerAndFooter"],
              json({{"$enum", "HeaderFooterElements"}, {"value", 511}}));
    EXPECT_EQ(song["pageSetup"]["copyright"],
              "Copyright %copyright%\nAll Rights Reserved - International Copyright Secured");
    EXPECT_TRUE(song["pageSetup"]["scoreSizeProportion"].is_number_float());
    EXPECT_EQ(song["lyrics"]["lines"].size(), 5u);
    EXPECT_EQ(song["key"]["value"], json::array({0, 0}));
}

TEST(DefaultObjects, EqualizerKnobCounts)
{
    EXPECT_TRUE(templateFor("RSEEqualizer")["knobs"].empty());
    // The knob count depends on where the equalizer sits, so a caller that needs knobs has to copy
    // the Song or TrackRSE default and not RSEEqualizer itself.
    const json masterKnobs = templateFor("Song")["masterEffect"]["equalizer"]["knobs"];
    const json trackKnobs = templateFor("TrackRSE")["equalizer"]["knobs"];
    EXPECT_EQ(masterKnobs.size(), 10u);
    EXPECT_EQ(trackKnobs.size(), 3u);
    for (const auto& knob : masterKnobs) {
        // The type is checked separately because an integer 0 would also compare equal to 0.0.
        EXPECT_TRUE(knob.is_number_float());
        EXPECT_EQ(knob, 0.0);
    }
}

TEST(DefaultObjects, MeasureHeaderNoteAndTrackDefaults)
{
    const json header = templateFor("MeasureHeader");
    EXPECT_EQ(header["number"], 1);
    EXPECT_EQ(header["start"], 960);
    EXPECT_EQ(header["repeatClose"], -1);
    EXPECT_EQ(header["timeSignature"]["numerator"], 4);
    EXPECT_EQ(header["timeSignature"]["denominator"]["value"], 4);
    EXPECT_EQ(header["timeSignature"]["beams"], json::array({2, 2, 2, 2}));

    const json note = templateFor("Note");
    EXPECT_EQ(note["string"], 0);
    EXPECT_EQ(note["type"]["value"], 0);
    EXPECT_EQ(note["effect"]["leftHandFinger"]["value"], -1);

    const json track = templateFor("Track");
    EXPECT_TRUE(track["clefTranspose"].is_null());
    EXPECT_EQ(track["color"], json({{"$type", "Color"}, {"r", 255}, {"g", 0}, {"b", 0}}));
    // This is the kind's own default. The new-score document sets its own instrument, 30, as the
    // NewScoreDocument test shows.
    EXPECT_EQ(track["channel"]["instrument"], 25);
    EXPECT_EQ(templateFor("Measure")["voices"].size(), 2u);
    EXPECT_EQ(templateFor("MixTableChange")["hideTempo"], true);
    EXPECT_EQ(templateFor("Chord")["strings"], json::array({-1, -1, -1, -1, -1, -1}));
}

TEST(DefaultObjects, UnknownKindsThrowOutOfRange403)
{
    // Names must match exactly: "song" is not "Song", and Color is used as a $type but has no
    // default of its own.
    for (const char* name : {"Color", "", "song"}) {
        try {
            (void)templateFor(name);
            FAIL() << "no exception for '" << name << "'";
        } catch (const json::out_of_range& e) {
            EXPECT_EQ(e.id, 403);
            EXPECT_NE(std::string(e.what()).find(std::string("key '") + name + "' not found"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(DefaultObjects, CopiesAreIndependentAndTheTableIsShared)
{
    json a = templateFor("Beat");
    json b = templateFor("Beat");
    // Changes a nested member, which would show up in the other copy or in the table if the copies
    // shared their inner objects.
    a["duration"]["value"] = 8;
    EXPECT_EQ(b["duration"]["value"], 4);
    EXPECT_EQ(typeTemplates()["Beat"]["duration"]["value"], 4);
    EXPECT_EQ(&typeTemplates(), &typeTemplates());
}

TEST(DefaultObjects, FirstUseFromManyThreadsSeesOneTable)
{
    // The vector has its full size before any thread starts and each thread writes only its own
    // slot, so no lock is needed. The slots are read after all the joins.
    std::vector<const json*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop counter moves on while the threads run.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &typeTemplates(); });
    for (auto& thread : threads)
        thread.join();
    for (const json* table : seen)
        EXPECT_EQ(table, &typeTemplates());
}
