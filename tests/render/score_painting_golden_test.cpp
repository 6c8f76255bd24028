// Small scores rendered at 100 % and compared with golden images. When the
// look changes on purpose, regenerate them with tools/update_render_goldens.sh
// (which runs this program with ZOZA_UPDATE_GOLDENS=1) and look at the new
// images before committing them.

#include "painting_fixture.h"

#include "document_access.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace score_painting_golden_test {

using namespace paintfix;
using zoza::Beat;
using zoza::Note;
using zoza::NoteType;
using zoza::Json;

namespace {

// The literal joins the compile-time source directory to the folder, so goldens are found whatever
// the working directory is. The closing slash has to stay, because compareWithGolden appends the
// bare image name.
const QString goldenFolder = QStringLiteral(ZOZA_SOURCE_DIR "/tests/render/golden/");

// The systems' part of the first page.
QRectF systemsRegion(const ScorePage& view)
{
    // Needs at least one system, since front() and back() are undefined on an empty list. The 30
    // px margin is cut at the page edge: a first system at 20 starts the region at 0, not at -10.
    const double top = std::max(0.0, view.systems.front().top - 30);
    const double bottom = view.systemBottom(view.systems.back()) + 20;
    return QRectF(0, top, view.pageWidth, bottom - top);
}

// Pixels whose colour differs by more than a small amount in any channel.
double differingShare(const QImage& a, const QImage& b)
{
    // A pixel counts once however many channels differ, and a difference of exactly 64 still
    // passes. Both images are read at the coordinates of a, so the caller must have checked that
    // the sizes agree.
    long long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                std::abs(qBlue(p) - qBlue(q)) > 64)
                ++differing;
        }
    return double(differing) / (double(a.width()) * a.height());
}

// The ASSERT macros need a void function and leave only this helper, not the calling test, so the
// call stands last in each test.
void compareWithGolden(ScorePage& view, const QString& name)
{
    const QImage image = render(view, systemsRegion(view)).convertToFormat(QImage::Format_RGB32);
    const QString path = goldenFolder + name + QStringLiteral(".png");
    // Only the presence of the variable counts, so even a value of 0 rewrites the images. Nothing
    // is compared in this mode.
    if (qEnvironmentVariableIsSet("ZOZA_UPDATE_GOLDENS")) {
        QDir().mkpath(goldenFolder);
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        return;
    }
    // A file that cannot be loaded gives a null image, which stays null through the conversion and
    // is caught by the next check.
    const QImage golden = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(golden.isNull()) << "missing golden image " << path.toStdString();
    ASSERT_EQ(golden.size(), image.size()) << name.toStdString();
    const double share = differingShare(golden, image);
    // For an image of 800 by 500 pixels the limit allows 1600 differing ones. A failing image goes
    // to the temporary folder, so the golden stays as it was.
    if (share > 0.004)
        image.save(QDir::tempPath() + QStringLiteral("/") + name + QStringLiteral("-actual.png"));
    EXPECT_LE(share, 0.004) << name.toStdString() << ": the actual image is in " << QDir::tempPath().toStdString();
}

// Takes the note by value, so a bent note can be written inline in a beat and the caller's note is
// not changed.
Note withBend(Note n, std::vector<zoza::BendPoint> points)
{
    n.bend = std::move(points);
    return n;
}

class Golden : public ::testing::Test
{
protected:
    void SetUp() override { ensureGuiApp(); }
};

TEST_F(Golden, NotesRhythmTiesAndBends)
{
    auto score = layoutfix::score(3);
    zoza::Track& track = score->tracks[0];
    Note tied = pitch(67);
    tied.type = NoteType::Tied;
    Note ghost = note(2, 3);
    ghost.ghostNote = true;
    Note staccato = pitch(71);
    staccato.staccato = true;
    Beat dotted = beat(960, 4, {pitch(64), pitch(67), pitch(72)});
    dotted.isDotted = true;
    // The dot and the tick length are separate fields and must agree: 960 * 3 / 2 = 1440, which
    // puts the next beat at 2400.
    dotted.durationTicks = 1440;
    std::vector<Beat> first = {dotted, beat(2400, 8, {pitch(66)}), beat(2880, 16, {pitch(68)}),
                               beat(3120, 16, {pitch(70)}), beat(3360, 8, {staccato})};
    int start = 3840;
    for (int i = 0; i < 3; ++i) {
        Beat b = beat(start, 8, {pitch(72 - 2 * i)});
        b.tupletEnters = 3;
        b.tupletTimes = 2;
        // Three eighths in the time of two: 480 * 2 / 3 = 320 ticks, so the triplet runs from 3840
        // to the bar's end at 4800.
        b.durationTicks = 320;
        start += 320;
        first.push_back(b);
    }
    track.bars[0].beats = first;
    Beat bent = beat(4800, 4, {withBend(note(2, 7), {{0, 0}, {6, 4}, {12, 4}})});
    Beat dip = beat(5760, 4, {ghost});
    dip.tremoloBar = {{0, 0}, {12, -8}};
    track.bars[1].beats = {bent, dip, beat(6720, 2, {pitch(67)})};
    // The tied note repeats pitch 67 from the end of the bar before, so its tie crosses the bar
    // line. Beats without notes are rests.
    track.bars[2].beats = {beat(8640, 4, {tied}), beat(9600, 4), beat(10560, 8), beat(11040, 16),
                           beat(11280, 16, {note(6, 0)}), beat(11520, 4, {note(5, 2), note(4, 2)})};
    auto view = laidOut(score);
    compareWithGolden(*view, QStringLiteral("notes"));
}

TEST_F(Golden, BarFurniture)
{
    auto score = layoutfix::score(5);
    layoutfix::fillWithRests(*score);
    zoza::Track& track = score->tracks[0];
    track.bars[0].keySignature = 2;
    track.bars[0].direction = "Segno";
    track.bars[1].isRepeatOpen = true;
    track.bars[1].tripletFeel = zoza::TripletFeel::Eighths;
    track.bars[2].repeatAlternative = 1;
    track.bars[2].repeatClose = 2;
    track.bars[2].fromDirection = "Da Capo al Fine";
    track.bars[3].keySignature = -1;
    track.bars[3].numerator = 3;
    track.bars[3].direction = "Coda";
    track.bars[4].direction = "Fine";
    // Each bar stores its own key signature, so the new key has to be written to the later bars
    // too, or it would not carry on after the change.
    for (zoza::Bar& bar : track.bars)
        if (bar.headerIndex >= 3)
            bar.keySignature = -1;
    auto view = laidOut(score);
    compareWithGolden(*view, QStringLiteral("furniture"));
}

TEST_F(Golden, TablatureWithItsRhythm)
{
    auto score = layoutfix::score(2);
    // Must be a reference: a copy would leave the document, and so the painted score, unchanged.
    Json& settings = score->document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::settings];
    settings[zoza::doc::trackSettings::notation] = false;
    settings[zoza::doc::trackSettings::showRhythm] = true;
    Note staccato = note(2, 3);
    staccato.staccato = true;
    Note trill = note(3, 2);
    trill.trillFret = 4;
    Beat dotted = beat(960, 4, {note(1, 0), note(2, 1)});
    dotted.isDotted = true;
    dotted.durationTicks = 1440;
    std::vector<Beat> beats = {dotted, beat(2400, 8, {note(3, 2)}), beat(2880, 8, {staccato}),
                               beat(3360, 16, {trill}), beat(3600, 16, {note(4, 12)})};
    int start = 3840;
    for (int i = 0; i < 3; ++i) {
        Beat b = beat(start, 8, {note(5, i)});
        b.tupletEnters = 3;
        b.tupletTimes = 2;
        b.durationTicks = 320;
        start += 320;
        beats.push_back(b);
    }
    score->tracks[0].bars[0].beats = beats;
    score->tracks[0].bars[1].beats = {beat(4800, 2, {note(6, 3)}), beat(6720, 4), beat(7680, 4, {note(1, 10)})};
    auto view = laidOut(score);
    compareWithGolden(*view, QStringLiteral("tablature"));
}

TEST_F(Golden, MultitrackSystems)
{
    auto score = layoutfix::score(2, 2);
    layoutfix::fillWithRests(*score);
    score->tracks[1].name = "A bass track with a long name";
    score->tracks[1].stringCount = 4;
    // One pitch per string, highest string first, so the list must have as many entries as
    // stringCount.
    score->tracks[1].tuning = {43, 38, 33, 28};
    score->tracks[1].clefTranspose = 7;
    score->tracks[0].bars[0].beats = {beat(960, 2, {note(1, 0)}), beat(2880, 2, {note(2, 1)})};
    score->tracks[1].bars[0].beats = {beat(960, 1, {note(4, 3)})};
    auto view = laidOut(score, true, true);
    compareWithGolden(*view, QStringLiteral("multitrack"));
}

} // namespace

TEST_F(Golden, DenseEffectBars)
{
    auto view = laidOut(denseEffects());
    compareWithGolden(*view, QStringLiteral("effects"));
}

} // namespace score_painting_golden_test
