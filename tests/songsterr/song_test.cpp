// Whole Songsterr songs into score documents: the small songs of our own, one
// per feature family, and the limits of the conversion.

#include "songsterr_song.h"

#include "compile_score.h"
#include "default_objects.h"
#include "library.h"
#include "settings_paths.h"
#include "songsterr_fixtures.h"
#include "songsterr_readers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using zoza::Json;

namespace {

Json convertFile(const char* name)
{
    const Json song = songsterr_test::songFile(name);
    return zoza::convertSongsterrSong(song.at("meta"), songsterr_test::trackList(song));
}

// The document is a score: it compiles and saves as a GP5 file that reads
// back as the same score.
void expectScore(const Json& document)
{
    ASSERT_NO_THROW(zoza::compileScore(Json(document)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.gp5"));
    ASSERT_NO_THROW(zoza::gp::saveFile(document, path, QString(), nullptr));
    EXPECT_TRUE(QFile::exists(path));
}

const Json& beatsOf(const Json& doc, int track, int bar, int voice = 0)
{
    return doc.at("song").at("tracks").at(track).at("measures").at(bar).at("voices").at(voice).at("beats");
}

std::string signatures(const Json& doc)
{
    std::string s;
    for (const Json& h : doc.at("song").at("measureHeaders")) {
        const Json& t = h.at("timeSignature");
        s += (s.empty() ? "" : " ") + std::to_string(t.at("numerator").get<int>()) + "/" +
             std::to_string(t.at("denominator").at("value").get<int>());
    }
    return s;
}

std::string errorOf(const Json& metadata, const std::vector<Json>& tracks)
{
    try {
        zoza::convertSongsterrSong(metadata, tracks);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

Json quarterBeats(int count)
{
    Json beats = Json::array();
    for (int i = 0; i < count; ++i)
        beats.push_back({{"type", 4}, {"notes", {{{"string", 0}, {"fret", i}}}}});
    return {{"voices", {{{"beats", beats}}}}};
}

class SongsterrSong : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { setAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets")); }
};

TEST_F(SongsterrSong, ABeatTextNestingWithoutBoundIsRefusedNotACrash)
{
    // A downloaded track whose first beat has a "text" nested `depth` levels.
    const Json song = songsterr_test::songFile("rhythm");
    const auto download = [&](int depth) {
        Json track = song.at("tracks").at(0);
        track["measures"][0]["voices"][0]["beats"][0]["text"] = "NESTED";
        const std::string nested = std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
        std::string text = track.dump();
        text.replace(text.find("\"NESTED\""), 8, nested);
        return QByteArray::fromStdString(text);
    };
    const auto convert = [&](int depth) {
        zoza::convertSongsterrSong(song.at("meta"), {zoza::parseSongsterrJson(download(depth))});
    };
    EXPECT_NO_THROW(convert(200));
    try {
        convert(100000);
        ADD_FAILURE() << "a text nested 100,000 levels deep was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The data nests too deeply to read.");
    }
}

TEST_F(SongsterrSong, RhythmsSignaturesMarkersAndPickup)
{
    const Json doc = convertFile("rhythm");
    expectScore(doc);
    const Json& song = doc.at("song");
    EXPECT_EQ(doc.at("schema"), "zoza.score");
    EXPECT_EQ(doc.at("sourceVersion"), "FICHIER ZORORO PRO v5.10");
    EXPECT_EQ(song.at("title"), "Rhythm - Study");
    EXPECT_EQ(song.at("artist"), "Zoza Band");
    EXPECT_EQ(song.at("tab"), "");
    EXPECT_EQ(song.at("notice"), Json::array());
    EXPECT_EQ(song.at("tempo"), 120);

    // The pickup of three eighths; the second track's 3/4 where the first has
    // no valid pair; the first track's 7/8 kept by the measure without one.
    EXPECT_EQ(signatures(doc), "3/8 3/4 7/8 7/8");
    const Json& headers = song.at("measureHeaders");
    EXPECT_TRUE(headers[0].at("marker").is_null());
    EXPECT_EQ(headers[1].at("marker").at("title"), "Verse");
    EXPECT_EQ(headers[2].at("marker").at("title"), "Chorus"); // the first track's is blank
    EXPECT_EQ(headers[2].at("marker").at("$type"), "Marker");
    EXPECT_TRUE(headers[3].at("marker").is_null());
    const int starts[] = {960, 2400, 5280, 8640};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(headers[i].at("number"), i + 1);
        EXPECT_EQ(headers[i].at("start"), starts[i]);
    }

    const Json& tracks = song.at("tracks");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1].at("name"), "Bass");
    for (const Json& t : tracks)
        EXPECT_EQ(t.at("measures").size(), 4u);

    // Triplets, a dotted quarter and an eighth, timed from the bar's start.
    const Json& bar3 = beatsOf(doc, 0, 2);
    ASSERT_EQ(bar3.size(), 5u);
    const int beatStarts[] = {5280, 5600, 5920, 6240, 7680};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bar3[i].at("start"), beatStarts[i]);
    EXPECT_EQ(bar3[0].at("duration").at("tuplet").at("enters"), 3);
    EXPECT_TRUE(bar3[3].at("duration").at("isDotted").get<bool>());

    // Two voices kept, the third dropped; rests only: status 2.
    const Json& second = beatsOf(doc, 0, 1, 1);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].at("status").at("value"), 2);
    EXPECT_TRUE(second[0].at("notes").empty());
    EXPECT_EQ(second[1].at("status").at("value"), 1);
    EXPECT_EQ(second[1].at("notes").size(), 1u);
    EXPECT_EQ(tracks[0].at("measures")[1].at("voices").size(), 2u);
    EXPECT_EQ(beatsOf(doc, 0, 1)[0].at("notes").size(), 2u);

    // An empty measure, and measures a shorter track lacks: one whole-note
    // beat with status 0 in the first voice.
    for (const auto& [track, bar] : {std::pair{0, 3}, std::pair{1, 2}, std::pair{1, 3}}) {
        const Json& filler = beatsOf(doc, track, bar);
        ASSERT_EQ(filler.size(), 1u);
        EXPECT_EQ(filler[0].at("duration").at("value"), 1);
        EXPECT_EQ(filler[0].at("status").at("value"), 0);
        EXPECT_TRUE(beatsOf(doc, track, bar, 1).empty());
    }
}

TEST_F(SongsterrSong, TracksStringsChannelsAndMixer)
{
    const Json doc = convertFile("tracks");
    expectScore(doc);
    const Json& tracks = doc.at("song").at("tracks");
    ASSERT_EQ(tracks.size(), 4u);

    const Json& guitar = tracks[0];
    EXPECT_EQ(guitar.at("number"), 1);
    EXPECT_EQ(guitar.at("name"), "Guitar");
    EXPECT_EQ(guitar.at("fretCount"), 99);
    EXPECT_EQ(guitar.at("offset"), 2);
    EXPECT_EQ(guitar.at("clefTranspose"), 0);
    EXPECT_FALSE(guitar.at("isPercussionTrack").get<bool>());
    EXPECT_EQ(guitar.at("port"), 1);
    EXPECT_EQ(guitar.at("channel").at("instrument"), 30);
    EXPECT_EQ(guitar.at("channel").at("channel"), 0);
    EXPECT_EQ(guitar.at("channel").at("effectChannel"), 0);
    EXPECT_EQ(guitar.at("channel").at("volume"), 104);
    EXPECT_EQ(guitar.at("channel").at("balance"), 0);
    // Eight tuning entries: the first seven; a non-integer entry tunes to 0.
    const int tuning[] = {64, 59, 55, 50, 45, 40, 0};
    ASSERT_EQ(guitar.at("strings").size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(guitar.at("strings")[i].at("number"), i + 1);
        EXPECT_EQ(guitar.at("strings")[i].at("value"), tuning[i]);
    }
    EXPECT_EQ(beatsOf(doc, 0, 0)[0].at("notes").size(), 2u);

    const Json& drums = tracks[1];
    EXPECT_EQ(drums.at("name"), "Drums");
    EXPECT_TRUE(drums.at("isPercussionTrack").get<bool>());
    EXPECT_EQ(drums.at("port"), 1);
    EXPECT_EQ(drums.at("channel").at("channel"), 9);
    EXPECT_EQ(drums.at("channel").at("effectChannel"), 9);
    EXPECT_EQ(drums.at("channel").at("instrument"), 0);
    EXPECT_EQ(drums.at("channel").at("volume"), 64);
    ASSERT_EQ(drums.at("strings").size(), 6u);
    for (const Json& s : drums.at("strings"))
        EXPECT_EQ(s.at("value"), 0);
    // Drum notes take strings by their place among the beat's notes.
    const Json& hits = beatsOf(doc, 1, 0)[0].at("notes");
    ASSERT_EQ(hits.size(), 3u);
    const int drumStrings[][2] = {{1, 36}, {2, 38}, {3, 42}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hits[i].at("string"), drumStrings[i][0]);
        EXPECT_EQ(hits[i].at("value"), drumStrings[i][1]);
    }

    const Json& bass = tracks[2];
    EXPECT_EQ(bass.at("name"), "Electric Bass (finger)");
    EXPECT_EQ(bass.at("channel").at("channel"), 1);  // the second melodic track
    EXPECT_EQ(bass.at("channel").at("volume"), 104); // a text volume keeps the default
    EXPECT_EQ(bass.at("channel").at("balance"), 64);
    ASSERT_EQ(bass.at("strings").size(), 7u);
    EXPECT_EQ(beatsOf(doc, 2, 0)[0].at("notes").size(), 1u); // string 8 of 7 dropped

    const Json& last = tracks[3];
    EXPECT_EQ(last.at("name"), "A name far too long for one track of a s");
    EXPECT_EQ(last.at("channel").at("instrument"), 127);
    EXPECT_EQ(last.at("channel").at("channel"), 2);
    EXPECT_EQ(last.at("channel").at("volume"), 120);
    EXPECT_EQ(last.at("channel").at("balance"), 120);
    EXPECT_EQ(last.at("fretCount"), 1);
    EXPECT_EQ(last.at("strings").size(), 6u);
}

TEST_F(SongsterrSong, BeatAndNoteEffects)
{
    const Json doc = convertFile("effects");
    expectScore(doc);
    const Json& beats = beatsOf(doc, 0, 0);
    ASSERT_EQ(beats.size(), 4u);

    // Two notes on one string keep the first; the dynamic of the beat.
    const Json& first = beats[0];
    ASSERT_EQ(first.at("notes").size(), 2u);
    EXPECT_EQ(first.at("notes")[0].at("string"), 1);
    EXPECT_EQ(first.at("notes")[0].at("value"), 5);
    EXPECT_EQ(first.at("notes")[0].at("velocity"), 31);
    EXPECT_EQ(first.at("notes")[0].at("effect").at("bend").at("value"), 2);
    EXPECT_TRUE(first.at("notes")[0].at("effect").at("palmMute").get<bool>());
    EXPECT_TRUE(first.at("notes")[1].at("effect").at("hammer").get<bool>());
    EXPECT_EQ(first.at("notes")[1].at("effect").at("slides")[0].at("value"), 2);
    EXPECT_EQ(first.at("notes")[1].at("effect").at("harmonic").at("type"), 1);
    EXPECT_EQ(first.at("text"), "Intro riff"); // the text wins over the chord
    const Json& e0 = first.at("effect");
    EXPECT_TRUE(e0.at("vibrato").get<bool>());
    EXPECT_EQ(e0.at("pickStroke").at("value"), 2);
    EXPECT_EQ(e0.at("slapEffect").at("value"), 1); // tapping before slapping
    EXPECT_EQ(e0.at("stroke").at("value"), 0);
    EXPECT_TRUE(e0.at("mixTableChange").is_null());

    const Json& second = beats[1];
    EXPECT_EQ(second.at("text"), "C");
    EXPECT_EQ(second.at("notes")[0].at("velocity"), 111);
    EXPECT_EQ(second.at("notes")[1].at("type").at("value"), 2);
    EXPECT_EQ(second.at("notes")[1].at("value"), 7); // tied to the fret before on string 2
    EXPECT_EQ(second.at("notes")[1].at("velocity"), 31);
    const Json& e1 = second.at("effect");
    EXPECT_TRUE(e1.at("fadeIn").get<bool>());
    EXPECT_EQ(e1.at("pickStroke").at("value"), 1);
    EXPECT_EQ(e1.at("slapEffect").at("value"), 3);
    EXPECT_EQ(e1.at("mixTableChange").at("wah").at("value"), 100);
    EXPECT_TRUE(e1.at("mixTableChange").at("wah").at("display").get<bool>());
    EXPECT_TRUE(e1.at("mixTableChange").at("tempo").is_null());
    EXPECT_EQ(e1.at("stroke").at("direction").at("value"), 1); // "downStroke" overrides "up"
    EXPECT_EQ(e1.at("stroke").at("value"), 4);

    const Json& third = beats[2];
    EXPECT_EQ(third.at("status").at("value"), 2);
    EXPECT_TRUE(third.at("notes").empty());
    const Json& e2 = third.at("effect");
    EXPECT_EQ(e2.at("mixTableChange").at("wah").at("value"), 0);
    EXPECT_EQ(e2.at("mixTableChange").at("tempo").at("value"), 90);
    EXPECT_FALSE(e2.at("mixTableChange").at("hideTempo").get<bool>());
    EXPECT_EQ(e2.at("stroke").at("direction").at("value"), 2);
    EXPECT_EQ(e2.at("tremoloBar").at("points")[1].at("value"), -2);

    // An unknown dynamic ("FF") keeps the voice's velocity.
    const Json& fourth = beats[3];
    const Json& note = fourth.at("notes")[0];
    EXPECT_EQ(note.at("velocity"), 31);
    EXPECT_EQ(note.at("type").at("value"), 3);
    EXPECT_TRUE(note.at("effect").at("ghostNote").get<bool>());
    EXPECT_TRUE(note.at("effect").at("accentuatedNote").get<bool>());
    EXPECT_TRUE(note.at("effect").at("letRing").get<bool>());
    EXPECT_EQ(note.at("effect").at("rightHandFinger").at("value"), 1);
    EXPECT_EQ(note.at("effect").at("tremoloPicking").at("duration").at("value"), 16);
    EXPECT_TRUE(fourth.at("effect").at("vibrato").get<bool>());
    EXPECT_EQ(fourth.at("effect").at("slapEffect").at("value"), 2);

    // Ties reach back across bars, per voice; a voice's first tie takes fret 0.
    EXPECT_EQ(beatsOf(doc, 0, 1, 0)[0].at("notes")[0].at("value"), 7);
    EXPECT_EQ(beatsOf(doc, 0, 1, 1)[0].at("notes")[0].at("value"), 0);
}

TEST_F(SongsterrSong, GraceNotes)
{
    const Json doc = convertFile("graces");
    expectScore(doc);
    const Json& beats = beatsOf(doc, 0, 0);
    ASSERT_EQ(beats.size(), 2u); // grace beats are no beats of their own

    // Two grace notes aimed at string 1 of a two-note chord: the first takes
    // that string's note, the second the other note, a third is dropped.
    const Json& chord = beats[0].at("notes");
    const Json& g1 = chord[0].at("effect").at("grace");
    EXPECT_EQ(g1.at("$type"), "GraceEffect");
    EXPECT_EQ(g1.at("fret"), 2);
    EXPECT_EQ(g1.at("duration"), 32);
    EXPECT_FALSE(g1.at("isOnBeat").get<bool>());
    EXPECT_FALSE(g1.at("isDead").get<bool>());
    EXPECT_EQ(g1.at("velocity"), 95);
    EXPECT_EQ(g1.at("transition").at("value"), 3); // hammer
    const Json& g2 = chord[1].at("effect").at("grace");
    EXPECT_EQ(g2.at("fret"), 3);
    EXPECT_EQ(g2.at("duration"), 64);
    EXPECT_TRUE(g2.at("isOnBeat").get<bool>());
    EXPECT_TRUE(g2.at("isDead").get<bool>());
    EXPECT_EQ(g2.at("velocity"), 63);
    EXPECT_EQ(g2.at("transition").at("value"), 1); // slide

    // A grace note whose string is text goes to the first free note; its
    // "bend" key, even null, marks a bend. "graceNote": "" is a main beat.
    const Json& next = beats[1].at("notes");
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].at("effect").at("grace").at("transition").at("value"), 2);
    EXPECT_TRUE(next[1].at("effect").at("grace").is_null());

    // The grace beat at the end of the bar does not carry over.
    EXPECT_TRUE(beatsOf(doc, 0, 1)[0].at("notes")[0].at("effect").at("grace").is_null());
}

TEST_F(SongsterrSong, TempoAndSoundAutomations)
{
    const Json doc = convertFile("automations");
    expectScore(doc);
    // The first entry sets the song's tempo even though it lies in bar 2.
    EXPECT_EQ(doc.at("song").at("tempo"), 96);

    auto change = [&](int track, int bar, int beat) -> const Json& {
        return beatsOf(doc, track, bar)[beat].at("effect").at("mixTableChange");
    };
    // Tempo: 140 half-way through bar 1 (a decimal fraction of a whole note),
    // 100 at a position past the last beat of bar 2 (its last beat); bar 3
    // does not exist, a negative bar and 1000 are ignored.
    EXPECT_EQ(change(0, 0, 2).at("tempo").at("value"), 140);
    EXPECT_FALSE(change(0, 0, 2).at("hideTempo").get<bool>());
    EXPECT_TRUE(change(0, 0, 0).is_null());
    EXPECT_EQ(change(0, 1, 1).at("tempo").at("value"), 100);
    EXPECT_TRUE(change(0, 1, 1).at("hideTempo").get<bool>());
    EXPECT_TRUE(change(0, 0, 3).is_null());

    // Sounds: at tick 960 of bar 1 (its second beat), clamped to 127; the
    // third sound's program defaults to 24; sound 3 of 3 and bar 3 dropped.
    EXPECT_EQ(change(0, 0, 1).at("instrument").at("value"), 127);
    EXPECT_EQ(change(0, 0, 1).at("wah"), zoza::templateFor("WahEffect"));
    EXPECT_EQ(change(0, 1, 0).at("instrument").at("value"), 24);
    EXPECT_TRUE(change(0, 1, 0).at("tempo").is_null());
    // Only the first track's tempo list counts; a filler beat takes a sound.
    EXPECT_TRUE(beatsOf(doc, 1, 0)[0].at("effect").at("mixTableChange").is_null());
    EXPECT_EQ(change(1, 1, 0).at("instrument").at("value"), 127);
}

TEST_F(SongsterrSong, PickupSignatures)
{
    const struct {
        bool anacrusis;
        Json first;
        const char* expected;
    } cases[] = {
        {true, quarterBeats(1), "1/4 4/4"},
        {true, {{"voices", {{{"beats", {{{"type", 8}}, {{"type", 4}}}}}}}}, "3/8 4/4"},
        {true, {{"voices", {{{"beats", {{{"type", 16}}, {{"type", 4}}}}}}}}, "5/16 4/4"},
        {true, quarterBeats(4), "4/4 4/4"},
        {true, quarterBeats(5), "4/4 4/4"},
        {false, quarterBeats(1), "4/4 4/4"},
        {true,
         {{"voices", {{{"beats", {{{"type", 4}, {"tuplet", 3}}}}}}}},
         "4/4 4/4"}, // 1/6 fits no denominator
        {true, {{"voices", Json::array()}}, "4/4 4/4"},
        {true,
         {{"signature", {3, 4}}, {"voices", {{{"beats", {{{"type", 2}}}}}}}},
         "2/4 3/4"}, // the running denominator is tried first
        {true, {{"signature", {6, 8}}, {"voices", {{{"beats", {{{"type", 4}}}}}}}}, "2/8 6/8"},
    };
    for (const auto& c : cases) {
        Json track = {{"anacrusis", c.anacrusis}, {"measures", {c.first, quarterBeats(4)}}};
        EXPECT_EQ(signatures(zoza::convertSongsterrSong(Json::object(), {track})), c.expected)
            << c.first.dump();
    }
}

TEST_F(SongsterrSong, StructuralFailures)
{
    const Json meta = Json::object();
    EXPECT_EQ(errorOf(meta, {}), "This song has no downloadable notation.");
    EXPECT_EQ(errorOf(meta, {Json::object(), {{"measures", Json::array()}}}),
              "Invalid Songsterr measure count.");
    EXPECT_EQ(errorOf(meta, {{{"measures", Json::array()}}, {{"measures", Json(10001, Json::object())}}}),
              "Invalid Songsterr measure count.");
    for (const Json& bad : {Json{0, 4}, Json{4, 65}, Json{65, 4}, Json{4, 0}, Json{-3, 4}}) {
        const Json track = {{"measures", {quarterBeats(1), {{"signature", bad}}}}};
        EXPECT_EQ(errorOf(meta, {track}), "Invalid time signature.") << bad.dump();
    }
    // A huge decimal reads as the nearest 32-bit value, which is out of range.
    EXPECT_EQ(errorOf(meta, {{{"measures", {{{"signature", {1e300, 4}}}}}}}), "Invalid time signature.");
    // 8739 bars of 64/1 end past tick 2^31.
    Json tooLong = {{"measures", Json(8739, Json::object())}};
    tooLong["measures"][0] = {{"signature", {64, 1}}};
    EXPECT_EQ(errorOf(meta, {tooLong}), "Score timeline exceeds its supported length.");

    // Values read strictly: a signature entry that is not a number, a track
    // or beat that is not an object.
    EXPECT_THROW(zoza::convertSongsterrSong(meta, {{{"measures", {{{"signature", {"4", 4}}}}}}}),
                 Json::type_error);
    const Json oneBar = {{"measures", {quarterBeats(1)}}};
    EXPECT_THROW(zoza::convertSongsterrSong(meta, {Json::array({oneBar}), oneBar}), Json::type_error);
    EXPECT_THROW(zoza::convertSongsterrSong(meta, {oneBar, Json::array({oneBar})}), Json::type_error);
    const Json beatIsNumber = {{"measures", {{{"voices", {{{"beats", {5}}}}}}}}};
    EXPECT_THROW(zoza::convertSongsterrSong(meta, {beatIsNumber}), Json::type_error);
}

TEST_F(SongsterrSong, LimitsThatPass)
{
    const Json meta = {{"title", 5}, {"artist", {"x"}}};
    // 10000 bars, and a 7/6 bar (the denominator need not be a power of two).
    Json longTrack = {{"measures", Json(10000, Json::object())}};
    longTrack["measures"][0] = {{"signature", {7, 6}}};
    const Json doc = zoza::convertSongsterrSong(meta, {longTrack});
    EXPECT_EQ(doc.at("song").at("measureHeaders").size(), 10000u);
    EXPECT_EQ(doc.at("song").at("measureHeaders")[9999].at("timeSignature").at("denominator").at("value"), 6);
    EXPECT_EQ(doc.at("song").at("title"), "");
    EXPECT_EQ(doc.at("song").at("artist"), "");
}

TEST_F(SongsterrSong, MelodicChannelsAcrossFourPorts)
{
    std::vector<Json> tracks;
    for (int i = 0; i < 60; ++i) {
        tracks.push_back({{"instrumentId", 25}, {"measures", {quarterBeats(1)}}});
        if (i % 20 == 0)
            tracks.push_back({{"instrumentId", 1024}, {"measures", {quarterBeats(1)}}});
    }
    const Json doc = zoza::convertSongsterrSong(Json::object(), tracks);
    std::vector<std::pair<int, int>> melodic; // port, channel
    for (const Json& t : doc.at("song").at("tracks")) {
        if (t.at("isPercussionTrack").get<bool>()) {
            EXPECT_EQ(t.at("port"), 1);
            EXPECT_EQ(t.at("channel").at("channel"), 9);
        } else {
            melodic.emplace_back(t.at("port").get<int>(), t.at("channel").at("channel").get<int>());
            EXPECT_EQ(t.at("channel").at("effectChannel"), t.at("channel").at("channel"));
        }
    }
    ASSERT_EQ(melodic.size(), 60u);
    EXPECT_EQ(melodic[8], std::pair(1, 8));
    EXPECT_EQ(melodic[9], std::pair(1, 10)); // channel 9 is the drums'
    EXPECT_EQ(melodic[14], std::pair(1, 15));
    EXPECT_EQ(melodic[15], std::pair(2, 16));
    EXPECT_EQ(melodic[59], std::pair(4, 63));
    expectScore(doc);

    tracks.push_back({{"instrumentId", 25}, {"measures", {quarterBeats(1)}}});
    EXPECT_EQ(errorOf(Json::object(), tracks),
              "This Songsterr song needs more than 60 melodic MIDI channels (four ports).");
}

TEST_F(SongsterrSong, MixerLevels)
{
    const struct {
        Json volume, balance;
        int expectedVolume, expectedBalance;
    } cases[] = {
        {1.0, -1, 120, 0}, {0.5, 0, 64, 64}, {0.8, 1, 104, 120},      {"x", nullptr, 104, 64},
        {-2, 5, 0, 120},   {0, 0.25, 0, 80}, {1e300, -1e300, 120, 0},
    };
    for (const auto& c : cases) {
        Json track = {{"measures", {quarterBeats(1)}}};
        if (!c.volume.is_null())
            track["volume"] = c.volume;
        if (!c.balance.is_null())
            track["balance"] = c.balance;
        const Json channel =
            zoza::convertSongsterrSong(Json::object(), {track})["song"]["tracks"][0]["channel"];
        EXPECT_EQ(channel.at("volume"), c.expectedVolume) << c.volume.dump();
        EXPECT_EQ(channel.at("balance"), c.expectedBalance) << c.balance.dump();
    }
}

} // namespace
