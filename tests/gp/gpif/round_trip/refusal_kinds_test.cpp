// Every refusal of the decoder says what kind of failure it is, whatever its
// message: a score of the older formats or an archive of the newer ones that
// is empty, cut short, not a score, of a newer version, holding what cannot
// be imported yet, or damaged inside.

#include "gp/api/old_files.h"
#include "gp/gpif/gpif_fixture.h"

#include "library.h"
#include "read_failure.h"

#include <gtest/gtest.h>

using namespace fixture;
using Kind = zoza::ReadFailureKind;

namespace {

// One bar of 4/4 with a half and two quarters on a guitar track, whose sound
// changes at `position` of the bar (0.25 is between the half's start and the
// first quarter's).
QByteArray soundChangeAt(const char* position)
{
    Gpif g;
    g.track(
        guitarTrack("G", QStringLiteral("<Sounds><Sound><Name>a</Name><Path>p</Path><Role>r</Role>"
                                        "<MIDI><Program>25</Program></MIDI></Sound></Sounds><Automations>"
                                        "<Automation><Type>Sound</Type><Bar>0</Bar><Position>%1</Position>"
                                        "<Value>p;a;r</Value></Automation></Automations>")
                             .arg(QLatin1String(position))));
    const int half = g.rhythm("Half");
    const int quarter = g.rhythm("Quarter");
    auto n = [&] { return g.note(fretNote(0, 0)); };
    g.masterBar({g.bar({g.voice({g.beat(half, {n()}), g.beat(quarter, {n()}), g.beat(quarter, {n()})})})});
    return zipOf(g.xml());
}

QByteArray withRhythm(const char* noteValue)
{
    Gpif g;
    g.track(guitarTrack("G"));
    g.masterBar({g.bar({g.voice({g.beat(g.rhythm(noteValue), {g.note(fretNote(0, 0))})})})});
    return zipOf(g.xml());
}

QByteArray threeVoices()
{
    Gpif g;
    const int whole = g.rhythm("Whole");
    auto voice = [&](int fret) { return g.voice({g.beat(whole, {g.note(fretNote(2, fret))})}); };
    g.track(guitarTrack("Piano"));
    g.masterBar({g.bar({voice(1), voice(2), voice(3), -1})});
    return zipOf(g.xml());
}

QByteArray graceNoteAtTheEnd()
{
    Gpif g;
    g.track(guitarTrack("G"));
    const int quarter = g.rhythm("Quarter");
    const int grace = g.beat(g.rhythm("32nd"), {g.note(fretNote(0, 2))}, "<GraceNotes>BeforeBeat</GraceNotes>");
    g.masterBar({g.bar({g.voice({g.beat(quarter, {g.note(fretNote(0, 0))}), grace})})});
    return zipOf(g.xml());
}

QByteArray gp5OfVersion(QByteArray gp5, const char* version)
{
    return gp5.replace(1, 24, version);
}

} // namespace

TEST(RefusalKinds, EveryRefusalOfTheDecoderNamesItsKind)
{
    const QByteArray gp5 = zoza::test::gp510File();
    QByteArray newer = gp5;
    newer.replace(1, 24, "FICHIER ZORORO PRO v7.00");
    QByteArray damagedGp5 = gp5;
    damagedGp5.replace(31, 4, "\xFF\xFF\xFF\xFF"); // the title's field size, after the version header
    const QByteArray archive = soundChangeAt("0.5");
    ASSERT_NO_THROW(zoza::gp::decode(archive));
    const qsizetype third = archive.size() / 3;
    QByteArray oneByteMore = archive;
    oneByteMore.insert(third, 'x');
    QByteArray chunkTwice = archive;
    chunkTwice.insert(2 * third, archive.mid(third, 40));
    QByteArray manyAttributes = "<GPIF";
    for (int i = 0; i < 100; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "=\"1\"";
    manyAttributes += "/>";

    struct Case {
        const char* name;
        QByteArray bytes;
        Kind kind;
    };
    const Case cases[] = {
        {"empty", {}, Kind::Empty},
        {"cut GP5", gp5.left(gp5.size() / 2), Kind::CutShort},
        {"cut inside the version header", gp5.left(10), Kind::CutShort},
        {"letter", "Dear band, see you at the rehearsal.", Kind::NotAScore},
        {"one byte", "P", Kind::NotAScore},
        {"newer version", newer, Kind::NewerVersion},
        {"newer minor version", gp5OfVersion(gp5, "FICHIER ZORORO PRO v5.20"), Kind::NewerVersion},
        // Versions before and between those read are no newer format.
        {"version 1.04", gp5OfVersion(gp5, "FICHIER ZORORO PRO v1.04"), Kind::OtherVersion},
        {"version 2.00", gp5OfVersion(gp5, "FICHIER ZORORO PRO v2.00"), Kind::OtherVersion},
        {"version 2.21", gp5OfVersion(gp5, "FICHIER ZORORO PRO v2.21"), Kind::OtherVersion},
        {"version 3.01", gp5OfVersion(gp5, "FICHIER ZORORO PRO v3.01"), Kind::OtherVersion},
        {"version 5.05", gp5OfVersion(gp5, "FICHIER ZORORO PRO v5.05"), Kind::OtherVersion},
        {"other format's header", QByteArray("\x18") + "FICHIER DE MUSIQUE v1.00" + gp5.mid(25),
         Kind::NotAScore},
        {"damaged GP5", damagedGp5, Kind::Damaged},
        {"cut archive", archive.left(archive.size() / 2), Kind::CutShort},
        // The record that ends the directory keeps its signature here.
        {"archive without its last 10 bytes", archive.chopped(10), Kind::CutShort},
        {"archive with a byte inserted", oneByteMore, Kind::Damaged},
        {"archive with a chunk repeated", chunkTwice, Kind::Damaged},
        {"sector container without a score", bcfsWithFiles({{"misc.xml", "<x/>"}}), Kind::NotAScore},
        {"element of a hundred attributes", zipOf(manyAttributes), Kind::TooLarge},
        {"archive of photos", zipArchive({ZipItem{"photo.txt", "not a score"}}), Kind::NotAScore},
        {"archive of another XML", zipOf("<Letter/>"), Kind::NotAScore},
        {"broken XML", zipOf(QByteArray(4000, ' ') + "<GPIF>"), Kind::Damaged},
        {"cut sector container", "BCFZ\x01\x02", Kind::CutShort},
        // Content that the score cannot hold faithfully, refused by design.
        {"instrument change between beats", soundChangeAt("0.25"), Kind::Unsupported},
        {"unknown rhythm", withRhythm("Sixteenth"), Kind::Unsupported},
        {"third voice", threeVoices(), Kind::Unsupported},
        {"grace note with no note after it", graceNoteAtTheEnd(), Kind::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            zoza::gp::decode(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const zoza::ReadFailure& failure) {
            EXPECT_EQ(failure.kind(), c.kind) << failure.what();
        } catch (const std::exception& other) {
            ADD_FAILURE() << "no kind: " << other.what();
        }
    }
}
