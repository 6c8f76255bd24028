/*
 * Checks drum maps from text file to finished MIDI events. The loading tests write small files
 * into a temporary folder and compare the parsed map or the exact error text, first for one file
 * and then for a whole folder. The last test builds a map by hand and applies it to a sequence,
 * which is edited in place together with `origins`, the list linking each sequence track to its
 * score track.
 */
#include "drum_maps.h"
#include "sequence.h"
#include "compiled_score.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace zoza::midiExport;
using zoza::midi::Event;
using zoza::midi::shortMessage;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    return path;
}

std::string errorOf(const QString& path)
{
    // Only runtime_error is turned into text; another exception type would escape and fail the
    // test. The fallback string makes a wrongly accepted file show up as a readable mismatch.
    try {
        loadDrumMap(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(DrumMaps, ReadsMappingsAndRefusesBadLines)
{
    QTemporaryDir dir;
    // Blank lines, outer spaces, a carriage return and a plus sign are accepted. Keys need no
    // order and may share a target, as 36 and 40 do, so `count` is 4 mappings, not 3 distinct
    // targets.
    const DrumMap map = loadDrumMap(writeFile(dir, "Kit.txt", "36=35\n\n  38 = 40  \r\n+41=41\n40=35\n"));
    EXPECT_EQ(map.name, "Kit.txt");
    EXPECT_EQ(map.count, 4);
    EXPECT_EQ(map.target[36], 35);
    EXPECT_EQ(map.target[38], 40);
    EXPECT_EQ(map.target[40], 35);
    EXPECT_TRUE(map.mapped[41]);
    EXPECT_FALSE(map.mapped[42]);
    // A key without a mapping targets itself, so only `mapped` tells it apart from an explicit
    // 41=41.
    EXPECT_EQ(map.target[42], 42);

    const struct {
        QByteArray body;
        int line;
    } bad[] = {{"36\n", 1},          {"\n\n36=35=1\n", 3}, {"x=35\n", 1},
               {"36=128\n", 1},      {"-1=35\n", 1},       {"36=35\n\n36=34\n", 3},
               {"36=\n", 1},         {"=35\n", 1},         {"36=35 # kick\n", 1},
               {"99999999999=1\n", 1}};
    for (const auto& b : bad) {
        const QString path = writeFile(dir, "Bad.txt", b.body);
        EXPECT_EQ(errorOf(path), QStringLiteral("%1:%2: invalid MIDI mapping").arg(path).arg(b.line).toStdString())
            << b.body.constData();
    }
    EXPECT_EQ(errorOf(dir.filePath("none.txt")), "Cannot open drum map: " + dir.filePath("none.txt").toStdString());
    EXPECT_EQ(loadDrumMap(writeFile(dir, "Blank.txt", "\n  \n\n")).count, 0);
}

TEST(DrumMaps, FolderListingInNameOrderWithErrors)
{
    QTemporaryDir dir;
    writeFile(dir, "b.txt", "1=2\n");
    writeFile(dir, "a.txt", "1=3\n");
    // Needs a file system that tells case apart, or this would overwrite b.txt. Capitals sort
    // first, which puts B.txt ahead of a.txt.
    writeFile(dir, "B.txt", "1=4\n");
    // One bad line rejects the whole file, including the valid mapping above it.
    writeFile(dir, "broken.txt", "1=2\nnope\n");
    writeFile(dir, "ignored.dat", "1=2\n");
    QDir(dir.path()).mkdir("folder.txt");
    // Text already present must survive: new errors are appended after a line break.
    QString errors = "earlier";
    const auto maps = drumMapsIn(dir.path(), &errors);
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_EQ(maps[0].name, "B.txt");
    EXPECT_EQ(maps[1].name, "a.txt");
    EXPECT_EQ(maps[2].name, "b.txt");
    EXPECT_EQ(errors, "earlier\n" + dir.filePath("broken.txt") + ":2: invalid MIDI mapping");
    EXPECT_TRUE(drumMapsIn(dir.filePath("missing"), nullptr).empty());

    EXPECT_TRUE(isGeneralMidiFile("General MIDI.txt"));
    EXPECT_TRUE(isGeneralMidiFile("/some/where/General MIDI.txt"));
    EXPECT_FALSE(isGeneralMidiFile("general midi.txt"));
    EXPECT_FALSE(isGeneralMidiFile("General MIDI 2.txt"));
}

TEST(DrumMaps, TheShippedFolderLoadsCleanly)
{
    QString errors;
    const auto maps = drumMapsIn(QStringLiteral(ZOZA_SOURCE_DIR "/assets/drums"), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    // Without this, a folder that yields no maps could pass with no errors.
    EXPECT_FALSE(maps.empty());
}

TEST(DrumMaps, ApplyRenumbersPercussionNotesAndSplitsUnmapped)
{
    zoza::Score score;
    score.tracks.resize(2);
    score.tracks[1].isPercussionTrack = true;
    DrumMap map;
    map.target[36] = 35;
    map.mapped[36] = true;
    map.count = 1;

    const std::vector<Event> events = {
        {0, shortMessage(0x90, 36, 100, 1), 0, 0},  // guitar: untouched
        {0, shortMessage(0x99, 36, 100, 1), 0, 1},  // kick: mapped
        {0, shortMessage(0x99, 42, 90, 1), 0, 1},   // hi-hat: unmapped
        {0, shortMessage(0xB9, 36, 64), 0, 1},      // controller: untouched
        {480, shortMessage(0x89, 36, 0, 1), 0, 1},
        {480, shortMessage(0x89, 42, 0, 1), 0, 1},
        {480, shortMessage(0x99, 42, 0), 0, -1},    // no track
    };
    zoza::midi::Sequence sequence;
    sequence.trackNames = {"Gtr", "Drums"};
    sequence.events = events;
    std::vector<int> origins{0, 1};
    // The split adds track 2 for key 42 and gives it origin 1, the drum track it came from. Its
    // note-on and note-off both move there, so the pair stays together, while key 36 becomes 35
    // and stays on track 1.
    applyDrumMap(sequence, score, origins, map, true);
    EXPECT_EQ(sequence.trackNames, (std::vector<std::string>{"Gtr", "Drums", "Drums (Unmapped)"}));
    EXPECT_EQ(origins, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(sequence.events[0].message, events[0].message);
    EXPECT_EQ(sequence.events[1].message, shortMessage(0x99, 35, 100, 1));
    EXPECT_EQ(sequence.events[1].source, 1);
    EXPECT_EQ(sequence.events[2].message, events[2].message);
    EXPECT_EQ(sequence.events[2].source, 2);
    EXPECT_EQ(sequence.events[3].message, events[3].message);
    EXPECT_EQ(sequence.events[4].message, shortMessage(0x89, 35, 0, 1));
    EXPECT_EQ(sequence.events[5].source, 2);
    EXPECT_EQ(sequence.events[6].source, -1);

    // Without the split unmapped notes stay; an empty map changes nothing.
    sequence.trackNames = {"Gtr", "Drums"};
    // The call above changed the events, names and origins, so all three are reset before the run
    // without the split.
    sequence.events = events;
    origins = {0, 1};
    applyDrumMap(sequence, score, origins, map, false);
    EXPECT_EQ(sequence.trackNames.size(), 2u);
    EXPECT_EQ(sequence.events[2].source, 1);
    EXPECT_EQ(sequence.events[1].message, shortMessage(0x99, 35, 100, 1));

    sequence.events = events;
    // Every drum note is unmapped here, yet an empty map must not create an unmapped track even
    // with the split on.
    applyDrumMap(sequence, score, origins, DrumMap{}, true);
    EXPECT_EQ(sequence.trackNames.size(), 2u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(sequence.events[i].message, events[i].message);
        EXPECT_EQ(sequence.events[i].source, events[i].source);
    }
}
