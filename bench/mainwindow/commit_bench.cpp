// The commit path with large scores: generated scores of 250, 1,000 and
// 4,000 bars x 4 and 8 tracks (eighth notes, two notes a beat, effects on
// every tenth note) edited in their middle bar and committed through the
// main window, then undone. Each figure includes compiling, the history step
// and the score view's relayout. The ways commands commit:
//   SingleMeasure     one note: the single-measure step;
//   LocalDocument     one note through a measure-local document;
//   FullDocumentCopy  one note through a full copy of the document (the
//                     copy itself is not timed);
//   Header            a bar header (triplet feel) through the changed parts;
//   TrackMember       a track's MIDI port through the changed parts;
//   EveryTrack        the bar's measure in every track through the changed
//                     parts (clearing a bar in all tracks);
//   NoteErase         the command's own work too: a note removed and the
//                     ties after it repaired, then committed;
//   TrackMove         the "Track_MoveDown" command on track 1, whole;
//   TrackRemove       the "Track_Remove" command on track 1, whole;
//   TrackAdd          a new empty track after track 1 through the track
//                     list step (the track object is made untimed, as the
//                     dialogs make it);
//   TrackAddFullDocumentCopy, TrackRemoveFullDocumentCopy  the same
//                     changes through a full copy of the document (the copy
//                     itself is not timed);
//   TimeSignature     the middle bar made 3/4 as the time signature
//                     command commits it: the bar range step;
//   BarDelete         the middle bar deleted (or cut) as the delete and
//                     cut bars commands commit it: the bar range step, ties
//                     after it repaired;
//   BarPaste          bar 1 of every track (a fret changed in track 1)
//                     pasted over the middle bar as the paste bars command
//                     commits it;
//   TimeSignatureFullDocumentCopy, BarDeleteFullDocumentCopy  the middle
//                     bar made 3/4, or deleted, through a full copy of the
//                     document (the paths the time signature command took
//                     before, and of the cut and paste bars commands; the
//                     copy is not timed).
// Arguments: bars, tracks.

#include <benchmark/benchmark.h>

#include "bar_edit.h"
#include "commit_path.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "editing_bar_completion.h"
#include "editing_bars.h"
#include "effect_commands.h"
#include "mainwindow.h"
#include "run_benchmarks.h"
#include "score_changes.h"
#include "score_generator.h"
#include "score_page.h"
#include "settings_paths.h"
#include "tie_repair.h"
#include "timeline.h"

#include "shell/shell_test_app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace doc = zoza::doc;

namespace {

// One window at a time, with the score of the shape asked for last.
MainWindow& window(const benchmark::State& state)
{
    static QTemporaryDir home;
    static std::unique_ptr<MainWindow> made;
    [[maybe_unused]] static const bool released = zoza::bench::releaseAtTheEnd([] { made.reset(); });
    static std::pair<int, int> shape;
    const std::pair<int, int> wanted{int(state.range(0)), int(state.range(1))};
    if (!made || shape != wanted) {
        made.reset();
        made = std::make_unique<MainWindow>(home.path() + QStringLiteral("/DazeRurodi.ini"));
        // The note a commit previews plays on a software synthesizer, whose
        // work on its own thread is no part of the commit.
        made->preferences.previewNotes = false;
        zoza::bench::ScoreShape generated;
        generated.bars = wanted.first;
        generated.tracks = wanted.second;
        generated.beatsPerBar = 8;
        generated.notesPerBeat = 2;
        generated.effectEveryNth = 10;
        made->installScore(std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateScore(generated))),
                           true);
        shape = wanted;
    }
    made->scorePage->cursorBar = wanted.first / 2; // the edit happens where the user is
    return *made;
}

int editedBar(const MainWindow& w)
{
    return w.score->barCount / 2;
}

// The measure of the middle bar of track 1 with its first note moved one fret.
zoza::Json editedMeasure(MainWindow& w)
{
    zoza::Json measure = w.session.currentMeasure(0, editedBar(w));
    zoza::Json& fret = measure[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0][doc::note::value];
    fret = (fret.get<int>() + 1) % 13;
    return measure;
}

enum class Commit {
    SingleMeasure,
    LocalDocument,
    FullDocument,
    Header,
    TrackMember,
    EveryTrack,
    NoteErase,
    TrackMove,
    TrackRemove,
    TrackAdd,
    TrackAddFullDocument,
    TrackRemoveFullDocument,
    TimeSignatureFullDocument,
    BarDeleteFullDocument,
    TimeSignature,
    BarDelete,
    BarPaste
};

// A new empty track as the track dialogs make it: track 1's members, bars
// of the measure template.
zoza::Json newTrack(const MainWindow& w)
{
    const zoza::Json& source = w.score->document[doc::document::song][doc::song::tracks][1];
    zoza::Json track = zoza::Json::object();
    for (auto it = source.begin(); it != source.end(); ++it)
        if (it.key() != doc::track::measures)
            track[it.key()] = it.value();
    zoza::Json measures = zoza::Json::array();
    for (int bar = 0; bar < w.score->barCount; ++bar) {
        zoza::Json measure = zoza::templateFor("Measure");
        measure[doc::measure::headerIndex] = bar;
        measures.push_back(std::move(measure));
    }
    track[doc::track::measures] = std::move(measures);
    return track;
}

// Builds what the command hands to the commit (not timed) and commits it.
std::function<void()> prepareCommit(MainWindow& w, Commit kind)
{
    const int bar = editedBar(w);
    const MainWindow::Selection at{0, bar, 0, 0, 1};
    switch (kind) {
    case Commit::SingleMeasure: {
        auto measure = std::make_shared<zoza::Json>(editedMeasure(w));
        return [&w, measure, bar, at] {
            w.commitPath->commitSingleMeasure("Enter fret", 0, bar, std::move(*measure), at, false);
        };
    }
    case Commit::LocalDocument: {
        std::map<int, zoza::Json> measures;
        measures[bar] = editedMeasure(w);
        auto local = std::make_shared<zoza::Json>(
            zoza::window::CommitPath::localMeasuresDocument(0, std::move(measures)));
        return [&w, local, at] { w.commitPath->commitDocument("Enter fret", std::move(*local), at); };
    }
    case Commit::FullDocument: {
        auto copy = std::make_shared<zoza::Json>(w.score->document);
        (*copy)[doc::document::song][doc::song::tracks][0][doc::track::measures][bar] = editedMeasure(w);
        return [&w, copy, at] { w.commitPath->commitDocument("Enter fret", std::move(*copy), at); };
    }
    case Commit::Header:
        return [&w, bar, at] {
            zoza::editing::ScoreDraft draft(w.score->document);
            draft.header(bar)[doc::measureHeader::tripletFeel][doc::enumeration::value] = 1;
            w.commitPath->commitChanges("Triplet feel", draft.take(), at);
        };
    case Commit::TrackMember:
        return [&w, at] {
            zoza::editing::ScoreDraft draft(w.score->document);
            draft.track(1, doc::track::port) = 2;
            w.commitPath->commitChanges("Track MIDI port", draft.take(), at);
        };
    case Commit::EveryTrack:
        return [&w, bar, at] {
            zoza::editing::ScoreDraft draft(w.score->document);
            for (int t = 0; t < int(w.score->tracks.size()); ++t)
                for (zoza::Json& voice : draft.measure(t, bar).at(doc::measure::voices))
                    voice[doc::voice::beats] = zoza::Json::array();
            w.commitPath->commitChanges("Clear bars", draft.take(), at);
        };
    case Commit::TrackMove:
    case Commit::TrackRemove: {
        const QString id = kind == Commit::TrackMove ? QStringLiteral("Track_MoveDown") : QStringLiteral("Track_Remove");
        w.selectTrack(1);
        return [&w, id] { w.effectCommands->trackListCommand(id); };
    }
    case Commit::TrackAdd: {
        auto change = std::make_shared<zoza::editing::TrackListChange>();
        for (int place = 0; place <= int(w.score->tracks.size()); ++place)
            change->from.push_back(place < 2 ? place : place == 2 ? -1 : place - 1);
        change->added.emplace(2, newTrack(w));
        return [&w, change, at] { w.commitPath->commitTrackList("Add track", std::move(*change), at); };
    }
    case Commit::TrackAddFullDocument: {
        auto copy = std::make_shared<zoza::Json>(w.score->document);
        zoza::Json& tracks = (*copy)[doc::document::song][doc::song::tracks];
        tracks.insert(tracks.begin() + 2, newTrack(w));
        for (size_t t = 0; t < tracks.size(); ++t)
            tracks[t][doc::track::number] = int(t) + 1;
        return [&w, copy, at] { w.commitPath->commitDocument("Add track", std::move(*copy), at); };
    }
    case Commit::TrackRemoveFullDocument: {
        auto copy = std::make_shared<zoza::Json>(w.score->document);
        zoza::editing::applyTrackListCommand(*copy, 1, QStringLiteral("Track_Remove"));
        return [&w, copy, at] { w.commitPath->commitDocument("Delete track", std::move(*copy), at); };
    }
    case Commit::TimeSignatureFullDocument:
    case Commit::BarDeleteFullDocument: {
        auto copy = std::make_shared<zoza::Json>(w.score->document);
        if (kind == Commit::TimeSignatureFullDocument)
            zoza::setTimeSignature(*copy, bar, bar, 3, 4);
        else
            zoza::deleteBars(*copy, bar, true);
        return [&w, copy, at] { w.commitPath->commitDocument("Bars", std::move(*copy), at); };
    }
    case Commit::TimeSignature:
        return [&w, bar, at] {
            const zoza::Json& headers = w.score->document[doc::document::song][doc::song::measureHeaders];
            zoza::editing::BarRangeChange change;
            change.first = bar;
            change.count = 1;
            change.headers.push_back(headers[size_t(bar)]);
            zoza::setHeaderTimeSignature(change.headers.back(), 3, 4);
            for (size_t t = 0; t < w.score->tracks.size(); ++t)
                change.measures.push_back({w.session.currentMeasure(int(t), bar)});
            w.commitPath->commitBarRange("Change time signature", std::move(change), at);
        };
    case Commit::BarDelete:
        return [&w, bar, at] {
            w.commitPath->commitBarRange(
                "Delete Bar", zoza::editing::removeBars(w.score->document, bar, bar, w.score.get()), at);
        };
    case Commit::BarPaste:
        return [&w, bar, at] {
            zoza::editing::BarRangeChange change;
            change.first = bar;
            change.count = 1;
            change.headers.push_back(w.score->document[doc::document::song][doc::song::measureHeaders][0]);
            // The generated bars are alike: track 1's pasted bar differs by a fret.
            change.measures.push_back({editedMeasure(w)});
            for (size_t t = 1; t < w.score->tracks.size(); ++t)
                change.measures.push_back({w.session.currentMeasure(int(t), 0)});
            w.commitPath->commitBarRange("Paste bars", std::move(change), at);
        };
    case Commit::NoteErase:
    default:
        return [&w, bar, at] {
            zoza::Json measure = w.session.currentMeasure(0, bar);
            measure[doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes].erase(0);
            w.commitPath->commitDocument(
                "Delete note",
                zoza::editing::replaceMeasureRepairingTies(*w.score, 0, bar, std::move(measure)), at);
        };
    }
}

// What the event loop would do between two commands: widgets replaced by a
// refresh are deleted.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void commitOneEdit(benchmark::State& state, Commit kind)
{
    MainWindow& w = window(state);
    for (auto _ : state) {
        state.PauseTiming();
        settle();
        const std::function<void()> commit = prepareCommit(w, kind);
        state.ResumeTiming();
        commit();
        state.PauseTiming();
        w.history.undo();
        state.ResumeTiming();
    }
    state.counters["steps"] = double(w.history.count());
}

void undoOneEdit(benchmark::State& state, Commit kind)
{
    MainWindow& w = window(state);
    for (auto _ : state) {
        state.PauseTiming();
        settle();
        prepareCommit(w, kind)();
        state.ResumeTiming();
        w.history.undo();
    }
}

// Registered shape by shape, so that each score is made once.
void registerAll()
{
    const std::pair<const char*, Commit> cases[] = {
        {"SingleMeasure", Commit::SingleMeasure}, {"LocalDocument", Commit::LocalDocument},
        {"Header", Commit::Header},               {"TrackMember", Commit::TrackMember},
        {"EveryTrack", Commit::EveryTrack},       {"NoteErase", Commit::NoteErase},
        {"FullDocumentCopy", Commit::FullDocument},
        {"TrackMove", Commit::TrackMove},         {"TrackRemove", Commit::TrackRemove},
        {"TrackAdd", Commit::TrackAdd},           {"TrackAddFullDocumentCopy", Commit::TrackAddFullDocument},
        {"TrackRemoveFullDocumentCopy", Commit::TrackRemoveFullDocument},
        {"TimeSignature", Commit::TimeSignature},  {"BarDelete", Commit::BarDelete},
        {"BarPaste", Commit::BarPaste},
        {"TimeSignatureFullDocumentCopy", Commit::TimeSignatureFullDocument},
        {"BarDeleteFullDocumentCopy", Commit::BarDeleteFullDocument},
    };
    for (int tracks : {4, 8})
        for (int bars : {250, 1000, 4000})
            for (const auto& [name, kind] : cases)
                for (const bool undo : {false, true}) {
                    const std::string title = std::string(undo ? "undoOneEdit/" : "commitOneEdit/") + name;
                    auto* b = benchmark::RegisterBenchmark(title.c_str(), undo ? undoOneEdit : commitOneEdit, kind);
                    b->Args({bars, tracks})->ArgNames({"bars", "tracks"})->Unit(benchmark::kMillisecond);
                    // Preparing a full copy takes far longer than what is timed: a few rounds.
                    if (kind == Commit::FullDocument || (kind >= Commit::TrackAddFullDocument && kind <= Commit::BarDeleteFullDocument))
                        b->Iterations(5);
                }
}

} // namespace

int main(int argc, char** argv)
{
    ensureTestApplication("Zoza Zororo");
    setAssetsFolder(QStringLiteral(ZOZA_BUILD_DIR "/assets/"));
    registerAll();
    return zoza::bench::runBenchmarks(argc, argv);
}
