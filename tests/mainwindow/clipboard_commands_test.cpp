// Copy, cut and paste as the window runs them: from the triggered action,
// with the score view's cursor and range selection and the answers a user
// gives in the boxes and the bar range dialog, to the window's new score and
// the system clipboard.

#include "window_fixture.h"

#include "action_states.h"
#include "commit_path.h"
#include "dialog_commands.h"

#include "bar_range_step.h"

#include "clipboard.h"
#include "clipboard_range.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "memory_undo_stack.h"
#include "music/music_fixtures.h"
#include "system_clipboard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using json = zoza::Json;
using music::beat;
using music::note;
using zoza::dialogs::ClipboardRange;

// Pitches from string 1 down to string 7: the six of standard tuning with a lower string, 35,
// added below.
const std::vector<int> sevenStrings = {64, 59, 55, 50, 45, 40, 35};

// Answers the window's modal boxes and the bar range dialog as a user would,
// recording "title: text" of each box and "dialog <name> ok=<0|1>" of each
// range dialog.
class Answers {
  public:
    // Commands block while a box or dialog is open, so the answering is done from a timer that
    // ticks inside the modal loop. Create the object before running the command and keep it alive
    // until the command returns; the timer stops with it.
    Answers()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start();
    }

    // Read when a box shows, not on construction, so it can be set any time before the command
    // runs. Left empty, it matches no labelled button and the box is closed with Ok.
    QString button;                             // box button to click, by its text
    std::function<void(ClipboardRange&)> range; // fills the dialog; unset: Cancel
    // In the order the boxes and dialogs appeared, so a test can check both that a question was
    // asked and that nothing else was.
    QStringList seen;

  private:
    void answer()
    {
        // Null while nothing modal is open; the casts below then fail and the tick does nothing.
        // The order of the branches matters: a message box and the range dialog must be recognised
        // before the branch that takes any QDialog.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            for (QAbstractButton* b : box->buttons()) {
                // The text must match exactly, including any mnemonic mark the button carries.
                if (b->text() == button) {
                    b->click();
                    return;
                }
            }
            // Reached by boxes that merely report something, and by a question whose expected
            // button isn't there; closing it lets the command return instead of hanging the test.
            box->done(QMessageBox::Ok);
        } else if (auto* dialog = dynamic_cast<ClipboardRange*>(modal)) {
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ApplyClipboard"));
            // Records whether OK was enabled before anything is filled in, so "ok=0" describes the
            // state the dialog opened with.
            seen << QStringLiteral("dialog %1 ok=%2").arg(dialog->objectName()).arg(ok && ok->isEnabled());
            // With OK disabled, `range` isn't called and the dialog is rejected. accept() is
            // called directly and would otherwise go through where a user couldn't click.
            if (range && ok && ok->isEnabled()) {
                range(*dialog);
                dialog->accept();
            } else {
                dialog->reject();
            }
        } else if (auto* other = qobject_cast<QDialog*>(modal)) {
            // A dialog the test didn't expect is noted and rejected, so it shows up in `seen`
            // rather than blocking the run.
            seen << QStringLiteral("dialog ") + other->objectName();
            other->reject();
        }
    }

    QTimer timer;
};

// The notes of voice 0 of a measure as "string.fret" per beat ("-" a rest).
std::string notesOf(const json& measure)
{
    // Beats are separated by a space, but the notes of one beat are joined without a separator:
    // 1.5 and 2.3 struck together give "1.52.3". A measure without beats gives an empty string,
    // which differs from "-", one rest.
    std::string text;
    for (const json& b : measure["voices"][0]["beats"]) {
        if (!text.empty())
            text += ' ';
        if (b["notes"].empty())
            text += '-';
        for (const json& n : b["notes"])
            text += std::to_string(n["string"].get<int>()) + "." + std::to_string(n["value"].get<int>());
    }
    return text;
}

class ClipboardCommands : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        window = makeWindow();
        // The clipboard belongs to the whole process, so without this a test would start with what
        // the one before it copied.
        QGuiApplication::clipboard()->clear();
    }

    void install(json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    void run(const char* id)
    {
        // Call it after creating an Answers if the command may open a box, since it returns only
        // when the command is done. The ASSERT leaves this helper alone; the calling test goes on
        // after an unknown id.
        QAction* action = window->actions.value(QLatin1String(id));
        ASSERT_NE(action, nullptr) << id;
        window->actionStates->sync(1);
        // The action may be disabled for the state a test set up by hand;
        // the command is what is under test.
        window->dialogCommands->chain.dialogCommand(QLatin1String(id));
    }

    void at(int track, int bar, int beatIndex = 0)
    {
        // Clears the selection, so selectTicks() has to come after at(), not before. Track, bar
        // and beat count from 0, the string from 1.
        window->scorePage->selectionActive = false;
        window->scorePage->currentTrack = track;
        window->scorePage->cursorBar = bar;
        window->scorePage->cursorVoice = 0;
        window->scorePage->cursorBeat = beatIndex;
        window->scorePage->cursorString = 1;
    }

    void selectTicks(int bar, long long from, long long to)
    {
        // Both ends lie in one bar and name the start ticks of beats, so equal ends select a
        // single beat. The first bar starts at tick 960 and a quarter note lasts 960: (0, 960,
        // 960) is the first beat of the first bar.
        window->scorePage->selectionActive = true;
        window->scorePage->selectWholeBars = false;
        window->scorePage->selectionAnchor = {bar, from};
        window->scorePage->selectionEnd = {bar, to};
    }

    const json& measure(int track, int bar) const
    {
        // A reference into the score the window holds now. Take a copy to compare a bar before and
        // after a command.
        return window->score->document["song"]["tracks"][track]["measures"][bar];
    }

    // The label of the step that undo would take back.
    QString lastStep() const { return window->history.entryText(window->history.index() - 1); }

    int barCount() const { return int(window->score->document["song"]["measureHeaders"].size()); }

    // Copies bars first..last (1-based) of the cursor track, or of every track.
    void copyBars(int first, int last, bool allTracks, const char* id = "Edit_Copy")
    {
        // The bar numbers here count from 1 as in the dialog, unlike those of at() and measure().
        // With "Edit_Cut" the same dialog chooses the bars to cut.
        Answers answers;
        answers.range = [&](ClipboardRange& dialog) {
            dialog.LastBar->setValue(last);
            dialog.FirstBar->setValue(first);
            // The choice of tracks is made only where the dialog offers it; when it is hidden,
            // `allTracks` has no effect.
            if (!dialog.AllTracks->isHidden())
                (allTracks ? dialog.AllTracks : dialog.CurrentTrackOnly)->setChecked(true);
        };
        run(id);
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(ClipboardCommands, NotesPasteAcrossTuningsAndCapos)
{
    // Source: bar 1 starts with a note on string 1, fret 5 (pitch 69 plus the
    // source capo). Destination: another track of the same score.
    struct Case {
        const char* name;
        std::vector<int> destination;
        int sourceCapo;
        int destinationCapo;
        QString answer; // "" when no question is expected
        bool pasted;
        const char* firstBeat; // destination voice 0's first beat afterwards
    };
    // Keeping notes keeps the sounding pitch. Capo 2 to none: 64 + 5 + 2 = 71, which is fret 7 on
    // 64. Top string 62: 69 - 62 = 7. On seven strings the note moves to string 2, so that the low
    // strings line up: fret 5 is kept for fingerings, and 69 - 59 = 10 for pitches.
    const Case cases[] = {
        {"same tuning", music::standardTuning, 0, 0, "", true, "1.5"},
        {"same tuning and capo", music::standardTuning, 2, 2, "", true, "1.5"},
        {"capo differs, fingerings", music::standardTuning, 2, 0, "Keep Fingerings", true, "1.5"},
        {"capo differs, pitches", music::standardTuning, 2, 0, "Keep Notes", true, "1.7"},
        {"seven strings, fingerings", sevenStrings, 0, 0, "Keep Fingerings", true, "2.5"},
        {"seven strings, pitches", sevenStrings, 0, 0, "Keep Notes", true, "2.10"},
        {"tuning differs, pitches", {62, 59, 55, 50, 45, 38}, 0, 0, "Keep Notes", true, "1.7"},
        {"declined", sevenStrings, 0, 0, "Cancel", false, "3.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json source = music::track();
        source["offset"] = c.sourceCapo;
        music::addMeasure(source, {beat(4, {note(1, 5)}), beat(4, {note(2, 1)}), beat(2)});
        json destination = music::track(c.destination);
        destination["offset"] = c.destinationCapo;
        music::addMeasure(destination, {beat(4, {note(3, 3)})});
        install(music::document({source, destination}));

        at(0, 0);
        selectTicks(0, 960, 960);
        run("Edit_Copy");
        EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Selected notes copied"));
        EXPECT_TRUE(zoza::clipboardHasKind("notes"));

        at(1, 0);
        // Counted before the paste, so the check below sees just the steps the paste adds.
        const int steps = window->history.count();
        Answers answers;
        answers.button = c.answer;
        run("Edit_Paste");
        const QStringList question = {QStringLiteral(
            "Paste Notes: The source and destination tracks have different tunings or string counts.")};
        // With no answer given, no box may have appeared at all; otherwise exactly this one
        // question was asked.
        EXPECT_EQ(answers.seen, c.answer.isEmpty() ? QStringList() : question);
        const std::string notes = notesOf(measure(1, 0));
        // The first beat is the text up to the first space. In the declined case there is no
        // space, find() gives npos and substr() takes the whole text, "3.3", the destination's own
        // beat.
        EXPECT_EQ(notes.substr(0, notes.find(' ')), c.firstBeat);
        EXPECT_EQ(window->history.count(), steps + (c.pasted ? 1 : 0));
        if (c.pasted) {
            // The quarter note lands before the destination's own beat.
            EXPECT_EQ(measure(1, 0)["voices"][0]["beats"].size(), 2u);
            EXPECT_EQ(lastStep(), QStringLiteral("Paste notes"));
        }
    }
}

TEST_F(ClipboardCommands, NotesPastedOverASelectionReplaceItsBeats)
{
    json track = music::track();
    music::addMeasure(track, {beat(4, {note(1, 1)}), beat(4, {note(1, 2)}), beat(2, {note(1, 3)})});
    music::addMeasure(track, {beat(4, {note(2, 1)}), beat(4, {note(2, 2)}), beat(2, {note(2, 3)})});
    install(music::document({track}));
    at(0, 0);
    selectTicks(0, 960, 960);
    run("Edit_Copy");

    // From bar 1's second beat to bar 2's second beat: the selection reaches
    // into a later bar, and only its first bar changes.
    at(0, 0);
    window->scorePage->selectionActive = true;
    window->scorePage->selectWholeBars = false;
    // The selection is made backwards, its anchor later than its end. The second bar starts at 960
    // + 3840, and one quarter further is its second beat.
    window->scorePage->selectionAnchor = {1, 960 + 3840 + 960};
    window->scorePage->selectionEnd = {0, 960 + 960};
    // Copied by value, since the paste changes the score that measure() refers into.
    const json secondBar = measure(0, 1);
    run("Edit_Paste");
    // The second and third beats, 1.2 and 1.3, give way to the one copied beat, and the first beat
    // stays.
    EXPECT_EQ(notesOf(measure(0, 0)), "1.1 1.1");
    EXPECT_EQ(measure(0, 1), secondBar);
    EXPECT_FALSE(window->scorePage->selectionActive);
    EXPECT_EQ(lastStep(), QStringLiteral("Replace selected notes"));
}

TEST_F(ClipboardCommands, BarsPasteByModeScopeAndCount)
{
    struct Case {
        const char* name;
        bool allTracks;
        const char* mode;
        int count;
        int cursorBar;
        // Its length is also the expected number of bars, so `track1` must be as long even where
        // that track only gains empty bars.
        std::vector<int> track0; // original bar of each bar afterwards, -1 a new empty bar
        std::vector<int> track1;
        // Markers belong to the bar headers, which the tracks share. Pasting one track leaves them
        // where they are; pasting all tracks brings the copied bars' markers along.
        std::vector<int> markers; // bars carrying the "Bridge" marker
    };
    // Bars 2 and 3 (indexes 1 and 2) are copied; the marker sits on bar index 2.
    const Case cases[] = {
        {"over the selection", false, "PasteAtSelection", 1, 0, {1, 2, 2, 3}, {0, 1, 2, 3}, {2}},
        {"over and past the end",
         false,
         "PasteAtSelection",
         2,
         3,
         {0, 1, 2, 1, 2, 1, 2},
         {0, 1, 2, 3, -1, -1, -1},
         {2}},
        {"before the selection",
         true,
         "PasteBeforeSelection",
         1,
         1,
         {0, 1, 2, 1, 2, 3},
         {0, 1, 2, 1, 2, 3},
         {2, 4}},
        {"at the end, three times",
         true,
         "PasteAtEnd",
         3,
         0,
         {0, 1, 2, 3, 1, 2, 1, 2, 1, 2},
         {0, 1, 2, 3, 1, 2, 1, 2, 1, 2},
         {2, 5, 7, 9}},
    };
    // Two bars pasted twice from bar index 3 reach index 6, so a score of four bars grows by
    // three, and the track not pasted gets three empty ones. Pasted at the end three times they
    // make 4 + 3 * 2 = 10 bars, and the marker, on the second copied bar, lands on 5, 7 and 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json original = pieceDocument(4, 2);
        install(original);
        at(0, 0);
        copyBars(2, 3, c.allTracks);
        EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Bars copied"));

        at(0, c.cursorBar);
        const json before = window->score->document;
        const zoza::Score* kept = window->score.get();
        const int steps = window->history.count();
        Answers answers;
        answers.range = [&](ClipboardRange& dialog) {
            // The mode is the object name of the dialog's radio button, so renaming a button there
            // breaks these cases.
            dialog.findChild<QRadioButton*>(QLatin1String(c.mode))->setChecked(true);
            dialog.PasteCount->setValue(c.count);
        };
        run("Edit_Paste");
        EXPECT_EQ(answers.seen, QStringList{"dialog PasteBarsDialog ok=1"});
        EXPECT_EQ(window->history.count(), steps + 1);
        // An ASSERT because the loops below index the expected lists by the score's bar count.
        ASSERT_EQ(barCount(), int(c.track0.size()));
        const std::vector<int>* expected[] = {&c.track0, &c.track1};
        for (int t = 0; t < 2; ++t) {
            for (int b = 0; b < barCount(); ++b) {
                const int from = (*expected[t])[size_t(b)];
                const std::string want =
                    from < 0 ? std::string() : notesOf(original["song"]["tracks"][t]["measures"][from]);
                EXPECT_EQ(notesOf(measure(t, b)), want) << "track " << t << " bar " << b;
                // Every bar must point at the header in its own position after bars move; headers
                // are numbered from 1, `headerIndex` from 0.
                EXPECT_EQ(measure(t, b)["headerIndex"], b);
            }
        }
        std::vector<int> markers;
        for (int b = 0; b < barCount(); ++b) {
            const json& header = window->score->document["song"]["measureHeaders"][b];
            EXPECT_EQ(header["number"], b + 1);
            if (!header["marker"].is_null())
                markers.push_back(b);
        }
        EXPECT_EQ(markers, c.markers);
        // The cursor goes to the first pasted bar: index 4, just past the original four, when
        // pasting at the end, and otherwise the bar it was on.
        const int start = std::string(c.mode) == "PasteAtEnd" ? 4 : c.cursorBar;
        EXPECT_EQ(window->scorePage->cursorBar, start);
        // The view shows every bar, the pasted ones included.
        EXPECT_TRUE(window->scorePage->barSpan(barCount() - 1).valid);
        expectBarRangeStep(*window, kept, before);
    }
}

TEST_F(ClipboardCommands, AManyBarPasteIsOneUndoStepAndOneLayout)
{
    const json original = pieceDocument(4, 2);
    install(original);
    at(0, 0);
    copyBars(1, 4, true);
    const json before = window->score->document;
    int layouts = 0;
    // The window's own callback is kept and called from the counting one, so the window still
    // reacts to the layout. The counter goes in after the copy and so counts the paste's layouts
    // alone.
    const std::function<void()> layoutChanged = window->scorePage->onLayoutChanged;
    window->scorePage->onLayoutChanged = [&] {
        ++layouts;
        if (layoutChanged)
            layoutChanged();
    };
    const int steps = window->history.count();
    Answers answers;
    answers.range = [](ClipboardRange& dialog) {
        dialog.PasteAtEnd->setChecked(true);
        dialog.PasteCount->setValue(25);
    };
    run("Edit_Paste");
    // The original 4 bars and 25 copies of 4: 4 + 100 = 104.
    ASSERT_EQ(barCount(), 104);
    EXPECT_EQ(window->history.count(), steps + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Paste bars"));
    EXPECT_EQ(layouts, 1);

    // The flag picks the direction: false undoes, true redoes. The compiled bar count is checked
    // beside the document, as both have to go back together.
    window->commitPath->undoCommand(false);
    EXPECT_EQ(window->score->document, before);
    EXPECT_EQ(window->score->barCount, 4);
    window->commitPath->undoCommand(true);
    EXPECT_EQ(barCount(), 104);
    // Index 103 is the last bar of the last copy, and so a copy of the original's bar index 3.
    EXPECT_EQ(notesOf(measure(1, 103)), notesOf(original["song"]["tracks"][1]["measures"][3]));
}

TEST_F(ClipboardCommands, CutNotesReleasesTheTiesOfTheCutNotes)
{
    json track = music::track();
    // The second note is tied to the first (type 2). Cutting the first leaves it nothing to
    // continue, so it has to become a struck note, type 1.
    music::addMeasure(track, {beat(4, {note(1, 5)}), beat(4, {note(1, 5, 2)}), beat(2, {note(2, 3)})});
    install(music::document({track}));
    at(0, 0);
    selectTicks(0, 960, 960);
    run("Edit_Cut");
    const json& beats = measure(0, 0)["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(notesOf(measure(0, 0)), "1.5 2.3");
    EXPECT_EQ(beats[0]["notes"][0]["type"]["value"], 1); // no longer a tie
    // The beats after the cut close the gap: this one moves from tick 1920 to 960.
    EXPECT_EQ(beats[0]["start"], 960);
    EXPECT_TRUE(zoza::clipboardHasKind("notes"));
    EXPECT_FALSE(window->scorePage->selectionActive);
    EXPECT_EQ(lastStep(), QStringLiteral("Cut notes"));
    window->commitPath->undoCommand(false);
    EXPECT_EQ(measure(0, 0)["voices"][0]["beats"].size(), 3u);
}

TEST_F(ClipboardCommands, CutBarsTakesEveryTrackAndReleasesTies)
{
    json first = music::track();
    music::addMeasure(first, {beat(1, {note(1, 5)})});
    music::addMeasure(first, {beat(1, {note(1, 5, 2)})});
    music::addMeasure(first, {beat(1, {note(3, 1)})});
    json second = music::track();
    music::addMeasure(second, {beat(1, {note(2, 2)})});
    music::addMeasure(second, {beat(1, {note(2, 4)})});
    json document = music::document({first, second});
    // The lyrics begin at bar 3, counted from 1. With the first bar gone the same music is bar 2,
    // and the line must follow it.
    document["song"]["lyrics"]["lines"][0] = {{"startingMeasure", 3}, {"lyrics", "la la"}};
    install(document);
    at(0, 0);
    json before = window->score->document;
    const zoza::Score* kept = window->score.get();
    // Even with only the current track chosen, the cut takes the bar from both tracks: one bar
    // remains on track 1 at index 0, its former second.
    copyBars(1, 1, false, "Edit_Cut");
    ASSERT_EQ(barCount(), 2);
    EXPECT_EQ(notesOf(measure(0, 0)), "1.5");
    EXPECT_EQ(measure(0, 0)["voices"][0]["beats"][0]["notes"][0]["type"]["value"], 1);
    EXPECT_EQ(notesOf(measure(1, 0)), "2.4");
    EXPECT_EQ(window->score->document["song"]["lyrics"]["lines"][0]["startingMeasure"],
              2); // stays on its music
    EXPECT_EQ(lastStep(), QStringLiteral("Cut bars"));
    expectBarRangeStep(*window, kept, before);

    // Cutting every bar leaves one bar without beats.
    at(1, 1);
    // Taken again because the first cut changed the document; the second step is compared with the
    // state just before it.
    before = window->score->document;
    copyBars(1, 2, true, "Edit_Cut");
    // The score isn't left without bars: when all are cut, one stays with no beats in it, and the
    // cursor returns to it.
    ASSERT_EQ(barCount(), 1);
    EXPECT_TRUE(measure(0, 0)["voices"][0]["beats"].empty());
    EXPECT_TRUE(measure(1, 0)["voices"][0]["beats"].empty());
    EXPECT_EQ(window->scorePage->cursorBar, 0);
    expectBarRangeStep(*window, kept, before);
    EXPECT_TRUE(zoza::clipboardHasKind("bars"));
}

TEST_F(ClipboardCommands, SelectionsPresetTheDialogAndEmptyRangesCopyNothing)
{
    install(pieceDocument(4, 1));
    // A range over two bars copies bars through the dialog, starting on them.
    at(0, 0);
    window->scorePage->selectionActive = true;
    window->scorePage->selectWholeBars = false;
    // The anchor is the start of bar index 2 and the end is the second beat of bar index 1. The
    // dialog should therefore open on bars 2 to 3, in order, though the selection runs backwards.
    window->scorePage->selectionAnchor = {2, 960 + 2 * 3840};
    window->scorePage->selectionEnd = {1, 960 + 3840 + 960};
    int first = 0;
    int last = 0;
    {
        // The inner scope ends this Answers, and with it its timer, before the commands that
        // follow.
        Answers answers;
        answers.range = [&](ClipboardRange& dialog) {
            first = dialog.FirstBar->value();
            last = dialog.LastBar->value();
        };
        run("Edit_Copy");
        EXPECT_EQ(answers.seen, QStringList{"dialog CopyBarsDialog ok=1"});
    }
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);

    // A range holding only empty beats writes nothing.
    json track = music::track();
    music::addMeasure(track, {fixtures::beat(fixtures::duration(1), 0)});
    install(music::document({track}));
    // A text that is none of our kinds: if the copy wrote anything, it would be replaced.
    QGuiApplication::clipboard()->setText(QStringLiteral("unrelated"));
    // Clears the message left by the copy above, so that an empty status bar shows this copy
    // reported nothing.
    window->statusBar()->clearMessage();
    at(0, 0);
    selectTicks(0, 960, 960);
    run("Edit_Copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("unrelated"));
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());

    // Nothing of ours on the clipboard, or another kind: the dialog's OK is off.
    for (const char* kind : {"", "piano"}) {
        if (*kind)
            zoza::writeClipboard(kind, json::object({{"notes", json::array()}}));
        Answers answers;
        // Set although it does nothing, so that the dialog is rejected because OK is off and not
        // because no answer was given.
        answers.range = [](ClipboardRange&) {};
        run("Edit_Paste");
        EXPECT_EQ(answers.seen, QStringList{"dialog PasteBarsDialog ok=0"}) << kind;
    }
}

TEST_F(ClipboardCommands, RefusedPastesChangeNothing)
{
    json bars = json::object();
    const json piece = pieceDocument(2, 2);
    bars["headers"] = json::array({piece["song"]["measureHeaders"][0]});
    json highString = piece["song"]["tracks"][0]["measures"][0];
    // A note on string 7, which a six-string destination can't hold.
    highString["voices"][0]["beats"][0]["notes"][0]["string"] = 7;
    json notes = {{"voices", json::array({json::array({beat(4, {note(1, 1)})})})},
                  {"sourceVoice", 0},
                  {"percussion", true},
                  {"length", 960},
                  {"sourceStrings", json()},
                  {"sourceCapo", 0}};
    notes["voices"][0][0]["start"] = 0;
    struct Case {
        const char* kind;
        json payload;
        int count;
        const char* error;
    };
    // The first and third payloads hold the string 7 note too, yet expect other messages, so the
    // order of the checks matters: track count and bar count are reported ahead of missing
    // strings. Eleven bars pasted 9999 times would add 109,989.
    const Case cases[] = {
        {"bars",
         {{"allTracks", true},
          {"headers", bars["headers"]},
          {"measures", json::array({json::array({highString})})}},
         1,
         "The copied track count differs from this score. Copy one track to paste between scores."},
        {"bars",
         {{"allTracks", false},
          {"headers", bars["headers"]},
          {"measures", json::array({json::array({highString})})}},
         1,
         "The destination track has fewer strings than the copied notes."},
        {"bars",
         {{"allTracks", false},
          {"headers", json(std::vector<json>(11, bars["headers"][0]))},
          {"measures", json::array({json(std::vector<json>(11, highString))})}},
         9999,
         "That paste exceeds the score's supported bar count."},
        {"notes", notes, 1, "Copy instrument notes to an instrument track, or drum notes to a drum track."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        install(piece);
        const json before = window->score->document;
        at(0, 0);
        // Written straight to the clipboard, because copying from this score wouldn't produce such
        // payloads.
        zoza::writeClipboard(c.kind, c.payload);
        Answers answers;
        // Used by the bar cases; notes are pasted without the range dialog.
        answers.range = [&](ClipboardRange& dialog) { dialog.PasteCount->setValue(c.count); };
        run("Edit_Paste");
        // The last entry, since for bars the range dialog is recorded before the error box. No
        // button text is set, so the box is closed with Ok.
        EXPECT_EQ(answers.seen.last(), QStringLiteral("Menu command: ") + QLatin1String(c.error));
        EXPECT_EQ(window->score->document, before);
        EXPECT_EQ(window->history.count(), 0);
    }
}

// The copying side of the test below. Run on its own it checks that a copy
// puts bars on the clipboard; run by that test with ZOZA_CLIPBOARD_PEER_OUT
// set, it also hands the clipboard's bytes to the other process.
TEST_F(ClipboardCommands, PeerCopiesBarsOntoTheClipboard)
{
    install(pieceDocument(3, 1));
    at(0, 0);
    copyBars(2, 3, false);
    ASSERT_TRUE(zoza::clipboardHasKind("bars"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Read as raw bytes under our MIME type, the form in which another program would receive them.
    const QByteArray bytes = data->data(QString::fromLatin1(zoza::clipboardMimeType));
    EXPECT_TRUE(bytes.startsWith("{"));
    const QString out = qEnvironmentVariable("ZOZA_CLIPBOARD_PEER_OUT");
    if (!out.isEmpty()) {
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
}

// Bars copied in one running program are pasted in another. The offscreen
// platform keeps its clipboard inside the process, so the bytes the other
// program put on its clipboard under our MIME type are handed over as the
// system clipboard would hand them over.
TEST_F(ClipboardCommands, BarsCopiedInAnotherProgramArePastedHere)
{
    const QString out = home.path() + QStringLiteral("/peer-clipboard.bin");
    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZOZA_CLIPBOARD_PEER_OUT"), out);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    peer.setProcessEnvironment(environment);
    // Starts this same test program with a filter for the one copying test, which also keeps the
    // child from running this test and starting a child of its own. The filter spells that test's
    // name, so rename both together.
    peer.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=ClipboardCommands.PeerCopiesBarsOntoTheClipboard")});
    ASSERT_TRUE(peer.waitForFinished(120000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardOutput().toStdString();
    QFile file(out);
    // Also catches a filter that matches no test: the child may then exit with 0, but it writes no
    // file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(zoza::clipboardMimeType), file.readAll());
    // The clipboard takes ownership of `data`, so it isn't deleted here.
    QGuiApplication::clipboard()->setMimeData(data);

    // This window holds another score: one track of a single bar.
    json track = music::track();
    music::addMeasure(track, {beat(1, {note(6, 0)})});
    install(music::document({track}));
    at(0, 0);
    Answers answers;
    answers.range = [](ClipboardRange& dialog) { dialog.PasteAtEnd->setChecked(true); };
    run("Edit_Paste");
    // Built anew with the arguments the other process used; the comparison relies on
    // pieceDocument() giving the same piece each time. Bars 2 and 3 copied there are indexes 1 and
    // 2.
    const json source = pieceDocument(3, 1);
    ASSERT_EQ(barCount(), 3);
    EXPECT_EQ(notesOf(measure(0, 0)), "6.0");
    EXPECT_EQ(notesOf(measure(0, 1)), notesOf(source["song"]["tracks"][0]["measures"][1]));
    EXPECT_EQ(notesOf(measure(0, 2)), notesOf(source["song"]["tracks"][0]["measures"][2]));
    EXPECT_TRUE(window->scorePage->barSpan(2).valid);
    // Set this variable to a file name to keep a picture of the score after the paste; unset,
    // nothing is written.
    const QString shot = qEnvironmentVariable("ZOZA_CLIPBOARD_SHOT");
    if (!shot.isEmpty())
        window->scorePage->grab().save(shot);
}
