// The commit path of the main window: which step a changed document makes,
// and that undo and redo put back the document and the compiled score.

#include "window_fixture.h"

#include "commit_path.h"
#include "effect_commands.h"
#include "lower_pane.h"
#include "track_overview.h"
#include "view_modes.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "score_changes.h"
#include "score_limits.h"
#include "score_page.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidgetItem>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace doc = zoza::doc;

namespace {

zoza::Json& measureIn(zoza::Json& document, int track, int bar)
{
    return document[doc::document::song][doc::song::tracks][size_t(track)][doc::track::measures][size_t(bar)];
}

const zoza::Json& measureAt(const zoza::Json& document, int track, int bar)
{
    return document.at(doc::document::song)
        .at(doc::song::tracks)
        .at(size_t(track))
        .at(doc::track::measures)
        .at(size_t(bar));
}

const zoza::Json& headerAt(const zoza::Json& document, int bar)
{
    return document.at(doc::document::song).at(doc::song::measureHeaders).at(size_t(bar));
}

zoza::Json& firstNote(zoza::Json& measure)
{
    return measure[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0];
}

zoza::Json& headerIn(zoza::Json& document, int bar)
{
    return document[doc::document::song][doc::song::measureHeaders][size_t(bar)];
}

class Commit : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        window = makeWindow();
        install(pieceDocument(8, 3));
    }

    void install(zoza::Json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    zoza::Json document() const { return window->score->document; }

    // The compiled score of a document, to compare with the window's.
    static zoza::Score compiled(zoza::Json document) { return zoza::compileScore(std::move(document)); }

    void expectShows(const zoza::Json& expected, const char* what)
    {
        EXPECT_EQ(window->score->document, expected) << what;
        EXPECT_EQ(window->score->tracks, compiled(expected).tracks) << what;
        EXPECT_EQ(window->score->barCount, compiled(expected).barCount) << what;
    }

    // Undo, redo and undo again of the one step just committed.
    void expectUndoRedoUndo(const zoza::Json& before, const zoza::Json& after, const char* what)
    {
        window->dispatchCommand("Edit_Undo", "Undo");
        expectShows(before, what);
        window->dispatchCommand("Edit_Redo", "Redo");
        expectShows(after, what);
        window->dispatchCommand("Edit_Undo", "Undo");
        expectShows(before, what);
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace

// One table of changes: the kind of step each makes (seen in its cost, which
// is the payload estimate plus the kind's overhead, and in whether the window
// kept its compiled score object), and that undo and redo restore everything.
// A change that keeps the tracks and bars records only the parts it changed
// (measures, measure headers, members of tracks); any other the whole
// document's patches.
TEST_F(Commit, ChangesAreClassifiedAndUndoneExactly)
{
    enum Kind { Nothing, Parts, WholeDocument };
    struct Case {
        const char* what;
        std::function<void(zoza::Json&)> change;
        Kind kind;
        std::vector<const char*> parts; // JSON pointers of the changed parts
        int bars = 8;                   // of the three tracks of the score changed
    };
    const Case cases[] = {
        {"an unchanged document", [](zoza::Json&) {}, Nothing, {}},
        {"a fret",
         [](zoza::Json& d) { firstNote(measureIn(d, 0, 3))[doc::note::value] = 12; },
         Parts,
         {"/song/tracks/0/measures/3"}},
        {"frets in two tracks",
         [](zoza::Json& d) {
             firstNote(measureIn(d, 0, 1))[doc::note::value] = 7;
             firstNote(measureIn(d, 2, 6))[doc::note::velocity] = 40;
         },
         Parts,
         {"/song/tracks/0/measures/1", "/song/tracks/2/measures/6"}},
        {"a beat removed from a measure",
         [](zoza::Json& d) { measureIn(d, 1, 2)[doc::measure::voices][0][doc::voice::beats].erase(3); },
         Parts,
         {"/song/tracks/1/measures/2"}},
        {"a time signature",
         [](zoza::Json& d) {
             headerIn(d, 2)[doc::measureHeader::timeSignature][doc::timeSignature::numerator] = 3;
         },
         Parts,
         {"/song/measureHeaders/2"}},
        {"a track name",
         [](zoza::Json& d) { d[doc::document::song][doc::song::tracks][1][doc::track::name] = "Bass"; },
         Parts,
         {"/song/tracks/1/name"}},
        {"a measure and a header together",
         [](zoza::Json& d) {
             firstNote(measureIn(d, 0, 0))[doc::note::value] = 1;
             headerIn(d, 5)[doc::measureHeader::hasDoubleBar] = true;
         },
         Parts,
         {"/song/tracks/0/measures/0", "/song/measureHeaders/5"}},
        {"the song's title",
         [](zoza::Json& d) { d[doc::document::song][doc::song::title] = "Another"; },
         Parts,
         {"/song/title"}},
        // Long enough for its measures to be compared in several runs side
        // by side: the first and last measures and one between runs.
        {"measures far apart in a long score",
         [](zoza::Json& d) {
             firstNote(measureIn(d, 0, 0))[doc::note::value] = 5;
             firstNote(measureIn(d, 1, 199))[doc::note::value] = 6;
             firstNote(measureIn(d, 1, 200))[doc::note::value] = 7;
             firstNote(measureIn(d, 2, 399))[doc::note::value] = 8;
             d[doc::document::song][doc::song::tracks][2][doc::track::name] = "Last";
         },
         Parts,
         {"/song/tracks/0/measures/0", "/song/tracks/1/measures/199", "/song/tracks/1/measures/200",
          "/song/tracks/2/measures/399", "/song/tracks/2/name"},
         400},
        {"a track removed",
         [](zoza::Json& d) { d[doc::document::song][doc::song::tracks].erase(2); },
         WholeDocument,
         {}},
    };
    for (const Case& c : cases) {
        install(pieceDocument(c.bars, 3));
        const zoza::Json before = document();
        zoza::Json after = before;
        c.change(after);
        const zoza::Score* compiledBefore = window->score.get();
        window->commitPath->commitDocument("Edit", after, {0, 1, 0, 0, 1});
        if (c.kind == Nothing) {
            EXPECT_EQ(window->history.count(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(window->history.count(), 1) << c.what;
        std::size_t expectedCost = 0;
        if (c.kind == Parts) {
            for (const char* part : c.parts) {
                const zoza::Json::json_pointer pointer(part);
                expectedCost += estimateJsonBytes(before.at(pointer)) + estimateJsonBytes(after.at(pointer));
            }
            expectedCost += undoOverhead::perMeasure;
            EXPECT_EQ(window->score.get(), compiledBefore) << c.what << ": parts replaced in place";
        } else {
            expectedCost = estimateJsonBytes(zoza::Json::diff(before, after)) +
                           estimateJsonBytes(zoza::Json::diff(after, before)) + undoOverhead::wholeDocument;
            EXPECT_NE(window->score.get(), compiledBefore) << c.what << ": a new compiled score";
        }
        EXPECT_EQ(window->history.entryCost(0), expectedCost) << c.what;
        expectShows(compiled(after).document, c.what);
        EXPECT_EQ(window->score->title, compiled(after).title) << c.what;
        EXPECT_TRUE(window->isWindowModified()) << c.what;

        window->dispatchCommand("Edit_Undo", "Undo");
        expectShows(before, c.what);
        EXPECT_FALSE(window->isWindowModified()) << c.what;
        window->dispatchCommand("Edit_Redo", "Redo");
        expectShows(compiled(after).document, c.what);
        window->dispatchCommand("Edit_Undo", "Undo");
        expectShows(before, c.what);
    }
}

// A step of parts puts back exactly the parts it changed, compiling what
// they reach: the bars of a changed header in every track, every bar of a
// track whose strings changed; a part that does not compile or lies outside
// the score changes nothing and records nothing.
TEST_F(Commit, PartsOfTheDocument)
{
    const zoza::Json before = document();
    zoza::editing::ScoreDraft draft(window->score->document);
    draft.song(doc::song::title) = "Parts";
    draft.header(4)[doc::measureHeader::timeSignature][doc::timeSignature::numerator] = 3;
    zoza::Json& strings = draft.track(1, doc::track::strings);
    strings.push_back(strings.back());
    firstNote(draft.measure(2, 6))[doc::note::value] = 9;
    draft.header(0); // asked for but unchanged: not recorded
    zoza::editing::ScoreChanges changes = draft.take();
    EXPECT_EQ(changes.headers.size(), 1u);
    zoza::Json after = before;
    after[doc::document::song][doc::song::title] = "Parts";
    headerIn(after, 4)[doc::measureHeader::timeSignature][doc::timeSignature::numerator] = 3;
    after[doc::document::song][doc::song::tracks][1][doc::track::strings] = strings;
    firstNote(measureIn(after, 2, 6))[doc::note::value] = 9;

    window->commitPath->commitChanges("Parts", std::move(changes), {2, 6, 0, 0, 1});
    ASSERT_EQ(window->history.count(), 1);
    expectShows(after, "redo");
    EXPECT_EQ(window->score->title, "Parts");
    EXPECT_EQ(window->score->tracks[1].stringCount, 7);
    window->dispatchCommand("Edit_Undo", "Undo");
    expectShows(before, "undo");
    EXPECT_EQ(window->score->tracks[1].stringCount, 6);
    window->dispatchCommand("Edit_Redo", "Redo");
    expectShows(after, "redo again");

    // A header that does not compile: the document and the score stay.
    const zoza::Json current = document();
    zoza::editing::ScoreDraft broken(window->score->document);
    broken.header(2)[doc::measureHeader::timeSignature][doc::timeSignature::numerator] = 0;
    firstNote(broken.measure(0, 2))[doc::note::value] = 4;
    EXPECT_THROW(window->commitPath->commitChanges("Broken", broken.take(), {0, 2, 0, 0, 1}),
                 std::runtime_error);
    EXPECT_EQ(window->history.count(), 1);
    expectShows(current, "refused");

    // A bar outside the score.
    zoza::editing::ScoreChanges outside;
    outside.measures.emplace(std::pair{0, 8}, measureAt(current, 0, 7));
    EXPECT_THROW(window->commitPath->commitChanges("Outside", std::move(outside), {0, 0, 0, 0, 1}),
                 std::runtime_error);
    EXPECT_EQ(window->history.count(), 1);
}

TEST_F(Commit, MeasureLocalDocuments)
{
    const zoza::Json before = document();
    // Unchanged measures record nothing.
    window->scorePage->currentTrack = 1;
    window->scorePage->cursorBar = 4;
    window->commitPath->commitDocument("Edit", window->commitPath->localEditDocument(), {1, 4, 0, 0, 1});
    EXPECT_EQ(window->history.count(), 0);

    // A selection made backwards copies exactly its bars, with the track's
    // other members for the edit to read.
    window->scorePage->selectionActive = true;
    window->scorePage->selectionAnchor = {5, 0};
    window->scorePage->selectionEnd = {3, 0};
    zoza::Json local = window->commitPath->localEditDocument();
    EXPECT_TRUE(local.at(doc::document::localMeasures).get<bool>());
    const zoza::Json& tracks = local.at(doc::document::song).at(doc::song::tracks);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(tracks.at(0).is_null());
    const zoza::Json& measures = tracks.at(1).at(doc::track::measures);
    ASSERT_EQ(measures.size(), 6u);
    for (size_t b = 0; b < 6; ++b)
        EXPECT_EQ(measures.at(b).is_null(), b < 3) << b;
    EXPECT_EQ(tracks.at(1).at(doc::track::strings),
              before.at(doc::document::song).at(doc::song::tracks).at(1).at(doc::track::strings));

    // Two changed bars make one per-measure step touching both.
    firstNote(measureIn(local, 1, 3))[doc::note::value] = 9;
    firstNote(measureIn(local, 1, 5))[doc::note::value] = 10;
    window->scorePage->selectionActive = false;
    window->commitPath->commitDocument("Edit", std::move(local), {1, 5, 0, 0, 1});
    ASSERT_EQ(window->history.count(), 1);
    zoza::Json expected = before;
    firstNote(measureIn(expected, 1, 3))[doc::note::value] = 9;
    firstNote(measureIn(expected, 1, 5))[doc::note::value] = 10;
    expectShows(expected, "after the commit");
    EXPECT_EQ(window->scorePage->currentTrack, 1);
    EXPECT_EQ(window->scorePage->cursorBar, 5);

    // localMeasuresDocument builds the same shape from a map.
    std::map<int, zoza::Json> changed;
    changed[2] = measureIn(expected, 0, 2);
    firstNote(changed[2])[doc::note::value] = 0;
    window->commitPath->commitDocument(
        "Edit", zoza::window::CommitPath::localMeasuresDocument(0, std::move(changed)), {0, 2, 0, 0, 1});
    EXPECT_EQ(window->history.count(), 2);
    window->dispatchCommand("Edit_Undo", "Undo");
    window->dispatchCommand("Edit_Undo", "Undo");
    expectShows(before, "after both undos");
}

TEST_F(Commit, ADocumentThatDoesNotCompileRecordsNothing)
{
    const zoza::Json before = document();
    zoza::Json broken = before;
    // A measure of three voices, and a track with one measure too many.
    measureIn(broken, 0, 1)[doc::measure::voices].push_back(zoza::templateFor("Voice"));
    EXPECT_THROW(window->commitPath->commitDocument("Edit", broken, {0, 1, 0, 0, 1}), std::runtime_error);
    broken = before;
    broken[doc::document::song][doc::song::tracks][0][doc::track::measures].push_back(
        measureIn(broken, 0, 7));
    EXPECT_THROW(window->commitPath->commitDocument("Edit", broken, {0, 1, 0, 0, 1}), std::exception);
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(window->score->document, before);
}

TEST_F(Commit, AWholeDocumentStepClampsTheCursorIntoTheScore)
{
    zoza::Json fewer = document();
    fewer[doc::document::song][doc::song::tracks].erase(2);
    window->commitPath->commitDocument("Remove track", std::move(fewer), {2, 9, 0, 7, 9});
    EXPECT_EQ(window->scorePage->currentTrack, 1);
    EXPECT_EQ(window->scorePage->cursorBar, 7);
    EXPECT_EQ(window->scorePage->cursorString, 6);
    EXPECT_EQ(window->scorePage->cursorBeat, 4); // the end of the voice's four beats
}

TEST_F(Commit, SingleMeasureSteps)
{
    const zoza::Json before = document();
    zoza::Json measure = measureAt(before, 2, 6);
    window->commitPath->commitSingleMeasure("Enter fret", 2, 6, measure, {2, 6, 0, 0, 1}, false);
    EXPECT_EQ(window->history.count(), 0);

    const zoza::Bar oldRecord = window->score->tracks[2].bars[6];
    firstNote(measure)[doc::note::value] = 5;
    window->scorePage->cursorBar = 1;
    window->commitPath->commitSingleMeasure("Enter fret", 2, 6, measure, {2, 6, 0, 1, 3}, false);
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryCost(0), estimateJsonBytes(measureAt(before, 2, 6)) +
                                                estimateJsonBytes(measure) + undoOverhead::singleMeasure);
    const zoza::Bar newRecord = window->score->tracks[2].bars[6];
    EXPECT_EQ(newRecord.beats[0].notes[0].fret, 5);
    EXPECT_EQ(window->scorePage->currentTrack, 2);
    EXPECT_EQ(window->scorePage->cursorString, 3);

    window->dispatchCommand("Edit_Undo", "Undo");
    EXPECT_EQ(window->score->document, before);
    EXPECT_EQ(window->score->tracks[2].bars[6], oldRecord);
    EXPECT_EQ(window->scorePage->currentTrack, 0); // the cursor at commit time
    EXPECT_EQ(window->scorePage->cursorBar, 1);
    window->dispatchCommand("Edit_Redo", "Redo");
    EXPECT_EQ(window->score->tracks[2].bars[6], newRecord);
    EXPECT_EQ(measureIn(window->score->document, 2, 6), measure);

    // A measure that does not compile is refused before anything changes.
    zoza::Json broken = measure;
    broken[doc::measure::voices].push_back(zoza::templateFor("Voice"));
    EXPECT_THROW(window->commitPath->commitSingleMeasure("Enter fret", 2, 6, broken, {2, 6, 0, 0, 1}, false),
                 std::runtime_error);
    EXPECT_EQ(window->history.count(), 1);
}

// Mend: applying a one-measure step compiled the bar only after writing the
// document, so a failure left the document holding a measure that the
// compiled score and the history knew nothing of.
TEST_F(Commit, AOneMeasureStepThatFailsChangesNothing)
{
    const zoza::Json before = document();
    const zoza::Bar record = window->score->tracks[1].bars[2];
    zoza::Json broken = measureAt(before, 1, 2);
    broken[doc::measure::voices].push_back(zoza::templateFor("Voice"));
    EXPECT_THROW(window->commitPath->applyMeasure(1, 2, broken, true, false), std::runtime_error);
    EXPECT_EQ(window->score->document, before);
    EXPECT_EQ(window->score->tracks[1].bars[2], record);

    MainWindow::MeasureStep step;
    step.label = "Enter fret";
    step.track = 1;
    step.bar = 2;
    step.before = measureAt(before, 1, 2);
    step.after = broken;
    EXPECT_THROW(window->commitPath->pushMeasureStep(std::move(step)), std::runtime_error);
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(window->score->document, before);
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(Commit, CommandBuiltMeasureSteps)
{
    const zoza::Json before = document();
    MainWindow::MeasureStep step;
    step.label = "Tie note";
    step.track = 0;
    step.bar = 4;
    step.before = measureAt(before, 0, 4);
    step.after = step.before;
    firstNote(step.after)[doc::note::type][doc::enumeration::value] = 2;
    step.voice = 0;
    step.beatBefore = 2;
    step.beatAfter = 1;
    step.stringAfter = 4;
    step.overhead = undoOverhead::tieNote;
    std::vector<bool> applied;
    step.afterwards = [&applied](bool redo) { applied.push_back(redo); };
    const std::size_t payload = estimateJsonBytes(step.before) + estimateJsonBytes(step.after);
    window->commitPath->pushMeasureStep(step);
    EXPECT_EQ(window->history.entryCost(0), payload + undoOverhead::tieNote);
    EXPECT_EQ(window->scorePage->cursorBeat, 1);
    EXPECT_EQ(window->scorePage->cursorString, 4);
    EXPECT_EQ(window->score->tracks[0].bars[4].beats[0].notes[0].type, zoza::NoteType::Tied);
    window->dispatchCommand("Edit_Undo", "Undo");
    EXPECT_EQ(window->scorePage->cursorBeat, 2);
    EXPECT_EQ(window->score->document, before);
    EXPECT_EQ(applied, (std::vector<bool>{true, false}));
}

// Mend: a group left open by a command that threw swallowed every later
// edit. The scope guard closes it: the applied edit is one step, the window
// shows the change, and the next edit is recorded on its own.
TEST_F(Commit, AGroupOpenedByAFailingCommandIsClosed)
{
    const zoza::Json before = document();
    const auto command = [this, &before] {
        UndoMacroScope group(window->history, "Grace note");
        zoza::Json measure = measureAt(before, 0, 0);
        firstNote(measure)[doc::note::value] = 3;
        window->commitPath->commitSingleMeasure("Grace note", 0, 0, std::move(measure), {0, 0, 0, 0, 1},
                                                false);
        throw std::runtime_error("Score value out of bounds");
    };
    EXPECT_THROW(command(), std::runtime_error);
    EXPECT_FALSE(window->history.macroOpen());
    EXPECT_EQ(window->history.count(), 1);
    EXPECT_TRUE(window->isWindowModified());

    zoza::Json measure = measureAt(before, 0, 1);
    firstNote(measure)[doc::note::value] = 4;
    window->commitPath->commitSingleMeasure("Enter fret", 0, 1, std::move(measure), {0, 1, 0, 0, 1}, false);
    EXPECT_EQ(window->history.count(), 2);
    window->dispatchCommand("Edit_Undo", "Undo");
    window->dispatchCommand("Edit_Undo", "Undo");
    EXPECT_EQ(window->score->document, before);
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(Commit, HeaderSteps)
{
    const zoza::Json before = document();
    std::map<int, zoza::Json> headers;
    for (int bar : {1, 4})
        headers[bar] = headerAt(before, bar);
    window->commitPath->commitHeaders("Edit section marker", headers);
    EXPECT_EQ(window->history.count(), 0);

    zoza::Json marker = zoza::templateFor("Marker");
    marker[doc::marker::title] = "Chorus";
    headers[4][doc::measureHeader::marker] = marker;
    window->scorePage->cursorBar = 6;
    window->commitPath->commitHeaders("Edit section marker", headers);
    ASSERT_EQ(window->history.count(), 1);
    // Only header 4 is held: 48 per map and per entry besides the headers.
    EXPECT_EQ(window->history.entryCost(0), 48 + 48 + estimateJsonBytes(headerAt(before, 4)) + 48 + 48 +
                                                estimateJsonBytes(headers[4]) + undoOverhead::headers);
    EXPECT_EQ(window->score->tracks[1].bars[4].markerTitle, "Chorus");
    EXPECT_EQ(window->overview->horizontalHeaderItem(4)->toolTip(), "Chorus");

    window->dispatchCommand("Edit_Undo", "Undo");
    EXPECT_EQ(window->score->document, before);
    EXPECT_FALSE(window->score->tracks[1].bars[4].hasMarker);
    EXPECT_EQ(window->overview->horizontalHeaderItem(4)->toolTip(), "");
    EXPECT_EQ(window->scorePage->cursorBar, 6); // the cursor stays
}

TEST_F(Commit, StartingTempoSteps)
{
    const zoza::Json before = document();
    zoza::Json song = before.at(doc::document::song);
    window->commitPath->commitStartingTempo(song);
    EXPECT_EQ(window->history.count(), 0);
    song[doc::song::tempo] = 96;
    song[doc::song::tempoName] = "Andante";
    song[doc::song::hideTempo] = true;
    window->commitPath->commitStartingTempo(song);
    EXPECT_EQ(window->score->tempo, 96);
    EXPECT_EQ(window->history.entryText(0), "Tempo");
    window->dispatchCommand("Edit_Undo", "Undo");
    EXPECT_EQ(window->score->document, before);
    EXPECT_EQ(window->score->tempo, before.at(doc::document::song).at(doc::song::tempo).get<int>());
    song[doc::song::tempo] = 0;
    EXPECT_THROW(window->commitPath->commitStartingTempo(song), std::runtime_error);
    EXPECT_EQ(window->history.count(), 1);
}

TEST_F(Commit, BarInsertion)
{
    // Appending copies the last bar's meter and key and starts where it ends.
    zoza::Json before = document();
    headerIn(before, 7)[doc::measureHeader::timeSignature][doc::timeSignature::numerator] = 3;
    headerIn(before, 7)[doc::measureHeader::keySignature][doc::enumeration::value][0] = 2;
    install(before);
    before = document();
    window->commitPath->commitInsertBar("Insert bar", 8, 7, {1, 8, 0, 0, 1});
    ASSERT_EQ(window->score->barCount, 9);
    const zoza::Json& added =
        window->score->document.at(doc::document::song).at(doc::song::measureHeaders).at(8);
    EXPECT_EQ(added.at(doc::measureHeader::number), 9);
    EXPECT_EQ(added.at(doc::measureHeader::start), 960 + 7 * 3840 + 2880);
    EXPECT_EQ(added.at(doc::measureHeader::timeSignature).at(doc::timeSignature::numerator), 3);
    EXPECT_EQ(added.at(doc::measureHeader::keySignature).at(doc::enumeration::value).at(0), 2);
    EXPECT_EQ(window->scorePage->cursorBar, 8);
    const zoza::Json inserted = window->score->document;
    expectShows(inserted, "appended");
    window->dispatchCommand("Edit_Undo", "Undo");
    expectShows(before, "undone");
    window->dispatchCommand("Edit_Redo", "Redo");
    expectShows(inserted, "redone");

    // At the front of a one-bar score: the old bar moves on, with its lyrics.
    zoza::Json one = pieceDocument(1, 2);
    zoza::Json& lyrics = one[doc::document::song][doc::song::lyrics];
    lyrics[doc::lyrics::lines][0][doc::lyricLine::startingMeasure] = 1;
    lyrics[doc::lyrics::lines][0][doc::lyricLine::lyrics] = "la la";
    install(one);
    before = document();
    window->commitPath->commitInsertBar("Insert bar", 0, 0, {0, 0, 0, 0, 1});
    const zoza::Json& song = window->score->document.at(doc::document::song);
    EXPECT_EQ(song.at(doc::song::measureHeaders).at(1).at(doc::measureHeader::start), 960 + 3840);
    EXPECT_EQ(measureIn(window->score->document, 1, 1).at(doc::measure::headerIndex), 1);
    EXPECT_EQ(song.at(doc::song::lyrics).at(doc::lyrics::lines).at(0).at(doc::lyricLine::startingMeasure), 2);
    EXPECT_EQ(window->score->tracks[1].bars[1].beats[0].start, 960 + 3840);
    expectShows(window->score->document, "inserted at the front");
    window->dispatchCommand("Edit_Undo", "Undo");
    expectShows(before, "front insertion undone");

    // Positions outside the score are refused before anything changes.
    for (const auto& [index, templateBar] : {std::pair{-1, 0}, {2, 0}, {0, 1}, {1, -1}}) {
        try {
            window->commitPath->commitInsertBar("Insert bar", index, templateBar, {0, 0, 0, 0, 1});
            ADD_FAILURE() << index << " " << templateBar;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Cannot insert a bar at this position.");
        }
    }
    expectShows(before, "after refusals");
}

// A range of bars replaced in every track: the window shows the document
// the same change makes of a whole copy with its timeline laid out again,
// the bars after the range moved in time; the step holds only the bars that
// come or go; undo and redo put back every state exactly.
TEST_F(Commit, BarRangeSteps)
{
    const auto threeFour = [](const zoza::Json& header) {
        zoza::Json changed = header;
        zoza::setHeaderTimeSignature(changed, 3, 4);
        return changed;
    };
    const auto headersOf = [](const zoza::Json& d) -> const zoza::Json& {
        return d.at(doc::document::song).at(doc::song::measureHeaders);
    };
    struct Case {
        const char* what;
        int first;
        int count;
        std::vector<int> sources; // the bars the new ones copy, made 3/4 when `meter`
        bool meter;
    };
    const Case cases[] = {
        {"one bar in 3/4", 3, 1, {3}, true},
        {"a range in 3/4", 2, 3, {2, 3, 4}, true},
        {"the last bars in 3/4", 5, 3, {5, 6, 7}, true},
        {"two bars removed", 1, 2, {}, false},
        {"the first bar removed", 0, 1, {}, false},
        {"two bars pasted over one", 4, 1, {0, 1}, false},
        {"a 3/4 bar put in before bar 2", 1, 0, {6}, true},
    };
    for (const Case& c : cases) {
        install(pieceDocument(8, 3));
        // A later bar in another meter shows that what moves keeps its own.
        headerIn(window->score->document,
                 7)[doc::measureHeader::timeSignature][doc::timeSignature::numerator] = 5;
        install(window->score->document);
        const zoza::Json before = document();
        std::vector<zoza::Json> headers;
        std::vector<std::vector<zoza::Json>> measures(3);
        for (int source : c.sources) {
            const zoza::Json& header = headersOf(before).at(size_t(source));
            headers.push_back(c.meter ? threeFour(header) : header);
            for (int t = 0; t < 3; ++t)
                measures[size_t(t)].push_back(measureAt(before, t, source));
        }
        zoza::Json expected = before;
        zoza::Json& song = expected[doc::document::song];
        std::size_t held = (c.count + c.sources.size()) * 3 * 232 + undoOverhead::barRange;
        for (int b = c.first + c.count - 1; b >= c.first; --b) {
            held += estimateJsonBytes(headersOf(before).at(size_t(b)));
            song[doc::song::measureHeaders].erase(size_t(b));
            for (int t = 0; t < 3; ++t) {
                held += estimateJsonBytes(measureAt(before, t, b));
                song[doc::song::tracks][size_t(t)][doc::track::measures].erase(size_t(b));
            }
        }
        for (size_t i = 0; i < headers.size(); ++i) {
            zoza::Json::array_t& list = song[doc::song::measureHeaders].get_ref<zoza::Json::array_t&>();
            list.insert(list.begin() + c.first + int(i), headers[i]);
            for (int t = 0; t < 3; ++t) {
                zoza::Json::array_t& bars =
                    song[doc::song::tracks][size_t(t)][doc::track::measures].get_ref<zoza::Json::array_t&>();
                bars.insert(bars.begin() + c.first + int(i), measures[size_t(t)][i]);
            }
        }
        zoza::recomputeTimeline(expected);
        for (size_t i = 0; i < headers.size(); ++i) {
            held += estimateJsonBytes(headersOf(expected).at(c.first + i));
            for (int t = 0; t < 3; ++t)
                held += estimateJsonBytes(measureAt(expected, t, c.first + int(i)));
        }

        window->commitPath->commitBarRange(
            "Bars", {c.first, c.count, std::move(headers), std::move(measures), {}}, {1, c.first, 0, 0, 1});
        ASSERT_EQ(window->history.count(), 1) << c.what;
        EXPECT_EQ(window->history.entryCost(0), held) << c.what;
        expectShows(expected, c.what);
        expectUndoRedoUndo(before, expected, c.what);
    }

    // The same bars record nothing; bars outside the score or a timeline
    // past its end are refused before anything changes.
    install(pieceDocument(8, 3));
    const zoza::Json before = document();
    window->commitPath->commitBarRange(
        "Bars",
        {2,
         1,
         {headersOf(before).at(2)},
         {{measureAt(before, 0, 2)}, {measureAt(before, 1, 2)}, {measureAt(before, 2, 2)}},
         {}},
        {0, 2, 0, 0, 1});
    EXPECT_EQ(window->history.count(), 0);
    const zoza::editing::BarRangeChange refused[] = {
        {7, 2, {}, {{}, {}, {}}, {}},
        {0, 8, {}, {{}, {}, {}}, {}},
        {0, 1, {}, {{}, {}}, {}},
        {0, 1, {}, {{}, {}, {}}, {{doc::song::tracks, zoza::Json::array()}}},
    };
    for (const zoza::editing::BarRangeChange& change : refused)
        EXPECT_THROW(window->commitPath->commitBarRange("Bars", change, {0, 0, 0, 0, 1}), std::runtime_error);
    zoza::Json longBar = headersOf(before).at(0);
    longBar[doc::measureHeader::timeSignature][doc::timeSignature::numerator] = 128;
    longBar[doc::measureHeader::timeSignature][doc::timeSignature::denominator][doc::enumeration::value] = 1;
    const std::vector<zoza::Json> tooMany(zoza::lastScoreTick / (128 * 3840) + 1, longBar);
    const std::vector<zoza::Json> empty(tooMany.size(), zoza::templateFor("Measure"));
    EXPECT_THROW(window->commitPath->commitBarRange("Bars", {0, 0, tooMany, {empty, empty, empty}, {}},
                                                    {0, 0, 0, 0, 1}),
                 std::runtime_error);
    EXPECT_EQ(window->history.count(), 0);
    expectShows(before, "after refusals");
}

// Tracks removed, added and reordered: the step holds only the tracks that
// come or go (object and compiled record), the tracks' numbers and the song
// members that follow the tracks; the window shows the document the same
// change makes of a whole copy, and undo and redo put back every state
// exactly. A list that is not one is refused before anything changes.
TEST_F(Commit, TrackListSteps)
{
    const auto trackOf = [](const zoza::Json& d, int t) -> const zoza::Json& {
        return d.at(doc::document::song).at(doc::song::tracks).at(size_t(t));
    };
    const auto added = [&](const zoza::Json& d) {
        zoza::Json track = trackOf(d, 0);
        track[doc::track::name] = "New";
        return track;
    };
    struct Case {
        const char* what;
        std::vector<int> from;
        bool adds;  // a copy of track 0 renamed, wherever `from` holds -1
        int lyrics; // the lyrics' track choice before (0: none)
        int lyricsAfter;
    };
    const Case cases[] = {
        {"the middle track removed", {0, 2}, false, 0, 0},
        {"the first two swapped", {1, 0, 2}, false, 2, 1},
        {"a track added in the middle", {0, -1, 1, 2}, true, 3, 4},
        {"the lyrics track removed", {1, 2}, false, 1, 0},
        {"two removed, one added at the end", {1, -1}, true, 2, 1},
    };
    for (const Case& c : cases) {
        zoza::Json piece = pieceDocument(8, 3);
        piece[doc::document::song][doc::song::lyrics][doc::lyrics::trackChoice] = c.lyrics;
        install(std::move(piece));
        const zoza::Json before = document();
        zoza::editing::TrackListChange change;
        change.from = c.from;
        std::size_t held = 0;
        for (size_t place = 0; place < c.from.size(); ++place)
            if (c.from[place] < 0) {
                change.added.emplace(int(place), added(before));
                held += estimateJsonBytes(added(before)) + 8 * 232;
            }
        for (int t = 0; t < 3; ++t)
            if (std::find(c.from.begin(), c.from.end(), t) == c.from.end())
                held += estimateJsonBytes(trackOf(before, t)) + 8 * 232;
        zoza::editing::followTrackList(before.at(doc::document::song), c.from, change);
        zoza::Json expected = before;
        zoza::editing::applyTrackListChange(expected, change);
        expected = compiled(std::move(expected)).document;
        EXPECT_EQ(expected[doc::document::song][doc::song::lyrics][doc::lyrics::trackChoice], c.lyricsAfter)
            << c.what;
        if (c.lyrics != c.lyricsAfter)
            held += 2 * estimateJsonBytes(before.at(doc::document::song).at(doc::song::lyrics));

        window->commitPath->commitTrackList("Tracks", std::move(change),
                                            {int(c.from.size()) - 1, 2, 0, 0, 1});
        ASSERT_EQ(window->history.count(), 1) << c.what;
        EXPECT_EQ(window->history.entryCost(0), held + 3 * 16 + undoOverhead::trackList) << c.what;
        expectShows(expected, c.what);
        EXPECT_EQ(window->scorePage->currentTrack, int(c.from.size()) - 1) << c.what;
        EXPECT_EQ(window->overview->rowCount(), int(c.from.size())) << c.what;
        expectUndoRedoUndo(before, expected, c.what);
    }

    // The commands take the same step: removing a track holds that track alone.
    install(pieceDocument(8, 3));
    const zoza::Json before = document();
    window->selectTrack(1);
    window->dispatchCommand("Track_Remove", "Delete Track");
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryCost(0),
              estimateJsonBytes(trackOf(before, 1)) + 8 * 232 + 3 * 16 + undoOverhead::trackList);
    window->dispatchCommand("Edit_Undo", "Undo");
    expectShows(before, "a removal undone");

    // Not a track list: nothing changes, nothing is recorded.
    const std::vector<int> refused[] = {{0, 0, 1}, {0, 5}, {0, -1}, {}};
    for (const std::vector<int>& from : refused) {
        zoza::editing::TrackListChange change;
        change.from = from;
        EXPECT_THROW(window->commitPath->commitTrackList("Tracks", std::move(change), {0, 0, 0, 0, 1}),
                     std::runtime_error);
    }
    EXPECT_EQ(window->history.count(), 1);
    expectShows(before, "after refusals");
}

// A track command lays the score out once, in the single-track and the
// multitrack view, with the cursor on a track other than the first, and
// that layout is the one a layout from scratch makes; so do its undo and
// redo.
TEST_F(Commit, ATrackCommandLaysOutOnceAsFromScratch)
{
    int layouts = 0;
    const std::function<void()> layoutChanged = window->scorePage->onLayoutChanged;
    window->scorePage->onLayoutChanged = [&] {
        ++layouts;
        if (layoutChanged)
            layoutChanged();
    };
    const auto expectOneLayoutAsFromScratch = [&](const std::function<void()>& act, const std::string& what) {
        layouts = 0;
        act();
        EXPECT_EQ(layouts, 1) << what;
        const ScorePage& page = *window->scorePage;
        const auto systemBars = page.systemBars;
        const auto systemTrack = page.systemTrack;
        const auto systems = page.systems;
        const auto pages = page.pages;
        const double contentHeight = page.contentHeight;
        const QSize size = page.size();
        window->scorePage->relayout(false);
        EXPECT_EQ(page.systemBars, systemBars) << what;
        EXPECT_EQ(page.systemTrack, systemTrack) << what;
        EXPECT_EQ(page.systems, systems) << what;
        EXPECT_EQ(page.pages, pages) << what;
        EXPECT_EQ(page.contentHeight, contentHeight) << what;
        EXPECT_EQ(page.size(), size) << what;
    };
    // Each command from a track that leaves the cursor off the first one.
    const std::pair<const char*, int> commands[] = {
        {"Track_Remove", 1}, {"Track_MoveDown", 1}, {"Track_MoveUp", 2}};
    for (const bool multitrack : {false, true}) {
        for (const auto& [id, track] : commands) {
            const std::string what = std::string(id) + (multitrack ? ", multitrack" : ", single track");
            install(pieceDocument(8, 3));
            window->viewModes->setMultitrack(multitrack, true);
            window->selectTrack(track);
            expectOneLayoutAsFromScratch(
                [&] { window->effectCommands->trackListCommand(QString::fromLatin1(id)); }, what);
            ASSERT_EQ(window->history.count(), 1) << what;
            EXPECT_NE(window->scorePage->currentTrack, 0) << what;
            expectOneLayoutAsFromScratch([&] { window->dispatchCommand("Edit_Undo", "Undo"); },
                                         what + ", undone");
            expectOneLayoutAsFromScratch([&] { window->dispatchCommand("Edit_Redo", "Redo"); },
                                         what + ", redone");
        }
    }
}

// Mend: a replaced measure at or after the insertion index was accepted, and
// undo and redo then wrote to the wrong bar. It must lie before the index.
TEST_F(Commit, BarInsertionReplacesOnlyABarBeforeTheInsertion)
{
    const zoza::Json before = document();
    zoza::Json replacement = measureAt(before, 1, 7);
    firstNote(replacement)[doc::note::value] = 11;
    for (int bar : {8, 5}) {
        try {
            window->commitPath->commitInsertBar("Insert bar", 5, 7, {1, 5, 0, 0, 1},
                                                std::tuple{1, bar, replacement});
            ADD_FAILURE() << bar;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid measure for bar insertion.") << bar;
        }
    }
    EXPECT_EQ(window->history.count(), 0);

    // The usual case: the last bar completed while a bar is appended.
    window->commitPath->commitInsertBar("Insert bar", 8, 7, {1, 8, 0, 0, 1}, std::tuple{1, 7, replacement});
    zoza::Json expected = before;
    measureIn(expected, 1, 7) = replacement;
    EXPECT_EQ(measureIn(window->score->document, 1, 7), replacement);
    EXPECT_EQ(window->score->tracks[1].bars[7].beats[0].notes[0].fret, 11);
    window->dispatchCommand("Edit_Undo", "Undo");
    expectShows(before, "undone");
    window->dispatchCommand("Edit_Redo", "Redo");
    EXPECT_EQ(measureIn(window->score->document, 1, 7), replacement);
    EXPECT_EQ(window->score->barCount, 9);
    EXPECT_EQ(window->score->tracks[1].bars[7].beats[0].notes[0].fret, 11);
}

TEST_F(Commit, TrackColours)
{
    zoza::Json coloured = pieceDocument(2, 4);
    zoza::Json color = zoza::Json::object();
    color[doc::color::r] = 300;
    coloured[doc::document::song][doc::song::tracks][1][doc::track::color] = color;
    color[doc::color::r] = 10;
    color[doc::color::g] = 20;
    color[doc::color::b] = 30;
    coloured[doc::document::song][doc::song::tracks][2][doc::track::color] = color;
    coloured[doc::document::song][doc::song::tracks][0].erase(doc::track::color);
    coloured[doc::document::song][doc::song::tracks][3].erase(doc::track::color);
    install(coloured);
    EXPECT_EQ(window->lowerPaneLogic->trackColour(0).hue(), 210);
    EXPECT_FALSE(window->lowerPaneLogic->trackColour(1).isValid());
    EXPECT_EQ(window->lowerPaneLogic->trackColour(2), QColor(10, 20, 30));
    EXPECT_EQ(window->lowerPaneLogic->trackColour(3).hue(), 51);
}
