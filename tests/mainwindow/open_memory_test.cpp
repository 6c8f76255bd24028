// What opening a score takes in the program, all of it, as the open's
// account holds it: a fresh copy of the program opens the file through the
// window's open path, lays out its first page, copies the score for playback
// and compiles its sequence, and the peak of its resident memory is held
// against what the account counted and against the limits the account
// keeps. Shapes of score, one for each kind of object a score holds, open
// taking no more than their account held; small files of the kinds that
// escaped the estimate that came before the account open within the
// machine's share or are stopped with the figure, the peak past it by a
// tenth at the most; small files shaped to cost much open within a
// gigabyte, or are stopped with the figure; and an open past its time is
// stopped with the figure.

#include "gp/api/fixtures.h"
#include "gp/gpif/gpif_fixture.h"
#include "support/address_space_limit.h"
#include "window_fixture.h"

#include "default_objects.h"
#include "document_controller.h"
#include "library.h"
#include "memory.h"
#include "open_account.h"
#include "transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

// Named, so that the sources built in one batch with it keep their names.
namespace open_memory {

using namespace fixture;
using zoza::Json;

namespace {

constexpr long long mebibyte = 1LL << 20;
constexpr long long gibibyte = 1LL << 30;

// ---- Score files of every shape -------------------------------------------

// A GP5 score of `tracks` tracks of `bars` bars of sixteenths, a note on
// every beat (on strings and frets that change from beat to beat), each beat
// and its notes then dressed by `dress` with the object the shape is about.
using Dress = std::function<void(Json& beat, int bar, int beat_)>;

QByteArray gp5Shape(int tracks, int bars, const Dress& dress, int notesPerBeat = 1,
                    const std::function<void(Json& song)>& finish = nullptr)
{
    Json document = zoza::test::makeDocument(bars, tracks);
    auto& song = document["song"];
    for (int t = 0; t < tracks; ++t) {
        auto& measures = song["tracks"][std::size_t(t)]["measures"];
        for (int i = 0; i < bars; ++i) {
            Json& beats = measures[std::size_t(i)]["voices"][0]["beats"];
            const Json quarter = beats.at(0);
            const Json note = quarter["notes"].at(0);
            beats = Json::array();
            for (int b = 0; b < 16; ++b) {
                Json beat = quarter;
                beat["start"] = quarter["start"].get<std::int64_t>() + 240 * b;
                beat["duration"]["value"] = 16;
                beat["notes"] = Json::array();
                for (int k = 0; k < notesPerBeat; ++k) {
                    Json own = note;
                    own["string"] = 6 - (i + b + k) % 6;
                    own["value"] = (i * 7 + b * 3 + k) % 5;
                    beat["notes"].push_back(own);
                }
                if (dress)
                    dress(beat, i, b);
                beats.push_back(beat);
            }
        }
    }
    if (finish)
        finish(song);
    return zoza::gp::encode(document);
}

// Dresses every note of the beat.
Dress everyNote(const std::function<void(Json& effect)>& dress)
{
    return [dress](Json& beat, int, int) {
        for (Json& note : beat["notes"])
            dress(note["effect"]);
    };
}

Json bend(int points)
{
    Json effect = zoza::templateFor("BendEffect");
    effect["type"]["value"] = 1;
    effect["value"] = 100;
    for (int p = 0; p < points; ++p) {
        Json point = zoza::templateFor("BendPoint");
        point["position"] = p * 12 / std::max(1, points - 1);
        point["value"] = p % 2 == 0 ? 0 : 4;
        effect["points"].push_back(point);
    }
    return effect;
}

Json chordDiagram(int bar)
{
    Json chord = zoza::templateFor("Chord");
    chord["name"] = "C" + std::to_string(bar % 12);
    chord["newFormat"] = true;
    chord["firstFret"] = 1;
    chord["strings"] = Json::array({0, 1, 0, 2, 3, -1});
    return chord;
}

Json wah(int value)
{
    Json change = zoza::templateFor("MixTableChange");
    Json effect = zoza::templateFor("WahEffect");
    effect["value"] = value;
    change["wah"] = effect;
    return change;
}

// How a GPIF archive holds its beats: every bar names one bar; every bar
// is its own but names the beats of one; or every beat is written out.
enum class Packing { OneBar, SharedBeats, WrittenOut };

// What a GPIF score of `bars` bars of sixteenths holds beside its notes: XML
// for every beat and note, for the track and its properties, and the count
// of notes in each beat (on strings of their own, or `oneString`, all on one,
// which the import moves to others), of staves, and of tracks.
struct GpifExtras {
    QString beat;
    QString note;      // properties
    QString noteExtra; // elements beside them
    QString track;
    QString trackProperties;
    int notesPerBeat = 1;
    bool oneString = false;
    // Every note on the lowest string, its fret changing from beat to beat.
    bool lowestString = false;
    int staves = 1;
    int tracks = 1;
    // XML beside each master bar's own, by its index (its repeat signs,
    // alternate endings and directions).
    std::function<QString(int bar)> masterBar;
};

QByteArray gpifShape(int bars, Packing packing, const GpifExtras& extras = {})
{
    Gpif g;
    QString track = extras.track;
    if (extras.staves == 2)
        track += QStringLiteral("<Staves><Staff/><Staff/></Staves>");
    for (int t = 0; t < extras.tracks; ++t)
        g.track(guitarTrack("G" + QString::number(t), track, QStringLiteral("40 45 50 55 59 64"),
                            extras.trackProperties));
    const int rhythm = g.rhythm("16th");
    const int columns = extras.tracks * extras.staves;
    QList<QList<int>> shared(columns);
    QList<int> sharedBars(columns, -1);
    for (int i = 0; i < bars; ++i) {
        QList<int> barIds;
        for (int c = 0; c < columns; ++c) {
            if (packing == Packing::OneBar && sharedBars[c] >= 0) {
                barIds << sharedBars[c];
                continue;
            }
            QList<int> beats = shared[c];
            if (beats.isEmpty() || packing == Packing::WrittenOut) {
                beats.clear();
                for (int b = 0; b < 16; ++b) {
                    QList<int> notes;
                    for (int k = 0; k < extras.notesPerBeat; ++k) {
                        const int string = extras.lowestString ? 0
                                           : extras.oneString  ? (i + b + c) % 6
                                                               : (i + b + c + k) % 6;
                        const int fret = extras.lowestString ? (i * 7 + b * 3) % 12
                                         : extras.oneString  ? (i * 7 + b * 3) % 5 + 5 * k
                                                             : (i * 7 + b * 3 + k) % 5;
                        notes << g.note(fretNote(string, fret, extras.note, extras.noteExtra));
                    }
                    beats << g.beat(rhythm, notes, extras.beat);
                }
                shared[c] = beats;
            }
            barIds << (sharedBars[c] = g.bar({g.voice(beats)}));
        }
        g.masterBar(barIds, extras.masterBar ? extras.masterBar(i) : QString());
    }
    return zipOf(g.xml());
}

QString bendProperties()
{
    return QStringLiteral("<Property name=\"Bended\"><Enable/></Property>"
                          "<Property name=\"BendOriginValue\"><Float>0</Float></Property>"
                          "<Property name=\"BendMiddleValue\"><Float>100</Float></Property>"
                          "<Property name=\"BendMiddleOffset1\"><Float>30</Float></Property>"
                          "<Property name=\"BendMiddleOffset2\"><Float>60</Float></Property>"
                          "<Property name=\"BendDestinationValue\"><Float>0</Float></Property>");
}

QString chordCollection()
{
    return QStringLiteral("<Property name=\"ChordCollection\"><Items><Item id=\"0\" name=\"C\"/></Items>"
                          "</Property>");
}

// The repeat signs, alternate endings and directions of one bar.
struct Signs {
    bool open = false;
    int plays = 0;      // closes a repeat played this many times (0: none)
    int endings = 0;    // bit k: the bar belongs to the ending of pass k + 1
    std::string target; // the marker that jumps go to ("Segno", "Coda", "Fine")
    std::string jump;   // the jump at the bar's end ("Da Capo al Coda", ...)
};
// The signs of bar `bar` of `bars`.
using Repeats = std::function<Signs(int bar, int bars)>;

// One repeat around the whole score, played `plays` times.
Repeats wholeRepeated(int plays)
{
    return [plays](int bar, int bars) {
        Signs signs;
        signs.open = bar == 0;
        signs.plays = bar == bars - 1 ? plays : 0;
        return signs;
    };
}

// Sections of eight bars: a repeat of three passes whose first two end in
// bar 6 and whose third in bar 7, with a repeat of bars 3 and 4 inside it
// played four times on every pass: 37 bars heard of every eight.
Signs nestedWithEndings(int bar, int)
{
    Signs signs;
    switch (bar % 8) {
    case 0:
    case 2:
        signs.open = true;
        break;
    case 3:
        signs.plays = 4;
        break;
    case 5:
        signs.endings = 1 | 2;
        signs.plays = 3;
        break;
    case 6:
        signs.endings = 4;
        break;
    }
    return signs;
}

// Da Capo al Coda from the middle, a Coda of the second half, and Da Segno
// al Fine from the end to an eighth in, to a Fine three quarters in: some
// 1.9 bars heard for every bar.
Signs directions(int bar, int bars)
{
    Signs signs;
    if (bar == bars / 8)
        signs.target = "Segno";
    if (bar == bars / 4)
        signs.jump = "Da Coda";
    if (bar == bars / 2 - 1)
        signs.jump = "Da Capo al Coda";
    if (bar == bars / 2)
        signs.target = "Coda";
    if (bar == 3 * bars / 4)
        signs.target = "Fine";
    if (bar == bars - 1)
        signs.jump = "Da Segno al Fine";
    return signs;
}

// The signs as a GP5 song's bar headers hold them.
std::function<void(Json& song)> gp5Signs(const Repeats& repeats)
{
    return [repeats](Json& song) {
        Json& headers = song["measureHeaders"];
        const int bars = int(headers.size());
        for (int i = 0; i < bars; ++i) {
            const Signs signs = repeats(i, bars);
            Json& header = headers[std::size_t(i)];
            header["isRepeatOpen"] = signs.open;
            header["repeatClose"] = signs.plays - 1;
            header["repeatAlternative"] = signs.endings;
            for (const auto& [key, name] :
                 {std::pair("direction", signs.target), std::pair("fromDirection", signs.jump)})
                if (!name.empty()) {
                    Json sign = zoza::templateFor("DirectionSign");
                    sign["name"] = name;
                    header[key] = sign;
                }
        }
    };
}

// The signs as a GPIF master bar holds them.
std::function<QString(int bar)> gpifSigns(const Repeats& repeats, int bars)
{
    return [repeats, bars](int bar) {
        const Signs signs = repeats(bar, bars);
        QString xml;
        if (signs.open || signs.plays > 0)
            xml += QStringLiteral("<Repeat start=\"%1\" end=\"%2\" count=\"%3\"/>")
                       .arg(QLatin1String(signs.open ? "true" : "false"),
                            QLatin1String(signs.plays > 0 ? "true" : "false"))
                       .arg(signs.plays);
        QStringList endings;
        for (int pass = 1; pass <= 8; ++pass)
            if ((signs.endings >> (pass - 1)) & 1)
                endings << QString::number(pass);
        if (!endings.isEmpty())
            xml +=
                QStringLiteral("<AlternateEndings>%1</AlternateEndings>").arg(endings.join(QLatin1Char(' ')));
        // "Da Segno al Fine" is named DaSegnoAlFine.
        const auto named = [](const std::string& name) {
            return QString::fromStdString(name)
                .replace(QStringLiteral(" al "), QStringLiteral("Al"))
                .remove(QLatin1Char(' '));
        };
        if (!signs.target.empty() || !signs.jump.empty()) {
            xml += QStringLiteral("<Directions>");
            if (!signs.target.empty())
                xml += QStringLiteral("<Target>%1</Target>").arg(named(signs.target));
            if (!signs.jump.empty())
                xml += QStringLiteral("<Jump>%1</Jump>").arg(named(signs.jump));
            xml += QStringLiteral("</Directions>");
        }
        return xml;
    };
}

// A GPIF score of `bars` bars of shared beats with the signs of `repeats`.
QByteArray gpifRepeated(int bars, const Repeats& repeats)
{
    GpifExtras extras;
    extras.masterBar = gpifSigns(repeats, bars);
    return gpifShape(bars, Packing::SharedBeats, extras);
}

// Slides in and out on every note (GP5).
Dress slidesInAndOut()
{
    return everyNote([](Json& e) {
        e["slides"] = Json::array(
            {Json{{"$enum", "SlideType"}, {"value", -1}}, Json{{"$enum", "SlideType"}, {"value", 3}}});
    });
}

// A GPIF score of `tracks` tracks of `bars` bars, each bar a section of a
// text of `textBytes` letters.
QByteArray gpifSections(int tracks, int bars, int textBytes)
{
    GpifExtras extras;
    extras.tracks = tracks;
    const QString text(textBytes, QLatin1Char('a'));
    extras.masterBar = [text](int) {
        return QStringLiteral("<Section><Letter>A</Letter><Text>%1</Text></Section>").arg(text);
    };
    return gpifShape(bars, Packing::OneBar, extras);
}

// Three bars: the middle one a section of a text of `textBytes` letters,
// repeated `inner` times within a repeat of all three played `outer` times.
QByteArray gpifSectionHeardAgainAndAgain(int textBytes, int inner, int outer)
{
    GpifExtras extras;
    const QString text(textBytes, QLatin1Char('b'));
    extras.masterBar = [=](int bar) {
        if (bar == 0)
            return QStringLiteral("<Repeat start=\"true\" end=\"false\" count=\"0\"/>");
        if (bar == 1)
            return QStringLiteral("<Repeat start=\"true\" end=\"true\" count=\"%1\"/>"
                                  "<Section><Letter>A</Letter><Text>%2</Text></Section>")
                .arg(inner)
                .arg(text);
        return QStringLiteral("<Repeat start=\"false\" end=\"true\" count=\"%1\"/>").arg(outer);
    };
    return gpifShape(3, Packing::OneBar, extras);
}

// `lines` lines of lyrics of a syllable for every beat of a GPIF score of
// `bars` bars of sixteenths.
QByteArray gpifLyrics(int bars, int lines)
{
    GpifExtras extras;
    extras.track = QStringLiteral("<Lyrics>");
    for (int l = 0; l < lines; ++l) {
        extras.track += QStringLiteral("<Line><Text>");
        for (int w = 0; w < bars * 16; ++w)
            extras.track += QStringLiteral("l%1 ").arg((w * 7 + l) % 1000);
        extras.track += QStringLiteral("</Text><Offset>0</Offset></Line>");
    }
    extras.track += QStringLiteral("</Lyrics>");
    return gpifShape(bars, Packing::SharedBeats, extras);
}

// Six-note chords of vibrato in every bar, all bars one.
QByteArray gpifVibratoChords(int bars)
{
    GpifExtras extras;
    extras.notesPerBeat = 6;
    extras.noteExtra = QStringLiteral("<Vibrato>Slight</Vibrato>");
    return gpifShape(bars, Packing::OneBar, extras);
}

// ---- Opening a file in a fresh copy of the program ------------------------

// What a fresh copy of the program took to open a file.
struct Opened {
    long long peak = 0;    // the copy's resident peak, its own base included
    long long base = 0;    // what the copy held before it opened the file
    long long counted = 0; // what the program held as the open began and the most the open held
    QString refusal;       // the box that stopped the open, when one did
};

// What a copy opens a file under: stand-ins for the machine's physical
// memory and for the file's CPU time (0: the machine's own, the file's own).
struct Limits {
    unsigned long long machine = 0;
    double cpuSeconds = 0;
};

// Opens the file in a fresh copy of this test program, which holds the
// window and all it builds as the program does.
Opened openedInFreshCopy(const QByteArray& bytes, const char* suffix, const Limits& limits = {})
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("score.") + QLatin1String(suffix));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    ensureWindowTestApplication();
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZOZA_OPENED_SCORE"), path);
    environment.insert(QStringLiteral("ZOZA_MACHINE_BYTES"), QString::number(limits.machine));
    environment.insert(QStringLiteral("ZOZA_CPU_SECONDS"), QString::number(limits.cpuSeconds));
    copy.setProcessEnvironment(environment);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=OpenMemory.DISABLED_Open"),
                QStringLiteral("--gtest_also_run_disabled_tests")});
    copy.waitForFinished(600000);
    Opened opened;
    for (const QByteArray& line : copy.readAllStandardOutput().split('\n')) {
        if (line.startsWith("refused "))
            opened.refusal = QString::fromUtf8(line.mid(8));
        else
            std::sscanf(line.constData(), "took peak %lld base %lld counted %lld", &opened.peak, &opened.base,
                        &opened.counted);
    }
    return opened;
}

long long peakResidentBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtoll(line + 6, nullptr, 10);
    std::fclose(status);
    return kib * 1024;
}

long long countedByTheOpen = 0;

void seeAccount(const zoza::OpenAccount& account)
{
    countedByTheOpen = account.programBytes() + account.mostHeldBytes();
}

} // namespace

// Run by openedInFreshCopy in a copy of the program: opens the score as the
// user does and waits for all that the open sets going.
TEST(OpenMemory, DISABLED_Open)
{
    const char* path = std::getenv("ZOZA_OPENED_SCORE");
    ASSERT_NE(path, nullptr);
    zoza::setPhysicalMemoryForTests(std::strtoull(std::getenv("ZOZA_MACHINE_BYTES"), nullptr, 10));
    zoza::setOpenCpuAllowanceForTests(std::strtod(std::getenv("ZOZA_CPU_SECONDS"), nullptr));
    zoza::setOpenAccountEndedForTests(&seeAccount);
    // As the program's own start does.
    zoza::platform::tuneHeapForDocuments();
    WindowTest fixture;
    const ModalRecorder boxes;
    const auto window = fixture.makeWindow();
    window->show();
    // Waits as the program's event loop does, without spinning: the time a
    // test spends asking would count as the program's.
    QElapsedTimer clock;
    clock.start();
    const auto idleWhile = [&clock](const std::function<bool()>& busy) {
        while (busy() && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    // The window as the program shows it before it opens anything: settled
    // and painted.
    idleWhile([&clock] { return clock.elapsed() < 500; });
    window->grab();
    const long long base = peakResidentBytes();
    window->load(QFile::decodeName(path), true);
    idleWhile([&window] { return window->loading; });
    if (!window->documents->loadError().isEmpty()) {
        std::printf("refused %s\n", QString(window->documents->loadError())
                                        .replace(QLatin1Char('\n'), QLatin1Char(' '))
                                        .toUtf8()
                                        .constData());
    } else {
        idleWhile([&window] { return !window->transport->wholeSequenceKept(); });
        ASSERT_TRUE(window->transport->wholeSequenceKept());
        // The first page painted.
        window->grab();
    }
    std::printf("took peak %lld base %lld counted %lld\n", peakResidentBytes(), base, countedByTheOpen);
}

namespace {

struct Shape {
    const char* name;
    const char* suffix;
    std::function<QByteArray()> make;
};

// Prints what the open of each shape took beside what its account counted.
void report(const Shape& shape, const QByteArray& bytes, const Opened& opened)
{
    std::printf("%-40s %7lld KB  base %4lld MiB  counted %6lld MiB  peak %6lld MiB  %s\n", shape.name,
                (long long)(bytes.size() + 1023) / 1024, opened.base / mebibyte, opened.counted / mebibyte,
                opened.peak / mebibyte, opened.refusal.toUtf8().constData());
    std::fflush(stdout);
}

// A marker on every bar.
void markers(Json& song)
{
    int bar = 0;
    for (Json& header : song["measureHeaders"]) {
        Json marker = zoza::templateFor("Marker");
        marker["title"] = "Section " + std::to_string(++bar);
        header["marker"] = marker;
    }
}

// A line of lyrics of a word for every beat of the first track.
void lyrics(Json& song)
{
    std::string words;
    const std::size_t beats = song["measureHeaders"].size() * 16;
    for (std::size_t w = 0; w < beats; ++w)
        words += "la" + std::to_string(w % 10) + " ";
    song["lyrics"]["trackChoice"] = 1;
    song["lyrics"]["lines"][0]["lyrics"] = words;
}

} // namespace

// A score of each kind of object opens taking no more than its account held
// for it, within a tenth: a score of plain notes, of chords, two staves,
// strings refitted, beats shared or written out, of each effect, chord
// diagram, mix-table change, text, marker and lyric, in either format that
// holds it, and of bars heard in an order of their own. The account counts
// what each holds as it is held: none escapes it.
TEST(OpenMemory, EveryKindOfObjectTakesNoMoreThanItsAccountHeld)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's own memory swamps what a score takes";
    const auto onNotes = [](const char* properties) {
        GpifExtras extras;
        extras.note = QLatin1String(properties);
        return extras;
    };
    const auto onBeats = [](const char* xml) {
        GpifExtras extras;
        extras.beat = QLatin1String(xml);
        return extras;
    };
    const Shape shapes[] = {
        {"GP5 plain notes", "gp5", [] { return gp5Shape(4, 400, nullptr); }},
        {"GP5 six-note chords", "gp5", [] { return gp5Shape(2, 400, nullptr, 6); }},
        {"GP5 bends", "gp5",
         [] { return gp5Shape(2, 400, everyNote([](Json& e) { e["bend"] = bend(3); })); }},
        {"GP5 slides", "gp5",
         [] {
             return gp5Shape(2, 400, everyNote([](Json& e) {
                                 e["slides"] = Json::array({Json{{"$enum", "SlideType"}, {"value", 1}}});
                             }));
         }},
        {"GP5 slides in and out", "gp5",
         [] {
             return gp5Shape(2, 400, everyNote([](Json& e) {
                                 e["slides"] = Json::array({Json{{"$enum", "SlideType"}, {"value", -1}},
                                                            Json{{"$enum", "SlideType"}, {"value", 3}}});
                             }));
         }},
        {"GP5 harmonics", "gp5",
         [] {
             return gp5Shape(
                 2, 400, everyNote([](Json& e) { e["harmonic"] = zoza::templateFor("NaturalHarmonic"); }));
         }},
        {"GP5 grace notes", "gp5",
         [] {
             return gp5Shape(2, 400,
                             everyNote([](Json& e) { e["grace"] = zoza::templateFor("GraceEffect"); }));
         }},
        {"GP5 trills", "gp5",
         [] {
             return gp5Shape(2, 400, everyNote([](Json& e) {
                                 Json trill = zoza::templateFor("TrillEffect");
                                 trill["fret"] = 5;
                                 trill["duration"]["value"] = 32;
                                 e["trill"] = trill;
                             }));
         }},
        {"GP5 tremolo picking", "gp5",
         [] {
             return gp5Shape(2, 400, everyNote([](Json& e) {
                                 Json picking = zoza::templateFor("TremoloPickingEffect");
                                 picking["duration"]["value"] = 32;
                                 e["tremoloPicking"] = picking;
                             }));
         }},
        {"GP5 tremolo bar", "gp5",
         [] {
             return gp5Shape(2, 400, [](Json& beat, int, int) {
                 Json bar = bend(3);
                 bar["type"]["value"] = 6;
                 beat["effect"]["tremoloBar"] = bar;
             });
         }},
        {"GP5 chord diagrams", "gp5",
         [] {
             return gp5Shape(2, 400,
                             [](Json& beat, int bar, int) { beat["effect"]["chord"] = chordDiagram(bar); });
         }},
        {"GP5 mix-table changes", "gp5",
         [] {
             return gp5Shape(2, 400,
                             [](Json& beat, int, int b) { beat["effect"]["mixTableChange"] = wah(b); });
         }},
        {"GP5 vibrato", "gp5",
         [] { return gp5Shape(2, 400, everyNote([](Json& e) { e["vibrato"] = true; })); }},
        {"GP5 fade-in", "gp5",
         [] { return gp5Shape(2, 1000, [](Json& beat, int, int) { beat["effect"]["fadeIn"] = true; }); }},
        {"GP5 texts", "gp5",
         [] {
             return gp5Shape(2, 400, [](Json& beat, int bar, int) {
                 beat["text"] = "text of bar " + std::to_string(bar);
             });
         }},
        {"GP5 markers", "gp5", [] { return gp5Shape(2, 1000, nullptr, 1, markers); }},
        {"GP5 lyrics", "gp5", [] { return gp5Shape(2, 1000, nullptr, 1, lyrics); }},
        {"GPIF shared beats", "gp", [] { return gpifShape(1500, Packing::SharedBeats); }},
        {"GPIF beats written out", "gp", [] { return gpifShape(1000, Packing::WrittenOut); }},
        {"GPIF two staves", "gp",
         [] {
             GpifExtras extras;
             extras.staves = 2;
             return gpifShape(1000, Packing::SharedBeats, extras);
         }},
        {"GPIF strings refitted", "gp",
         [] {
             GpifExtras extras;
             extras.notesPerBeat = 2;
             extras.oneString = true;
             return gpifShape(1500, Packing::SharedBeats, extras);
         }},
        {"GPIF bends", "gp",
         [=] { return gpifShape(1500, Packing::SharedBeats, onNotes(bendProperties().toLatin1())); }},
        {"GPIF harmonics", "gp",
         [=] {
             return gpifShape(1500, Packing::SharedBeats,
                              onNotes("<Property name=\"HarmonicType\"><HType>Natural</HType></Property>"));
         }},
        {"GPIF trills", "gp",
         [] {
             GpifExtras extras;
             extras.noteExtra = QStringLiteral("<Trill>90</Trill>");
             return gpifShape(1500, Packing::SharedBeats, extras);
         }},
        {"GPIF tremolo picking", "gp",
         [=] { return gpifShape(1500, Packing::SharedBeats, onBeats("<Tremolo>1/8</Tremolo>")); }},
        {"GPIF chords", "gp",
         [] {
             GpifExtras extras;
             extras.beat = QStringLiteral("<Chord>0</Chord>");
             extras.trackProperties = chordCollection();
             return gpifShape(800, Packing::SharedBeats, extras);
         }},
        {"GPIF texts", "gp",
         [=] { return gpifShape(1500, Packing::SharedBeats, onBeats("<FreeText>a text</FreeText>")); }},
        {"GPIF sound changes", "gp",
         [] {
             GpifExtras extras;
             extras.track = QStringLiteral("<Sounds><Sound><Name>S</Name><Path>P</Path><Role>R</Role>"
                                           "<MIDI><Program>5</Program></MIDI></Sound></Sounds><Automations>");
             for (int i = 0; i < 1500; ++i)
                 extras.track +=
                     QStringLiteral("<Automation><Type>Sound</Type><Value>P;S;R</Value><Bar>%1</Bar>"
                                    "<Position>0.5</Position></Automation>")
                         .arg(i);
             extras.track += QStringLiteral("</Automations>");
             return gpifShape(1500, Packing::SharedBeats, extras);
         }},
        {"GPIF vibrato", "gp",
         [] {
             GpifExtras extras;
             extras.noteExtra = QStringLiteral("<Vibrato>Slight</Vibrato>");
             return gpifShape(1500, Packing::SharedBeats, extras);
         }},
        {"GPIF fade-in", "gp",
         [=] { return gpifShape(1500, Packing::SharedBeats, onBeats("<Fadding>FadeIn</Fadding>")); }},
        {"GPIF slides", "gp",
         [=] {
             return gpifShape(1500, Packing::SharedBeats,
                              onNotes("<Property name=\"Slide\"><Flags>4</Flags></Property>"));
         }},
        {"GPIF sections", "gp",
         [] {
             GpifExtras extras;
             extras.masterBar = [](int bar) {
                 return QStringLiteral("<Section><Letter>A</Letter><Text>section of bar %1</Text></Section>")
                     .arg(bar);
             };
             return gpifShape(1500, Packing::SharedBeats, extras);
         }},
        {"GPIF lyrics", "gp",
         [] {
             GpifExtras extras;
             extras.track = QStringLiteral("<Lyrics><Line><Text>");
             for (int w = 0; w < 1500 * 16; ++w)
                 extras.track += QStringLiteral("la%1 ").arg(w % 10);
             extras.track += QStringLiteral("</Text></Line></Lyrics>");
             return gpifShape(1500, Packing::SharedBeats, extras);
         }},
        // Playback hears these bars in an order of its own and lays out a
        // copy of them in it, a bar as often as it is heard.
        {"GP5 a long repeat count", "gp5",
         [] { return gp5Shape(2, 200, nullptr, 1, gp5Signs(wholeRepeated(30))); }},
        {"GP5 nested repeats with endings", "gp5",
         [] { return gp5Shape(2, 400, nullptr, 1, gp5Signs(nestedWithEndings)); }},
        {"GP5 directions", "gp5", [] { return gp5Shape(2, 800, nullptr, 1, gp5Signs(directions)); }},
        {"GPIF a long repeat count", "gp", [] { return gpifRepeated(300, wholeRepeated(30)); }},
        {"GPIF nested repeats with endings", "gp", [] { return gpifRepeated(800, nestedWithEndings); }},
        {"GPIF directions", "gp", [] { return gpifRepeated(1500, directions); }},
        // Swung notes are moved in a copy of the copy.
        {"GPIF repeats in triplet feel", "gp",
         [] {
             GpifExtras extras;
             const auto signs = gpifSigns(wholeRepeated(30), 300);
             extras.masterBar = [signs](int bar) {
                 return signs(bar) + QStringLiteral("<TripletFeel>Triplet16th</TripletFeel>");
             };
             return gpifShape(300, Packing::SharedBeats, extras);
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QByteArray bytes = shape.make();
        const Opened opened = openedInFreshCopy(bytes, shape.suffix);
        report(shape, bytes, opened);
        EXPECT_EQ(opened.refusal, QString());
        ASSERT_GT(opened.counted, opened.base);
        EXPECT_LT(opened.peak, opened.counted * 11 / 10);
    }
}

// Small files of the kinds that took far more than the estimate that came
// before the account, or less: long texts on many tracks, a text heard
// through nested repeats, slides to the next note and slides in and out
// under a repeat (which playback plays as moving notes), vibrato chords,
// grace notes under a repeat and lyrics of many lines. On a machine that
// allows 256 MB for one score, each opens within that share or is stopped
// with the figure, and the program's peak never passes its base by more
// than the share and a tenth: the open is stopped as it passes the share,
// and what it built is freed.
TEST(OpenMemory, EveryKindOpensWithinTheMachinesShareOrIsStoppedWithTheFigure)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's own memory swamps what a score takes";
    const long long share = 256 * mebibyte;
    const Limits limits{4 * share, 0};
    const Shape shapes[] = {
        {"long texts on 64 tracks", "gp", [] { return gpifSections(64, 8, 512 << 10); }},
        {"a text heard 10,000 times", "gp", [] { return gpifSectionHeardAgainAndAgain(50 << 10, 100, 100); }},
        {"slides to the next note", "gp",
         [] {
             GpifExtras extras;
             extras.lowestString = true;
             extras.note = QStringLiteral("<Property name=\"Slide\"><Flags>2</Flags></Property>");
             return gpifShape(3000, Packing::OneBar, extras);
         }},
        {"slides in and out under a repeat", "gp5",
         [] { return gp5Shape(1, 270, slidesInAndOut(), 1, gp5Signs(wholeRepeated(40))); }},
        {"vibrato chords", "gp", [] { return gpifVibratoChords(600); }},
        {"grace notes under a repeat", "gp5",
         [] {
             return gp5Shape(1, 160,
                             everyNote([](Json& e) { e["grace"] = zoza::templateFor("GraceEffect"); }), 1,
                             gp5Signs(wholeRepeated(120)));
         }},
        {"five lines of lyrics", "gp", [] { return gpifLyrics(1200, 5); }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QByteArray bytes = shape.make();
        ASSERT_LT(bytes.size(), 256 << 10);
        const Opened opened = openedInFreshCopy(bytes, shape.suffix, limits);
        report(shape, bytes, opened);
        ASSERT_GT(opened.peak, 0);
        if (!opened.refusal.isEmpty())
            EXPECT_TRUE(opened.refusal.contains(QStringLiteral(
                " MB of memory, more than the 256 MB that this computer allows for one score")))
                << opened.refusal.toStdString();
        EXPECT_LE(opened.peak - opened.base, share * 11 / 10);
    }
}

// Small files shaped to cost much, which took the program to nearly two
// gigabytes: each opens within a gigabyte, taking no more than its account
// held, or is stopped with what it took. A score of the size users open, 8
// tracks of 600 bars of two-note sixteenths in 57 KB, still opens, and so
// does a score of 2,400 bars of vibrato chords in 2 KB, which the estimate
// that came before the account refused, counting every note of its chords
// as playback playing a curve of its own.
TEST(OpenMemory, SmallFilesOpenWithinAGigabyteOrAreStoppedWithTheFigure)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's own memory swamps what a score takes";
    const auto chords = [] {
        GpifExtras extras;
        extras.beat = QStringLiteral("<Chord>0</Chord>");
        extras.trackProperties = chordCollection();
        return extras;
    };
    struct File {
        Shape shape;
        bool opens;
    };
    const File files[] = {
        {{"one bar of chords named 18,400 times", "gp",
          [=] { return gpifShape(18400, Packing::OneBar, chords()); }},
         false},
        {{"one bar of bends named 60,000 times", "gp",
          [] {
              GpifExtras extras;
              extras.note = bendProperties();
              return gpifShape(60000, Packing::OneBar, extras);
          }},
         false},
        {{"7,600 bars of shared beats naming a chord", "gp",
          [=] { return gpifShape(7600, Packing::SharedBeats, chords()); }},
         false},
        {{"9,000 bars of shared beats", "gp", [] { return gpifShape(9000, Packing::SharedBeats); }}, false},
        {{"six-note chords of shared beats", "gp",
          [] {
              GpifExtras extras;
              extras.notesPerBeat = 6;
              return gpifShape(3000, Packing::SharedBeats, extras);
          }},
         false},
        {{"200,000 beats of one bar", "gp", [] { return gpifShape(12500, Packing::OneBar); }}, false},
        // Almost 100,000 bars heard.
        {{"390 bars repeated 256 times", "gp", [] { return gpifRepeated(390, wholeRepeated(256)); }}, false},
        {{"the size users open", "gp",
          [] {
              GpifExtras extras;
              extras.notesPerBeat = 2;
              extras.tracks = 8;
              return gpifShape(600, Packing::SharedBeats, extras);
          }},
         true},
        {{"2,400 bars of vibrato chords", "gp", [] { return gpifVibratoChords(2400); }}, true},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.shape.name);
        const QByteArray bytes = file.shape.make();
        ASSERT_LT(bytes.size(), 256 << 10);
        const Opened opened = openedInFreshCopy(bytes, file.shape.suffix);
        report(file.shape, bytes, opened);
        ASSERT_GT(opened.peak, 0);
        EXPECT_LE(opened.peak, gibibyte * 11 / 10);
        if (!opened.refusal.isEmpty()) {
            EXPECT_FALSE(file.opens) << opened.refusal.toStdString();
            EXPECT_TRUE(opened.refusal.contains(
                QStringLiteral(" MB of memory, more than the 1,024 MB allowed for a file of %1 KB")
                    .arg((bytes.size() + 1023) / 1024)))
                << opened.refusal.toStdString();
            continue;
        }
        EXPECT_LT(opened.peak, opened.counted * 11 / 10);
    }
}

// An open takes its file's time at the most: lyrics of many lines, laid
// out syllable by syllable, took minutes' worth of seconds where nothing
// held an open to a time. Allowed a second, the open of 3,000 bars of five
// lines is stopped, saying so; a score of a few bars opens.
TEST(OpenMemory, AnOpenPastItsTimeIsStoppedWithTheFigure)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "a sanitizer build takes many times the time for any open";
    const Limits limits{0, 1};
    const Opened lyrics = openedInFreshCopy(gpifLyrics(3000, 5), "gp", limits);
    EXPECT_TRUE(lyrics.refusal.contains(QStringLiteral(
        "The score takes longer to open than the 1 second of computing time allowed for a file of ")))
        << lyrics.refusal.toStdString();
    const Opened few = openedInFreshCopy(gpifShape(4, Packing::SharedBeats), "gp", limits);
    EXPECT_EQ(few.refusal, QString());
}

} // namespace open_memory
