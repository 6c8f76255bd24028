// The commit path: the functions that turn a changed copy of (part of) the
// score document into one undo step and apply it. Each builds and validates
// everything before the push; the push applies the step at once. See
// commit_path.h for which one to call.

#include "commit_path.h"

#include "editing_targets.h"

#include "compile_bar.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "crash_diagnostics.h"
#include "default_objects.h"
#include "document_release.h"
#include "document_access.h"
#include "bar_edit.h"
#include "score_changes.h"
#include "score_page.h"
#include "timeline.h"
#include "memory_undo_stack.h"
#include "preferences.h"
#include "shown_text.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidgetItem>

#include <future>
#include <stdexcept>
#include <thread>

namespace doc = zoza::doc;

using MeasureKey = std::pair<int, int>; // (track, bar)
using zoza::window::CommitPath;
using Selection = CommitPath::Selection;

namespace {

zoza::Json& songOf(zoza::Json& document)
{
    return document.at(doc::document::song);
}

const zoza::Json& songOf(const zoza::Json& document)
{
    return document.at(doc::document::song);
}

zoza::Json& measureOf(zoza::Json& document, int track, int bar)
{
    return songOf(document).at(doc::song::tracks).at(size_t(track)).at(doc::track::measures).at(size_t(bar));
}

const zoza::Json& measureOf(const zoza::Json& document, int track, int bar)
{
    return songOf(document).at(doc::song::tracks).at(size_t(track)).at(doc::track::measures).at(size_t(bar));
}

// The measures of two lists of tracks that differ, as (track, bar), the
// lists already known to hold as many tracks of as many bars each. Comparing
// every measure of a long score is most of what a full copy costs; the
// measures are split into runs compared side by side.
std::vector<MeasureKey> differingMeasures(const zoza::Json& before, const zoza::Json& after, int barCount)
{
    const std::size_t bars = std::size_t(barCount);
    const std::size_t total = before.size() * bars;
    // Below this many measures, handing the runs out costs more than it saves.
    constexpr std::size_t measuresPerRun = 512;
    struct Run
    {
        std::size_t first = 0;
        std::size_t last = 0; // one past
        std::vector<MeasureKey> differing;
    };
    std::vector<Run> runs;
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count = std::clamp<std::size_t>(total / measuresPerRun, 1, threads);
    for (std::size_t i = 0; i < count; ++i)
        runs.push_back({total * i / count, total * (i + 1) / count, {}});
    const auto compare = [&](Run& run) {
        for (std::size_t k = run.first; k < run.last; ++k) {
            const std::size_t t = k / bars;
            const std::size_t b = k % bars;
            if (before[t].at(doc::track::measures)[b] != after[t].at(doc::track::measures)[b])
                run.differing.emplace_back(int(t), int(b));
        }
    };
    // Threads of their own: the pool's may be busy freeing a document.
    std::vector<std::future<void>> others;
    for (std::size_t i = 1; i < runs.size(); ++i)
        others.push_back(std::async(std::launch::async, compare, std::ref(runs[i])));
    compare(runs.front());
    for (std::future<void>& other : others)
        other.get();
    std::vector<MeasureKey> differing;
    for (const Run& run : runs)
        differing.insert(differing.end(), run.differing.begin(), run.differing.end());
    return differing;
}

// The parts in which two score documents differ, when the score keeps its
// shape: the same top-level members, tracks and bars, so that everything
// that differs lies in song members, measure headers, members of track
// objects or measures. This is what the paths of the JSON diff would say,
// found without building the patch, which for a long score costs far more
// than comparing it; each part is compared once, and the differing ones are
// moved out of `document`. False when the shape differs.
bool changedParts(const zoza::Json& current, zoza::Json& document, zoza::editing::ScoreChanges& changes)
{
    const auto sameKeys = [](const zoza::Json& a, const zoza::Json& b) {
        if (!a.is_object() || !b.is_object() || a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!b.contains(it.key()))
                return false;
        return true;
    };
    const auto sameLengthArrays = [](const zoza::Json& a, const zoza::Json& b) {
        return a.is_array() && b.is_array() && a.size() == b.size();
    };
    if (!sameKeys(current, document) || !current.contains(doc::document::song))
        return false;
    for (auto it = current.begin(); it != current.end(); ++it)
        if (it.key() != doc::document::song && it.value() != document.at(it.key()))
            return false;
    const zoza::Json& songBefore = current.at(doc::document::song);
    zoza::Json& songAfter = document.at(doc::document::song);
    if (!sameKeys(songBefore, songAfter) || !songBefore.contains(doc::song::measureHeaders) ||
        !songBefore.contains(doc::song::tracks))
        return false;
    const zoza::Json& headersBefore = songBefore.at(doc::song::measureHeaders);
    zoza::Json& headersAfter = songAfter.at(doc::song::measureHeaders);
    const zoza::Json& tracksBefore = songBefore.at(doc::song::tracks);
    zoza::Json& tracksAfter = songAfter.at(doc::song::tracks);
    if (!sameLengthArrays(headersBefore, headersAfter) || !sameLengthArrays(tracksBefore, tracksAfter))
        return false;
    const std::size_t bars = headersBefore.size();
    for (std::size_t t = 0; t < tracksBefore.size(); ++t) {
        const zoza::Json& was = tracksBefore[t];
        const zoza::Json& is = tracksAfter[t];
        if (!sameKeys(was, is) || !was.contains(doc::track::measures) ||
            !sameLengthArrays(was.at(doc::track::measures), is.at(doc::track::measures)) ||
            was.at(doc::track::measures).size() != bars)
            return false;
    }

    // The shape is the same: now the parts.
    for (auto it = songBefore.begin(); it != songBefore.end(); ++it)
        if (it.key() != doc::song::measureHeaders && it.key() != doc::song::tracks &&
            it.value() != songAfter.at(it.key()))
            changes.song.emplace(it.key(), std::move(songAfter.at(it.key())));
    for (std::size_t b = 0; b < bars; ++b)
        if (headersBefore[b] != headersAfter[b])
            changes.headers.emplace(int(b), std::move(headersAfter[b]));
    for (std::size_t t = 0; t < tracksBefore.size(); ++t) {
        const zoza::Json& was = tracksBefore[t];
        zoza::Json& is = tracksAfter[t];
        for (auto it = was.begin(); it != was.end(); ++it)
            if (it.key() != doc::track::measures && it.value() != is.at(it.key()))
                changes.tracks[int(t)].emplace(it.key(), std::move(is.at(it.key())));
    }
    for (const MeasureKey& key : differingMeasures(tracksBefore, tracksAfter, int(bars)))
        changes.measures.emplace(key, std::move(measureOf(document, key.first, key.second)));
    return true;
}

// The tolerated-mismatch flag of a record installed by a step application
// that shows `sel`: only the bar at the selection can be work in progress.
bool toleratedAt(const zoza::Bar& replacement, const zoza::Bar& current, int track, int bar,
                 const Selection& sel)
{
    return track == sel.track && bar == sel.bar && CommitPath::toleratedMismatch(replacement, current);
}

// Puts a compiled record in at (track, bar), the document already holding its
// measure: the view drops what it kept of the old record first.
void installRecord(CommitPath& window, int track, int bar, zoza::Bar record, const Selection& sel)
{
    zoza::Bar& current = window.context().session.score->tracks[size_t(track)].bars[size_t(bar)];
    record.mismatchDeferred = toleratedAt(record, current, track, bar, sel);
    window.context().scoreView.invalidateMeasure(track, current, record);
    current = std::move(record);
    window.context().refreshOverviewCell(track, bar);
}

enum class Preview { Never, OutsidePianoRoll, Always };

// The score view's cursor put on `sel`, with no insertion point.
void placeCursor(ScorePage& view, const Selection& sel)
{
    view.currentTrack = sel.track;
    view.cursorBar = sel.bar;
    view.cursorVoice = sel.voice;
    view.cursorBeat = sel.beat;
    view.cursorString = sel.string;
    view.insertionTick = -1;
}

// After a step put measures back: the cursor at `sel`, the score view laid
// out again (or, in the piano roll, the piano roll told), the title, and the
// playing sequence rebuilt or the cursor beat previewed.
void showMeasures(CommitPath& window, const std::set<MeasureKey>& touched, const Selection& sel,
                  Preview preview)
{
    ScorePage& view = window.context().scoreView;
    const int laidOut = view.currentTrack;
    placeCursor(view, sel);
    const bool pianoRollView = window.context().preferences.layout == QLatin1String("PianoRoll");
    if (pianoRollView) {
        window.pianoRollChangedMeasures.insert(touched.begin(), touched.end());
        view.update();
    } else {
        window.relayoutAfterMeasures(laidOut);
    }
    window.context().followCursor(true);
    window.context().updateWindowTitle();
    if (window.context().playbackRunning())
        window.context().requeueAfterEdit();
    else if (preview == Preview::Always || (preview == Preview::OutsidePianoRoll && !pianoRollView))
        window.context().previewCursorBeat(measureOf(window.context().session.score->document, sel.track, sel.bar),
                                           view.cursorTick());
}

constexpr std::int64_t timelineEnd = std::int64_t(1) << 31;

// The memory a compiled bar record holds, as the history counts it.
constexpr std::size_t compiledBarBytes = 232;

// A bar tolerated as work in progress at the last cursor is no longer once
// bars come, go or change their length.
void settleRememberedBar(CommitPath& window)
{
    zoza::Score& score = *window.context().session.score;
    const Selection& remembered = window.context().rememberedCursor;
    if (remembered.track >= 0 && size_t(remembered.track) < score.tracks.size() && remembered.bar >= 0
        && remembered.bar < score.barCount) {
        zoza::Bar& bar = score.tracks[size_t(remembered.track)].bars[size_t(remembered.bar)];
        if (bar.mismatchDeferred) {
            bar.mismatchDeferred = false;
            window.context().scoreView.update();
            window.context().overview.viewport()->update();
        }
    }
}

// The start of bar `index` of a document whose bars before it lie on the
// timeline.
std::int64_t barStart(const zoza::Json::array_t& headers, int index)
{
    if (index == 0)
        return zoza::firstBarTick;
    const zoza::Json& previous = headers[size_t(index - 1)];
    return previous.at(doc::measureHeader::start).get<std::int64_t>() + zoza::measureTicks(previous);
}

// Moves the beats of a measure that lay on the timeline by `shift` ticks,
// which gives what laying them out from the new start would, at the cost of
// one member a beat. False, with nothing changed, for a beat without its
// start.
bool shiftBeats(zoza::Json& measure, std::int64_t shift)
{
    const auto voices = measure.find(doc::measure::voices);
    if (voices == measure.end() || !voices->is_array())
        return false;
    std::vector<zoza::Json*> starts;
    for (zoza::Json& voice : *voices) {
        const auto beats = voice.find(doc::voice::beats);
        if (beats == voice.end() || !beats->is_array())
            return false;
        for (zoza::Json& beat : *beats) {
            const auto start = beat.find(doc::beat::start);
            if (start == beat.end() || !start->is_number_integer())
                return false;
            starts.push_back(&*start);
        }
    }
    for (zoza::Json* start : starts)
        *start = start->get<std::int64_t>() + shift;
    return true;
}

// Lays every bar from `index` on out on the timeline again, in the document
// and in the compiled records alike: the `fresh` bars from `index` from
// their beats' durations, the bars after them, which lay on the timeline
// already, moved by their bar's shift; a record's beats move with its
// start, which is what compiling the moved measure again would give.
void retimeFrom(zoza::Score& score, int index, int fresh)
{
    zoza::Json& song = songOf(score.document);
    zoza::Json::array_t& headers = song.at(doc::song::measureHeaders).get_ref<zoza::Json::array_t&>();
    zoza::Json& tracks = song.at(doc::song::tracks);
    std::int64_t start = barStart(headers, index);
    for (int v = index; v < score.barCount; ++v) {
        zoza::Json& header = headers[size_t(v)];
        const auto was = header.find(doc::measureHeader::start);
        const bool moved = v >= index + fresh && was != header.end() && was->is_number_integer();
        const std::int64_t shift = moved ? start - was->get<std::int64_t>() : 0;
        header[doc::measureHeader::number] = v + 1;
        header[doc::measureHeader::start] = start;
        for (size_t t = 0; t < score.tracks.size(); ++t) {
            zoza::Json& measure = tracks.at(t).at(doc::track::measures).at(size_t(v));
            measure[doc::measure::headerIndex] = v;
            if (!moved || (shift != 0 && !shiftBeats(measure, shift)))
                zoza::retimeBeats(measure, start);
            zoza::Bar& record = score.tracks[t].bars[size_t(v)];
            record.headerIndex = v;
            record.start = int(start);
            std::int64_t voiceStart[2] = {start, start};
            for (zoza::Beat& beat : record.beats) {
                std::int64_t& position = voiceStart[beat.voice == 1 ? 1 : 0];
                beat.start = int(position);
                if (beat.status != zoza::BeatStatus::Empty)
                    position += beat.durationTicks;
            }
        }
        start += zoza::measureTicks(header);
    }
}

// After bars came, went or moved: the cursor clamped into the score, the
// overview, the bar headers, the notation, the piano roll and the title.
void showRestructuredBars(CommitPath& window, const Selection& sel)
{
    zoza::Score& score = *window.context().session.score;
    ScorePage& view = window.context().scoreView;
    const int lastTrack = int(score.tracks.size()) - 1;
    view.currentTrack = std::clamp(sel.track, 0, lastTrack);
    view.cursorBar = std::clamp(sel.bar, 0, score.barCount - 1);
    view.cursorVoice = std::clamp(sel.voice, 0, 1);
    view.cursorBeat = sel.beat;
    view.cursorString = std::clamp(sel.string, 1, score.tracks[size_t(view.currentTrack)].stringCount);
    view.insertionTick = -1;

    setCrashStage(CrashStageUpdatingOverview);
    window.context().setOverviewContent();
    window.context().updateMarkerHeader();
    setCrashStage(CrashStageUpdatingNotation);
    view.relayout(false);
    if (window.context().hasPianoRoll()) {
        window.context().installPianoRollScore(false);
        window.pianoRollReloaded = true;
    }
    setCrashStage(CrashStageRestoringSelection);
    window.context().followCursor(true);
    window.context().updateWindowTitle();
}

// The captured state of a bar insertion. The compiled records of the new bar
// live in exactly one place: in the score while the step is applied, here
// while it is undone.
struct BarInsertion
{
    int index = 0;
    zoza::Json header;
    std::vector<zoza::Json> measures; // one per track
    std::vector<zoza::Bar> records;   // one per track, while undone
    int replacedTrack = -1;
    int replacedBar = -1;
    zoza::Json oldReplaced;
    zoza::Json newReplaced;
    zoza::Bar oldReplacedRecord;
    zoza::Bar newReplacedRecord;
    Selection before;
    Selection after;
};

void applyBarInsertion(CommitPath& window, BarInsertion& step, bool redo)
{
    zoza::Score& score = *window.context().session.score;
    ScorePage& view = window.context().scoreView;
    CrashOperationScope crashScope(redo ? CrashOperationRedoInsertBar : CrashOperationUndoInsertBar,
                                   score.barCount, int(score.tracks.size()), view.currentTrack, view.cursorBar,
                                   qint64(window.context().session.history.totalBytes()));
    setCrashStage(CrashStageModifyingScore);

    // 2. A bar tolerated as work in progress at the last cursor is no longer.
    settleRememberedBar(window);

    // 3-4. The header and one measure per track go in or come out.
    zoza::Json& song = songOf(score.document);
    zoza::Json::array_t& headers = song.at(doc::song::measureHeaders).get_ref<zoza::Json::array_t&>();
    zoza::Json& tracks = song.at(doc::song::tracks);
    const auto at = [&step](auto& list) { return list.begin() + step.index; };
    if (redo) {
        headers.insert(at(headers), step.header);
        for (size_t t = 0; t < score.tracks.size(); ++t) {
            zoza::Json::array_t& measures = tracks.at(t).at(doc::track::measures).get_ref<zoza::Json::array_t&>();
            measures.insert(at(measures), step.measures[t]);
            std::vector<zoza::Bar>& bars = score.tracks[t].bars;
            bars.insert(at(bars), std::move(step.records[t]));
        }
        step.records.clear();
    } else {
        step.header = std::move(headers[size_t(step.index)]);
        headers.erase(at(headers));
        step.records.clear();
        for (size_t t = 0; t < score.tracks.size(); ++t) {
            zoza::Json::array_t& measures = tracks.at(t).at(doc::track::measures).get_ref<zoza::Json::array_t&>();
            step.measures[t] = std::move(measures[size_t(step.index)]);
            measures.erase(at(measures));
            std::vector<zoza::Bar>& bars = score.tracks[t].bars;
            step.records.push_back(std::move(bars[size_t(step.index)]));
            bars.erase(at(bars));
        }
    }
    score.barCount = int(headers.size());
    const Selection sel = redo ? step.after : step.before;

    // 5. The replaced measure.
    if (step.replacedTrack >= 0) {
        const int r = step.replacedTrack;
        const int m = step.replacedBar;
        measureOf(score.document, r, m) = redo ? step.newReplaced : step.oldReplaced;
        installRecord(window, r, m, redo ? step.newReplacedRecord : step.oldReplacedRecord, sel);
    }

    // 6. Lyrics lines and the clipboard range stay on their music.
    if (step.index < score.barCount - (redo ? 1 : 0))
        zoza::renumberMeasureReferences(song, step.index, redo);

    // 7. Every bar from the insertion on moves.
    setCrashStage(CrashStageRetiming);
    retimeFrom(score, step.index, redo ? 1 : 0);

    // 8-11. The cursor, overview, markers, notation, piano roll and selection.
    showRestructuredBars(window, sel);
    setCrashStage(CrashStageCompleted);
}

// The captured state of a replaced range of bars from `first` on. The bars
// the score does not hold (the old ones while the step is applied, the new
// ones while it is undone) live here, headers, measures and compiled records
// alike; applying or undoing the step swaps them with the score's.
struct BarRangeStep
{
    int first = 0;
    int inScore = 0; // bars of the range the score holds now
    std::vector<zoza::Json> headers;
    std::vector<std::vector<zoza::Json>> measures; // per track
    std::vector<std::vector<zoza::Bar>> records;   // per track
    std::map<std::string, zoza::Json> song;        // the members the score does not hold
    Selection before;
    Selection after;
};

// Puts `held` in place of `count` items of `list` from `first`, and those
// items into `held`.
template <class List, class Held>
void swapRange(List& list, int first, int count, Held& held)
{
    const auto from = list.begin() + first;
    Held out(std::make_move_iterator(from), std::make_move_iterator(from + count));
    list.erase(from, from + count);
    list.insert(list.begin() + first, std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
    held = std::move(out);
}

void applyBarRange(CommitPath& window, BarRangeStep& step, bool redo)
{
    zoza::Score& score = *window.context().session.score;
    settleRememberedBar(window);
    zoza::Json& song = songOf(score.document);
    const int incoming = int(step.headers.size());
    swapRange(song.at(doc::song::measureHeaders).get_ref<zoza::Json::array_t&>(), step.first, step.inScore,
              step.headers);
    zoza::Json& tracks = song.at(doc::song::tracks);
    for (size_t t = 0; t < score.tracks.size(); ++t) {
        swapRange(tracks.at(t).at(doc::track::measures).get_ref<zoza::Json::array_t&>(), step.first, step.inScore,
                  step.measures[t]);
        swapRange(score.tracks[t].bars, step.first, step.inScore, step.records[t]);
    }
    step.inScore = incoming;
    for (auto& [key, value] : step.song)
        std::swap(song.at(key), value);
    score.barCount = int(song.at(doc::song::measureHeaders).size());
    retimeFrom(score, step.first, incoming);
    showRestructuredBars(window, redo ? step.after : step.before);
}

} // namespace

zoza::Json CommitPath::localEditDocument() const
{
    zoza::Json result = zoza::Json::object();
    result[doc::document::localMeasures] = true;
    const int t = scorePage->currentTrack;
    const zoza::Json& source = songOf(score->document).at(doc::song::tracks).at(size_t(t));
    zoza::Json track = zoza::Json::object();
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (it.key() != doc::track::measures)
            track[it.key()] = it.value();
    }
    int first = scorePage->cursorBar;
    int last = first;
    if (scorePage->selectionActive) {
        first = std::min(scorePage->selectionAnchor.bar, scorePage->selectionEnd.bar);
        last = std::max(scorePage->selectionAnchor.bar, scorePage->selectionEnd.bar);
    }
    const zoza::Json& measures = source.at(doc::track::measures);
    zoza::Json copies = zoza::Json::array();
    for (int b = 0; b <= last && size_t(b) < measures.size(); ++b)
        copies.push_back(b < first ? zoza::Json() : measures.at(size_t(b)));
    track[doc::track::measures] = std::move(copies);
    zoza::Json tracks = zoza::Json::array();
    for (int i = 0; i < t; ++i)
        tracks.push_back(zoza::Json());
    tracks.push_back(std::move(track));
    result[doc::document::song][doc::song::tracks] = std::move(tracks);
    return result;
}

zoza::Json CommitPath::localMeasuresDocument(int track, std::map<int, zoza::Json> measures)
{
    return zoza::editing::localMeasuresDocument(track, std::move(measures));
}

void CommitPath::commitDocument(const QString& label, zoza::Json document, Selection after)
{
    const zoza::Json& current = score->document;
    zoza::editing::ScoreChanges changes;

    // 1-2. The changed measures of a measure-local document, or the changed
    // parts of a whole one; a whole document of another shape makes a
    // whole-document step (patches and a compiled score).
    const bool local = document.is_object() && document.value(doc::document::localMeasures, false);
    if (local) {
        const int t = after.track;
        const zoza::Json& tracks = songOf(document).at(doc::song::tracks);
        if (t < 0 || size_t(t) >= tracks.size() || !tracks.at(size_t(t)).is_object())
            return;
        zoza::Json& measures = songOf(document).at(doc::song::tracks).at(size_t(t)).at(doc::track::measures);
        for (size_t b = 0; b < measures.size(); ++b) {
            if (measures.at(b).is_null())
                continue;
            // A measure-local document edits bars that exist; anything else is
            // a fault of the command, refused before anything changes.
            if (size_t(t) >= score->tracks.size() || int(b) >= score->barCount)
                throw std::runtime_error("The edited bar is not in the score.");
            if (measures.at(b) != measureOf(current, t, int(b)))
                changes.measures.emplace(std::pair{t, int(b)}, std::move(measures.at(b)));
        }
    } else if (!changedParts(current, document, changes)) {
        commitWholeDocument(label, std::move(document), after);
        return;
    }
    commitChanges(label, std::move(changes), after);
    // What is left of a full copy is freed off the interface thread, an
    // unchanged one too.
    if (!local)
        zoza::dropInBackground(std::move(document));
}

void CommitPath::commitWholeDocument(const QString& label, zoza::Json document, Selection after)
{
    // Both patches and the compiled new score.
    const zoza::Json& current = score->document;
    struct Step
    {
        zoza::Json forward;
        zoza::Json reverse;
        std::shared_ptr<zoza::Score> prebuilt;
        Selection before;
        Selection after;
    };
    auto step = std::make_shared<Step>();
    step->forward = zoza::Json::diff(current, document);
    step->reverse = zoza::Json::diff(document, current);
    const std::size_t payload = estimateJsonBytes(step->forward) + estimateJsonBytes(step->reverse);
    step->prebuilt = std::make_shared<zoza::Score>(zoza::compileScore(std::move(document)));
    step->before = ctx.cursor();
    step->after = after;
    history.push(std::make_unique<ScoreEditCommand>(
        label,
        [this, step](bool redo) {
            if (redo && step->prebuilt) {
                applyScore(std::move(step->prebuilt), step->after);
                return;
            }
            zoza::Json rebuilt = score->document;
            rebuilt.patch_inplace(redo ? step->forward : step->reverse);
            applyScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(rebuilt))),
                       redo ? step->after : step->before);
        },
        payload, undoOverhead::wholeDocument));
    ctx.restoreEditorFocus();
}

void CommitPath::commitChanges(const QString& label, zoza::editing::ScoreChanges changes, Selection after)
{
    namespace editing = zoza::editing;
    // A command that changed nothing (a dialog accepted as it opened) makes
    // no step.
    if (!score || changes.empty())
        return;
    // Parts outside the score are a fault of the command, refused before
    // anything changes.
    for (const auto& [key, value] : changes.song)
        if (key == doc::song::tracks || key == doc::song::measureHeaders)
            throw std::runtime_error("The edited part is not in the score.");
    for (const auto& [track, members] : changes.tracks)
        if (members.count(doc::track::measures))
            throw std::runtime_error("The edited part is not in the score.");
    const auto inScore = [this](int track, int bar) {
        return (track < 0 || size_t(track) < score->tracks.size()) && (bar < 0 || bar < score->barCount);
    };
    for (const auto& [bar, header] : changes.headers)
        if (!inScore(-1, bar) || bar < 0)
            throw std::runtime_error("The edited bar is not in the score.");
    for (const auto& [track, members] : changes.tracks)
        if (!inScore(track, -1) || track < 0)
            throw std::runtime_error("The edited track is not in the score.");
    for (const auto& [key, measure] : changes.measures)
        if (!inScore(key.first, key.second) || key.first < 0 || key.second < 0)
            throw std::runtime_error("The edited bar is not in the score.");
    // Playback decides the channels itself: a compiled document never
    // forces them.
    for (auto& [track, members] : changes.tracks)
        if (const auto settings = members.find(doc::track::settings);
            settings != members.end() && settings->second.is_object())
            settings->second["forceChannels"] = false;

    struct Step
    {
        editing::ScoreChanges before;
        editing::ScoreChanges after;
        Selection cursorBefore;
        Selection cursorAfter;
    };
    auto step = std::make_shared<Step>();
    step->before = editing::presentValues(score->document, changes);
    std::size_t payload = 0;
    const auto count = [&payload](const editing::ScoreChanges& parts) {
        for (const auto& [key, value] : parts.song)
            payload += estimateJsonBytes(value);
        for (const auto& [bar, header] : parts.headers)
            payload += estimateJsonBytes(header);
        for (const auto& [track, members] : parts.tracks)
            for (const auto& [key, value] : members)
                payload += estimateJsonBytes(value);
        for (const auto& [key, measure] : parts.measures)
            payload += estimateJsonBytes(measure);
    };
    count(step->before);
    count(changes);
    step->after = std::move(changes);
    step->cursorBefore = ctx.cursor();
    step->cursorAfter = after;
    history.push(std::make_unique<ScoreEditCommand>(
        label,
        [this, step](bool redo) {
            applyChanges(redo ? step->after : step->before, redo ? step->cursorAfter : step->cursorBefore);
        },
        payload, undoOverhead::perMeasure));
    ctx.restoreEditorFocus();
}

namespace {

// What a measure header gives the compiled bars of every track.
struct HeaderMarks
{
    bool hasDoubleBar = false;
    bool isRepeatOpen = false;
    int repeatClose = 0;
    int repeatAlternative = 0;
    bool hasMarker = false;
    std::string markerTitle;
};

HeaderMarks headerMarks(const zoza::Json& header)
{
    HeaderMarks marks;
    marks.hasDoubleBar = header.at(doc::measureHeader::hasDoubleBar).get<bool>();
    marks.isRepeatOpen = header.at(doc::measureHeader::isRepeatOpen).get<bool>();
    marks.repeatClose = header.at(doc::measureHeader::repeatClose).get<int>();
    marks.repeatAlternative = header.at(doc::measureHeader::repeatAlternative).get<int>();
    const zoza::Json& marker = header.at(doc::measureHeader::marker);
    marks.hasMarker = !marker.is_null();
    if (marks.hasMarker)
        marks.markerTitle = marker.value(doc::marker::title, std::string());
    return marks;
}

std::size_t headerMapBytes(const std::map<int, zoza::Json>& headers)
{
    std::size_t bytes = 48;
    for (const auto& [index, header] : headers)
        bytes += 48 + estimateJsonBytes(header);
    return bytes;
}

} // namespace

void CommitPath::applyChanges(const zoza::editing::ScoreChanges& values, const Selection& sel)
{
    namespace editing = zoza::editing;
    zoza::Score& compiled = *score;
    zoza::Json& song = songOf(compiled.document);
    zoza::Json& headers = song.at(doc::song::measureHeaders);
    zoza::Json& trackObjects = song.at(doc::song::tracks);

    // 1. The parts go into the document; what they replace is kept until
    // everything compiled, and put back when something does not.
    editing::ScoreChanges replaced;
    const auto swapIn = [](zoza::Json& slot, const zoza::Json& value, auto& keep, const auto& key) {
        keep.emplace(key, std::move(slot));
        slot = value;
    };
    for (const auto& [key, value] : values.song)
        swapIn(song[key], value, replaced.song, key);
    for (const auto& [bar, header] : values.headers)
        swapIn(headers.at(size_t(bar)), header, replaced.headers, bar);
    for (const auto& [track, members] : values.tracks)
        for (const auto& [key, value] : members)
            swapIn(trackObjects.at(size_t(track))[key], value, replaced.tracks[track], key);
    for (const auto& [key, measure] : values.measures)
        swapIn(measureOf(compiled.document, key.first, key.second), measure, replaced.measures, key);
    const auto restore = [&] {
        for (auto& [key, value] : replaced.song)
            song[key] = std::move(value);
        for (auto& [bar, header] : replaced.headers)
            headers.at(size_t(bar)) = std::move(header);
        for (auto& [track, members] : replaced.tracks)
            for (auto& [key, value] : members)
                trackObjects.at(size_t(track))[key] = std::move(value);
        for (auto& [key, measure] : replaced.measures)
            measureOf(compiled.document, key.first, key.second) = std::move(measure);
    };

    // 2. What the parts change, compiled: the tracks' own members, every
    // bar of a changed header, of a changed measure and of a track whose
    // strings changed, and the song's title, artist and tempo.
    std::map<int, zoza::Track> properties;
    std::map<MeasureKey, zoza::Bar> records;
    zoza::Score songProperties;
    try {
        for (const auto& [track, members] : values.tracks)
            properties.emplace(track, zoza::compileTrackProperties(trackObjects.at(size_t(track))));
        std::set<MeasureKey> bars;
        for (const auto& [key, measure] : values.measures)
            bars.insert(key);
        for (const auto& [bar, header] : values.headers)
            for (int t = 0; t < int(compiled.tracks.size()); ++t)
                bars.insert({t, bar});
        for (const auto& [track, record] : properties)
            if (record.stringCount != compiled.tracks[size_t(track)].stringCount)
                for (int b = 0; b < compiled.barCount; ++b)
                    bars.insert({track, b});
        for (const MeasureKey& key : bars) {
            const auto found = properties.find(key.first);
            const int strings = found != properties.end() ? found->second.stringCount
                                                          : compiled.tracks[size_t(key.first)].stringCount;
            records.emplace(key, zoza::compileBar(measureOf(compiled.document, key.first, key.second), headers,
                                                  strings, compiled.barCount));
        }
        if (!values.song.empty())
            zoza::compileSongProperties(song, songProperties);
    } catch (...) {
        restore();
        throw;
    }

    // 3. The compiled score follows; the view drops what it kept of what
    // changed.
    std::set<MeasureKey> touched;
    for (auto& [track, record] : properties) {
        zoza::Track& current = compiled.tracks[size_t(track)];
        record.bars = std::move(current.bars);
        record.notationShift = current.notationShift;
        current = std::move(record);
        const auto& members = values.tracks.at(track);
        const bool soundOnly = std::all_of(members.begin(), members.end(), [](const auto& member) {
            return member.first == doc::track::channel || member.first == doc::track::port ||
                   member.first == doc::track::isMute || member.first == doc::track::isSolo;
        });
        if (!soundOnly)
            scorePage->invalidateTrack(track);
    }
    for (auto& [key, record] : records) {
        installRecord(*this, key.first, key.second, std::move(record), sel);
        touched.insert(key);
    }
    if (!values.song.empty()) {
        compiled.title = std::move(songProperties.title);
        compiled.artist = std::move(songProperties.artist);
        compiled.tempo = songProperties.tempo;
        scorePage->mixDirty = scorePage->lyricsDirty = scorePage->automationDirty = scorePage->timingDirty = true;
    }

    // 4. The views: measures alone as every measure step shows them; the
    // rest also refreshes the tracks, the bar headers and the piano roll.
    const bool measuresOnly = values.song.empty() && values.headers.empty() && values.tracks.empty();
    if (measuresOnly) {
        showMeasures(*this, touched, sel, Preview::OutsidePianoRoll);
        return;
    }
    for (const auto& [track, members] : values.tracks)
        ctx.refreshTrackRow(track);
    if (!values.headers.empty()) {
        for (const auto& [bar, header] : values.headers)
            if (QTableWidgetItem* item = ctx.overview.horizontalHeaderItem(bar))
                item->setToolTip(zoza::shownText(headerMarks(header).markerTitle));
        ctx.updateMarkerHeader();
    }
    if (ctx.hasPianoRoll()) {
        ctx.installPianoRollScore(false);
        pianoRollReloaded = true;
    }
    ScorePage& view = *scorePage;
    const bool heldByView = ctx.multitrack || view.currentTrack == sel.track;
    placeCursor(view, sel);
    view.relayout(heldByView);
    ctx.followCursor(true);
    ctx.syncActionStates(1);
    ctx.updateStartingTempoButton();
    ctx.updateStatusBar();
    ctx.updateWindowTitle();
    if (ctx.playbackRunning())
        ctx.requeueAfterEdit();
}

void CommitPath::commitSingleMeasure(const QString& label, int track, int bar, zoza::Json measure, Selection after,
                                     bool preview)
{
    const zoza::Json& current = measureOf(score->document, track, bar);
    if (measure == current)
        return;
    struct Step
    {
        int track = 0;
        int bar = 0;
        zoza::Json oldJson;
        zoza::Json newJson;
        zoza::Bar oldRecord;
        zoza::Bar newRecord;
        Selection before;
        Selection after;
        bool preview = false;
    };
    auto step = std::make_shared<Step>();
    step->newRecord = zoza::compileBar(measure, songOf(score->document).at(doc::song::measureHeaders),
                                       score->tracks.at(size_t(track)).stringCount, score->barCount);
    step->oldRecord = score->tracks[size_t(track)].bars.at(size_t(bar));
    const std::size_t payload = estimateJsonBytes(current) + estimateJsonBytes(measure);
    step->track = track;
    step->bar = bar;
    step->oldJson = current;
    step->newJson = std::move(measure);
    step->before = ctx.cursor();
    step->after = after;
    step->preview = preview;
    history.push(std::make_unique<ScoreEditCommand>(
        label,
        [this, step](bool redo) {
            const int t = step->track;
            const int b = step->bar;
            const Selection sel = redo ? step->after : step->before;
            measureOf(score->document, t, b) = redo ? step->newJson : step->oldJson;
            installRecord(*this, t, b, redo ? step->newRecord : step->oldRecord, sel);
            showMeasures(*this, {{t, b}}, sel, step->preview ? Preview::Always : Preview::Never);
        },
        payload, undoOverhead::singleMeasure));
    ctx.restoreEditorFocus();
}


void CommitPath::commitHeaders(const QString& label, std::map<int, zoza::Json> headers)
{
    const zoza::Json& current = songOf(score->document).at(doc::song::measureHeaders);
    std::map<int, zoza::Json> oldHeaders;
    for (auto it = headers.begin(); it != headers.end();) {
        const zoza::Json& header = current.at(size_t(it->first));
        if (it->second == header) {
            it = headers.erase(it);
            continue;
        }
        headerMarks(it->second); // the step's application reads these; refused here when they are malformed
        oldHeaders.emplace(it->first, header);
        ++it;
    }
    if (headers.empty())
        return;
    const std::size_t payload = headerMapBytes(oldHeaders) + headerMapBytes(headers);
    auto step = std::make_shared<std::pair<std::map<int, zoza::Json>, std::map<int, zoza::Json>>>(
        std::move(oldHeaders), std::move(headers));
    history.push(std::make_unique<ScoreEditCommand>(
        label,
        [this, step](bool redo) {
            QScrollBar* vertical = ctx.scrollArea.verticalScrollBar();
            const int scrolled = vertical->value();
            const std::map<int, zoza::Json>& headers = redo ? step->second : step->first;
            std::vector<HeaderMarks> marks;
            for (const auto& [index, header] : headers)
                marks.push_back(headerMarks(header));
            zoza::Json& list = songOf(score->document).at(doc::song::measureHeaders);
            size_t i = 0;
            for (const auto& [index, header] : headers) {
                list.at(size_t(index)) = header;
                const HeaderMarks& m = marks[i++];
                for (size_t t = 0; t < score->tracks.size(); ++t) {
                    zoza::Bar& bar = score->tracks[t].bars.at(size_t(index));
                    zoza::Bar marked = bar;
                    marked.hasDoubleBar = m.hasDoubleBar;
                    marked.isRepeatOpen = m.isRepeatOpen;
                    marked.repeatClose = m.repeatClose;
                    marked.repeatAlternative = m.repeatAlternative;
                    marked.hasMarker = m.hasMarker;
                    marked.markerTitle = m.markerTitle;
                    scorePage->invalidateMeasure(int(t), bar, marked);
                    bar = std::move(marked);
                }
                if (QTableWidgetItem* item = ctx.overview.horizontalHeaderItem(index))
                    item->setToolTip(zoza::shownText(m.markerTitle));
            }
            ctx.updateMarkerHeader();
            scorePage->relayout(true);
            vertical->setValue(scrolled);
            ctx.syncActionStates(1);
            ctx.updateStatusBar();
            ctx.updateWindowTitle();
        },
        payload, undoOverhead::headers));
    ctx.restoreEditorFocus();
}

void CommitPath::commitStartingTempo(const zoza::Json& values)
{
    const zoza::Json& song = songOf(score->document);
    const auto pick = [](const zoza::Json& from) {
        zoza::Json picked = zoza::Json::object();
        picked[doc::song::tempo] = from.at(doc::song::tempo);
        picked[doc::song::tempoName] = from.at(doc::song::tempoName);
        picked[doc::song::hideTempo] = from.at(doc::song::hideTempo);
        return picked;
    };
    zoza::Json oldValues = pick(song);
    zoza::Json newValues = pick(values);
    if (oldValues == newValues)
        return;
    const int tempo = newValues.at(doc::song::tempo).get<int>();
    if (tempo < 1 || tempo > 1000)
        throw std::runtime_error("Score value out of bounds");
    const std::size_t payload = estimateJsonBytes(oldValues) + estimateJsonBytes(newValues);
    auto step = std::make_shared<std::pair<zoza::Json, zoza::Json>>(std::move(oldValues), std::move(newValues));
    history.push(std::make_unique<ScoreEditCommand>(
        QStringLiteral("Tempo"),
        [this, step](bool redo) {
            const zoza::Json& values = redo ? step->second : step->first;
            zoza::Json& song = songOf(score->document);
            for (const char* key : {doc::song::tempo, doc::song::tempoName, doc::song::hideTempo})
                song[key] = values.at(key);
            score->tempo = values.at(doc::song::tempo).get<int>();
            scorePage->relayout(false);
            ctx.syncActionStates(1);
            ctx.updateStatusBar();
            ctx.updateStartingTempoButton();
            ctx.updateWindowTitle();
        },
        payload, undoOverhead::startingTempo));
    ctx.restoreEditorFocus();
}

void CommitPath::commitInsertBar(const QString& label, int index, int templateBar, Selection after,
                                 std::optional<std::tuple<int, int, zoza::Json>> replacement)
{
    if (!score || score->tracks.empty() || ctx.playbackRunning() || scorePage->playheadTick >= 0)
        return;
    const int trackCount = int(score->tracks.size());
    const int n = score->barCount;
    CrashOperationScope crashScope(CrashOperationInsertBar, n, trackCount, scorePage->currentTrack,
                                   scorePage->cursorBar, qint64(history.totalBytes()));
    setCrashStage(CrashStageValidation);
    if (n < 1 || n > zoza::maxBarCount - 1 || index < 0 || index > n || templateBar < 0 || templateBar >= n)
        throw std::runtime_error("Cannot insert a bar at this position.");

    zoza::Json& song = songOf(score->document);
    zoza::Json& headers = song.at(doc::song::measureHeaders);
    const zoza::Json& source = headers.at(size_t(templateBar));
    zoza::Json header = zoza::templateFor("MeasureHeader");
    header[doc::measureHeader::timeSignature] = source.at(doc::measureHeader::timeSignature);
    header[doc::measureHeader::keySignature] = source.at(doc::measureHeader::keySignature);
    header[doc::measureHeader::tripletFeel] = source.at(doc::measureHeader::tripletFeel);
    const auto endOf = [](const zoza::Json& h) {
        return std::int64_t(h.at(doc::measureHeader::start).get<std::int64_t>()) + zoza::measureTicks(h);
    };
    const std::int64_t start = index == 0 ? zoza::firstBarTick : endOf(headers.at(size_t(index - 1)));
    if (endOf(headers.at(size_t(n - 1))) + zoza::measureTicks(header) >= timelineEnd || start >= timelineEnd)
        throw std::runtime_error("Score timeline exceeds its supported length.");
    header[doc::measureHeader::number] = index + 1;
    header[doc::measureHeader::start] = start;
    zoza::Json measure = zoza::templateFor("Measure");
    measure[doc::measure::headerIndex] = index;
    zoza::retimeBeats(measure, start);

    auto step = std::make_shared<BarInsertion>();
    step->index = index;
    {
        zoza::Json alone = measure;
        alone[doc::measure::headerIndex] = 0;
        const zoza::Json oneHeader = zoza::Json::array({header});
        for (const zoza::Track& track : score->tracks) {
            step->records.push_back(zoza::compileBar(alone, oneHeader, track.stringCount, 1));
            step->records.back().headerIndex = index;
        }
    }
    std::size_t payload =
        estimateJsonBytes(header) + std::size_t(trackCount) * (232 + estimateJsonBytes(measure));
    if (replacement) {
        auto& [r, m, json] = *replacement;
        // The replaced bar keeps its number only when it lies before the
        // insertion; at or after it, undo and redo would write the wrong bar.
        if (r < 0 || r >= trackCount || m < 0 || m >= index)
            throw std::runtime_error("Invalid measure for bar insertion.");
        step->newReplacedRecord = zoza::compileBar(json, headers, score->tracks[size_t(r)].stringCount, n);
        step->oldReplacedRecord = score->tracks[size_t(r)].bars.at(size_t(m));
        step->oldReplaced = measureOf(score->document, r, m);
        payload += estimateJsonBytes(step->oldReplaced) + estimateJsonBytes(json) + 464;
        step->newReplaced = std::move(json);
        step->replacedTrack = r;
        step->replacedBar = m;
    }

    setCrashStage(CrashStageReservingMemory);
    headers.get_ref<zoza::Json::array_t&>().reserve(size_t(n) + 1);
    for (zoza::Json& track : song.at(doc::song::tracks))
        track.at(doc::track::measures).get_ref<zoza::Json::array_t&>().reserve(size_t(n) + 1);
    for (zoza::Track& track : score->tracks)
        track.bars.reserve(size_t(n) + 1);
    step->measures.assign(size_t(trackCount), measure);
    step->header = std::move(header);
    step->before = ctx.cursor();
    step->after = after;

    setCrashStage(CrashStageRegisteringUndo);
    history.push(std::make_unique<ScoreEditCommand>(
        label, [this, step](bool redo) { applyBarInsertion(*this, *step, redo); }, payload, undoOverhead::insertBar));
    ctx.restoreEditorFocus();
}

void CommitPath::commitBarRange(const QString& label, zoza::editing::BarRangeChange change, Selection after)
{
    if (!score || score->tracks.empty() || ctx.playbackRunning() || scorePage->playheadTick >= 0)
        return;
    const int n = score->barCount;
    const size_t trackCount = score->tracks.size();
    const int first = change.first;
    const int count = change.count;
    std::vector<zoza::Json>& headers = change.headers;
    std::vector<std::vector<zoza::Json>>& measures = change.measures;
    const int added = int(headers.size());
    const auto refuse = [] { throw std::runtime_error("The edited bars are not in the score."); };
    if (first < 0 || count < 0 || first > n - count || measures.size() != trackCount)
        refuse();
    const zoza::Json& song = songOf(score->document);
    for (const auto& [key, value] : change.song)
        if (key == doc::song::tracks || key == doc::song::measureHeaders || !song.contains(key))
            refuse();
    for (const auto& list : measures)
        if (list.size() != headers.size())
            refuse();
    if (n - count + added < 1 || n - count + added > zoza::maxBarCount)
        refuse();

    // 1. The new bars on the timeline where they go; the bars after them
    // must still end on it.
    const zoza::Json::array_t& present = song.at(doc::song::measureHeaders).get_ref<const zoza::Json::array_t&>();
    std::int64_t start = barStart(present, first);
    for (int i = 0; i < added; ++i) {
        zoza::Json& header = headers[size_t(i)];
        header[doc::measureHeader::number] = first + i + 1;
        header[doc::measureHeader::start] = start;
        for (auto& list : measures) {
            list[size_t(i)][doc::measure::headerIndex] = first + i;
            zoza::retimeBeats(list[size_t(i)], start);
        }
        start += zoza::measureTicks(header);
    }
    const std::int64_t rest = barStart(present, n) - barStart(present, first + count);
    if (start + rest > zoza::lastScoreTick)
        throw std::runtime_error("Score timeline exceeds its supported length.");

    // 2. Bars and members the same as the score's record nothing.
    const zoza::Json& trackObjects = song.at(doc::song::tracks);
    for (auto it = change.song.begin(); it != change.song.end();)
        it = it->second == song.at(it->first) ? change.song.erase(it) : std::next(it);
    bool same = added == count && change.song.empty();
    for (int i = 0; same && i < added; ++i) {
        same = headers[size_t(i)] == present[size_t(first + i)];
        for (size_t t = 0; same && t < trackCount; ++t)
            same = measures[t][size_t(i)] == measureOf(score->document, int(t), first + i);
    }
    if (same)
        return;

    // 3. The new bars compiled, each against its own header alone.
    auto step = std::make_shared<BarRangeStep>();
    step->records.resize(trackCount);
    std::size_t payload = std::size_t(added + count) * trackCount * compiledBarBytes;
    for (int i = 0; i < added; ++i) {
        const zoza::Json oneHeader = zoza::Json::array({headers[size_t(i)]});
        payload += estimateJsonBytes(headers[size_t(i)]);
        for (size_t t = 0; t < trackCount; ++t) {
            zoza::Json alone = measures[t][size_t(i)];
            alone[doc::measure::headerIndex] = 0;
            step->records[t].push_back(zoza::compileBar(alone, oneHeader, score->tracks[t].stringCount, 1));
            step->records[t].back().headerIndex = first + i;
            payload += estimateJsonBytes(measures[t][size_t(i)]);
        }
    }
    for (int b = first; b < first + count; ++b) {
        payload += estimateJsonBytes(present[size_t(b)]);
        for (const zoza::Json& track : trackObjects)
            payload += estimateJsonBytes(track.at(doc::track::measures).at(size_t(b)));
    }
    for (const auto& [key, value] : change.song)
        payload += estimateJsonBytes(value) + estimateJsonBytes(song.at(key));
    step->first = first;
    step->inScore = count;
    step->song = std::move(change.song);
    step->headers = std::move(headers);
    step->measures = std::move(measures);
    step->before = ctx.cursor();
    step->after = after;
    history.push(std::make_unique<ScoreEditCommand>(
        label, [this, step](bool redo) { applyBarRange(*this, *step, redo); }, payload, undoOverhead::barRange));
    ctx.restoreEditorFocus();
}

namespace {

// The captured state of a change of the track list. A track that comes or
// goes lives in exactly one place, document object and compiled record
// alike: in the score while it is there, here while it is not.
struct TrackListStep
{
    std::vector<int> forward;  // for each place after: the place before, -1 when added
    std::vector<int> backward; // for each place before: the place after, -1 when removed
    std::map<int, zoza::Json> objectsAfter; // added tracks while undone, by place after
    std::map<int, zoza::Track> recordsAfter;
    std::map<int, zoza::Json> objectsBefore; // removed tracks while applied, by place before
    std::map<int, zoza::Track> recordsBefore;
    std::vector<zoza::Json> numbersBefore; // each track's "number" before
    std::map<std::string, zoza::Json> songBefore;
    std::map<std::string, zoza::Json> songAfter;
    Selection cursorBefore;
    Selection cursorAfter;
};

void applyTrackList(CommitPath& window, TrackListStep& step, bool redo)
{
    namespace editing = zoza::editing;
    zoza::Score& current = *window.context().session.score;
    zoza::Json& song = songOf(current.document);
    const std::vector<int>& from = redo ? step.forward : step.backward;
    editing::rearrange(song.at(doc::song::tracks).get_ref<zoza::Json::array_t&>(), from,
                       redo ? step.objectsAfter : step.objectsBefore, redo ? step.objectsBefore : step.objectsAfter);
    editing::rearrange(current.tracks, from, redo ? step.recordsAfter : step.recordsBefore,
                       redo ? step.recordsBefore : step.recordsAfter);
    zoza::Json& tracks = song.at(doc::song::tracks);
    for (size_t place = 0; place < tracks.size(); ++place) {
        if (redo)
            tracks[place][doc::track::number] = int(place) + 1;
        else if (step.numbersBefore[place].is_null())
            tracks[place].erase(doc::track::number);
        else
            tracks[place][doc::track::number] = step.numbersBefore[place];
    }
    for (const auto& [key, value] : redo ? step.songAfter : step.songBefore)
        song[key] = value;
    // A bar tolerated as work in progress is no longer, as in a score
    // compiled again.
    for (zoza::Track& track : current.tracks)
        for (zoza::Bar& bar : track.bars)
            bar.mismatchDeferred = false;
    // Every view keyed by track place starts again from a new score object;
    // the tracks and the document move into it.
    window.applyScore(std::make_shared<zoza::Score>(std::move(current)), redo ? step.cursorAfter : step.cursorBefore);
}

} // namespace

void CommitPath::commitTrackList(const QString& label, zoza::editing::TrackListChange change, Selection after)
{
    if (!score)
        return;
    const zoza::Json& song = songOf(score->document);
    const zoza::Json& tracks = song.at(doc::song::tracks);
    const zoza::Json& headers = song.at(doc::song::measureHeaders);
    const int count = int(tracks.size());

    // 1. A list of every kept track once and of the added ones, in the score's bounds.
    const auto refuse = [] { throw std::runtime_error("The edited track is not in the score."); };
    if (change.from.empty() || change.from.size() > size_t(zoza::maxTrackCount))
        refuse();
    auto step = std::make_shared<TrackListStep>();
    step->backward.assign(size_t(count), -1);
    size_t addedCount = 0;
    bool reordered = int(change.from.size()) != count;
    for (size_t place = 0; place < change.from.size(); ++place) {
        const int before = change.from[place];
        if (before < 0) {
            if (!change.added.count(int(place)))
                refuse();
            ++addedCount;
            reordered = true;
            continue;
        }
        if (before >= count || step->backward[size_t(before)] >= 0)
            refuse();
        step->backward[size_t(before)] = int(place);
        reordered = reordered || before != int(place);
    }
    if (addedCount != change.added.size())
        refuse();
    for (const auto& [key, value] : change.song)
        if (key == doc::song::tracks || key == doc::song::measureHeaders)
            refuse();
    if (!reordered)
        return;

    // 2. The added tracks compiled, as a compiled document holds them.
    std::size_t payload = 0;
    for (auto& [place, object] : change.added) {
        if (!object.is_object())
            refuse();
        zoza::Json& settings = object[doc::track::settings];
        if (settings.is_object() || settings.is_null())
            settings["forceChannels"] = false;
        zoza::Track record = zoza::compileTrack(object, headers);
        payload += estimateJsonBytes(object) + record.bars.size() * compiledBarBytes;
        step->recordsAfter.emplace(place, std::move(record));
    }
    for (int before = 0; before < count; ++before)
        if (step->backward[size_t(before)] < 0)
            payload += estimateJsonBytes(tracks.at(size_t(before))) +
                       score->tracks[size_t(before)].bars.size() * compiledBarBytes;
    for (const zoza::Json& track : tracks) {
        const auto number = track.find(doc::track::number);
        step->numbersBefore.push_back(number == track.end() ? zoza::Json() : *number);
        payload += estimateJsonBytes(step->numbersBefore.back());
    }
    for (const auto& [key, value] : change.song) {
        const auto present = song.find(key);
        step->songBefore.emplace(key, present == song.end() ? zoza::Json() : *present);
        payload += estimateJsonBytes(step->songBefore.at(key)) + estimateJsonBytes(value);
    }
    step->forward = std::move(change.from);
    step->objectsAfter = std::move(change.added);
    step->songAfter = std::move(change.song);
    step->cursorBefore = ctx.cursor();
    step->cursorAfter = after;
    history.push(std::make_unique<ScoreEditCommand>(
        label, [this, step](bool redo) { applyTrackList(*this, *step, redo); }, payload,
        undoOverhead::trackList));
    ctx.restoreEditorFocus();
}
