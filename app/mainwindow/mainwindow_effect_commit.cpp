// The commit path of the effect, notation, dynamic, bar-completion and
// track-list commands. Every change of these commands reaches the score
// through the two functions here, and only here: they turn the changed copy
// into the window's new score. They do not keep an undo history; once the
// window's undo history exists, these two functions hand their edit to it
// (the general commit and a pushed one-measure step) instead.

#include "mainwindow.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "editing_targets.h"
#include "score_page_stand_in.h"

#include <map>

namespace {

namespace doc = zoza::doc;

// The full document that results from a measure-local one: every non-null
// measure of a non-null track replaces the current measure at its index.
zoza::Json mergedDocument(const zoza::Json& current, const zoza::Json& local)
{
    const auto flag = local.find(doc::document::localMeasures);
    if (flag == local.end() || !flag->is_boolean() || !flag->get<bool>())
        return local;
    zoza::Json merged = current;
    zoza::Json& tracks = merged.at(doc::document::song).at(doc::song::tracks);
    const zoza::Json& localTracks = local.at(doc::document::song).at(doc::song::tracks);
    for (std::size_t t = 0; t < localTracks.size() && t < tracks.size(); ++t) {
        if (!localTracks[t].is_object())
            continue;
        const zoza::Json& measures = localTracks[t].at(doc::track::measures);
        zoza::Json& target = tracks[t].at(doc::track::measures);
        for (std::size_t bar = 0; bar < measures.size() && bar < target.size(); ++bar) {
            if (!measures[bar].is_null())
                target[bar] = measures[bar];
        }
    }
    return merged;
}

} // namespace

void MainWindow::commitEffectEdit(const QString&, zoza::Json document, Selection after)
{
    if (!score)
        return;
    zoza::Json merged = mergedDocument(score->document, document);
    if (merged == score->document)
        return;
    // Compiled before anything changes: a document that does not compile
    // throws and leaves the score as it was.
    auto compiled = std::make_shared<zoza::Score>(zoza::compileScore(std::move(merged)));
    const int velocity = noteInputVelocity;
    scorePage->currentTrack = after.track;
    scorePage->cursorBar = after.bar;
    scorePage->cursorVoice = after.voice;
    scorePage->cursorBeat = after.beat;
    scorePage->cursorString = after.string;
    installScore(std::move(compiled), false);
    noteInputVelocity = velocity;
}

void MainWindow::commitEffectMeasure(EffectMeasureEdit edit)
{
    if (edit.after == edit.before)
        return;
    Selection at = cursor();
    if (edit.cursorVoice >= 0)
        at.voice = edit.cursorVoice;
    if (edit.cursorBeat >= 0)
        at.beat = edit.cursorBeat;
    if (edit.cursorString >= 0)
        at.string = edit.cursorString;
    std::map<int, zoza::Json> measures;
    measures.emplace(edit.bar, std::move(edit.after));
    commitEffectEdit(edit.label, zoza::editing::localMeasuresDocument(edit.track, std::move(measures)), at);
}
