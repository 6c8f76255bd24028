// The dialog chain's filter, guards and error handling.

#include "window_fixture.h"

#include "dialog_commands.h"

#include "compile_score.h"
#include "document_access.h"

#include <gtest/gtest.h>

#include <QAction>

#include <stdexcept>

// Checks how a dialog command passes from its id to a change in the score. An id first has to pass
// a filter, then the chain looks for a route whose predicate accepts it and runs that route's
// handler, with busy flags able to stop it before that. Beat commands work on a context built from
// the cursor on the score page: it is edited apart from the score and then handed back to be
// committed as one undo step or dropped. The tests therefore set the cursor before they build a
// context, and read the undo count and the score document afterwards.
class DialogCommands : public WindowTest, public ::testing::Test {};

TEST_F(DialogCommands, TheFilterTakesItsIdsAndThePrefixesButLeavesMidiExport)
{
    // Made-up ids such as File_Export_Whatever show that a prefix alone is enough, while
    // File_Export_MIDI is refused although it shares that prefix. The lower-case id fixes that
    // matching is case-sensitive.
    const std::pair<const char*, bool> cases[] = {
        {"BarNotation_DaSegnoSegnoAlFine", true},
        {"Tempo_StartingTempo", true},
        {"File_PrintPreview", true},
        {"File_Import_MIDI", true},
        {"File_Import_Anything", true},
        {"File_Export_PDF", true},
        {"File_Export_Whatever", true},
        {"File_Export_MIDI", false},
        {"File_Save", false},
        {"barnotation_coda", false},
        {"Edit_Undo", false},
    };
    for (const auto& [id, accepted] : cases)
        EXPECT_EQ(zoza::window::DialogChain::isDialogCommandId(QLatin1String(id)), accepted) << id;
    auto window = makeWindow();
    EXPECT_FALSE(window->dialogCommands->chain.dialogCommand(QStringLiteral("File_Export_MIDI")));
    EXPECT_FALSE(window->dialogCommands->chain.dialogCommand(QStringLiteral("No_Such_Command")));
}

TEST_F(DialogCommands, GuardsRefuseSilentlyAndBranchErrorsAreShown)
{
    auto window = makeWindow();
    int runs = 0;
    // The route goes in at the front so that it is found before a route already there for
    // Bar_Clear. Its handler only counts and throws, which makes both a wrongly started run and
    // the error path visible.
    window->dialogCommands->chain.dialogRoutes.insert(
        window->dialogCommands->chain.dialogRoutes.begin(),
        {zoza::window::StepDialogCommand, [](const QString& id) { return id == QLatin1String("Bar_Clear"); },
         [&runs](const QString&, const QString&) -> bool {
             ++runs;
             throw std::runtime_error("Too many tracks");
         }});
    ModalRecorder boxes;
    // One flag is raised at a time and lowered before the next, so each has to block the command
    // by itself.
    for (bool* busy : {&window->loading, &window->saving}) {
        *busy = true;
        // A refused command still returns true, meaning handled; only the run count and the
        // absence of boxes tell it from one that ran.
        EXPECT_TRUE(window->dialogCommands->chain.dialogCommand(QStringLiteral("Bar_Clear")));
        *busy = false;
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(boxes.seen.isEmpty());
    // This must be a copy: a reference would compare the document with itself after the failed
    // command.
    const zoza::Json before = window->score->document;
    EXPECT_TRUE(window->dialogCommands->chain.dialogCommand(QStringLiteral("Bar_Clear")));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.seen, QStringList{"Menu command: Too many tracks"});
    EXPECT_EQ(window->score->document, before);
}

TEST_F(DialogCommands, TheBeatContextEditsTheCursorBeatOrAppendsANewOne)
{
    namespace doc = zoza::doc;
    auto window = makeWindow();
    zoza::Json document = pieceDocument(2, 1);
    // Bar 2 ends early: its half note is gone, so a beat can follow.
    zoza::Json& lastBeats = document[doc::document::song][doc::song::tracks][0][doc::track::measures][1]
                                    [doc::measure::voices][0][doc::voice::beats];
    // Index 3 is the fourth beat, so indices 0 to 2 remain and cursor beat 3 is the first free
    // place.
    lastBeats.erase(3);
    // The document is moved away here, so lastBeats must not be used below this line.
    window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    ScorePage& page = *window->scorePage;

    // On an existing beat: the measure-local document and the note on the
    // cursor string.
    page.cursorBar = 0;
    page.cursorBeat = 1;
    page.cursorString = 2;
    zoza::window::BeatContext onBeat =
        window->dialogCommands->beats.makeBeatContext(QStringLiteral("NoteEffect_Bend"));
    EXPECT_TRUE(onBeat.working.contains(doc::document::localMeasures));
    EXPECT_FALSE(onBeat.newBeat);
    ASSERT_NE(onBeat.note(), nullptr);
    EXPECT_EQ((*onBeat.note())[doc::note::string], 2);
    page.cursorString = 5;
    EXPECT_EQ(window->dialogCommands->beats.makeBeatContext(QStringLiteral("NoteEffect_Bend")).note(),
              nullptr);

    // Unchanged: nothing committed; changed: one step that edits the beat.
    window->dialogCommands->beats.finishBeatCommand(onBeat, QStringLiteral("NoteEffect_Bend"), false);
    EXPECT_EQ(window->history.count(), 0);
    onBeat.beat[doc::beat::text] = "tap";
    window->dialogCommands->beats.finishBeatCommand(onBeat, QStringLiteral("NoteEffect_Bend"), true);
    ASSERT_EQ(window->history.count(), 1);
    // This is a reference, so beatsOf also sees the beat appended by the later commit.
    const zoza::Json& song = window->score->document[doc::document::song];
    const auto beatsOf = [&](int bar) -> const zoza::Json& {
        return song[doc::song::tracks][0][doc::track::measures][size_t(bar)][doc::measure::voices][0]
                   [doc::voice::beats];
    };
    EXPECT_EQ(beatsOf(0)[1][doc::beat::text], "tap");

    // After the last beat: a new rest beat on a full copy, appended only when
    // it is no longer a fresh rest.
    page.cursorBar = 1;
    page.cursorBeat = 3;
    zoza::window::BeatContext after =
        window->dialogCommands->beats.makeBeatContext(QStringLiteral("BeatEffect_TremoloBar"));
    EXPECT_TRUE(after.newBeat);
    EXPECT_FALSE(after.working.contains(doc::document::localMeasures));
    // Even with true as the last argument, an untouched new rest adds no undo step, and the count
    // stays at 1.
    window->dialogCommands->beats.finishBeatCommand(after, QStringLiteral("BeatEffect_TremoloBar"), true);
    EXPECT_EQ(window->history.count(), 1);
    after = window->dialogCommands->beats.makeBeatContext(QStringLiteral("BeatEffect_TremoloBar"));
    after.beat[doc::beat::text] = "end";
    window->dialogCommands->beats.finishBeatCommand(after, QStringLiteral("BeatEffect_TremoloBar"), true);
    EXPECT_EQ(window->history.count(), 2);
    ASSERT_EQ(beatsOf(1).size(), 4u);
    EXPECT_EQ(beatsOf(1)[3][doc::beat::text], "end");
    EXPECT_TRUE(beatsOf(1)[3][doc::beat::start].is_number());
}
