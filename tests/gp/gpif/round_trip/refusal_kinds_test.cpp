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
        {"other format's header", QByteArray("\x18") + "FICHIER DE MUSIQUE v1.00" + gp5.mid(25),
         Kind::NotAScore},
        {"damaged GP5", damagedGp5, Kind::Damaged},
        {"cut archive", archive.left(archive.size() / 2), Kind::CutShort},
        {"archive of photos", zipArchive({ZipItem{"photo.txt", "not a score"}}), Kind::NotAScore},
        {"archive of another XML", zipOf("<Letter/>"), Kind::NotAScore},
        {"broken XML", zipOf(QByteArray(4000, ' ') + "<GPIF>"), Kind::Damaged},
        {"cut sector container", "BCFZ\x01\x02", Kind::CutShort},
        // Content that the score cannot hold faithfully, refused by design.
        {"instrument change between beats", soundChangeAt("0.25"), Kind::Unsupported},
        {"unknown rhythm", withRhythm("Sixteenth"), Kind::Unsupported},
        {"third voice", threeVoices(), Kind::Unsupported},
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
