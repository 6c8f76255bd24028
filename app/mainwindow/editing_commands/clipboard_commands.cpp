// Copy, cut and paste of the score view: "Edit_Copy", "Edit_Cut" and
// "Edit_Paste", run from the dialog chain.
//
// Two kinds of data travel through the system clipboard inside the clipboard
// envelope (clipboard.h), so that another score or another running copy of
// the program can paste them:
//   "notes"  the beats of a range inside one bar of one track (note_paste.h);
//   "bars"   whole bars of the cursor track or of every track:
//            {"allTracks": bool, "headers": [header...],
//             "measures": [[measure...] per copied track]}.
// A note range inside one bar copies, cuts and pastes notes; everything else
// goes through the bar range dialog (clipboard_range.h). Every command is at
// most one undo step: a paste of many bars changes one copy of the document
// and commits it once, so one undo takes all of them away.

#include "editing_commands.h"

#include "bar_edit.h"
#include "clipboard.h"
#include "clipboard_range.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "editing_targets.h"
#include "note_paste.h"
#include "score_page.h"
#include "settings_paths.h"
#include "system_clipboard.h"
#include "theme.h"
#include "editing_bars.h"
#include "tie_repair.h"
#include "timeline.h"
#include "internal/editing_helpers.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>

#include <algorithm>
#include <stdexcept>

namespace zoza::window {

namespace {

namespace doc = zoza::doc;
using json = zoza::Json;

// A command passes through clipboardCommand, which chooses the note path or the bar dialog from
// the id, the range selection and the kind of payload held. A copy or cut stores its payload in
// one of two members, empties the other and writes the same payload to the system clipboard; a
// paste first refills both from there, so at most one of them is set. The changes are built on
// copies of measures and headers, and the document is reached through the context's commit
// callbacks as the last step. A throw or an early return before that step therefore leaves the
// score as it was.
constexpr const char notesKind[] = "notes";
constexpr const char barsKind[] = "bars";
constexpr long long maxPastedBars = 100000;

using editing_commands::songOf;

// Removes from every voice of `measure` the beats starting in [lower, upper],
// or every beat when `all` is set.
void removeBeats(json& measure, long long lower, long long upper, bool all)
{
    // All voices are filtered, not just the cursor's. A beat is judged by its start alone and both
    // bounds are inclusive: for 960 to 1920, beats starting at 960 and 1920 fall inside, while one
    // starting at 900 stays even if it sounds past 960.
    for (json& voice : measure.at(doc::measure::voices)) {
        json& beats = voice.at(doc::voice::beats);
        json kept = json::array();
        for (json& beat : beats) {
            const long long start = beat.at(doc::beat::start).get<long long>();
            if (all || start < lower || start > upper)
                kept.push_back(std::move(beat));
        }
        // The kept beats were moved out of the old array, so it must be replaced here before
        // anyone reads it again.
        beats = std::move(kept);
    }
}

// Whether a notes payload comes from a track tuned otherwise than `track`.
bool tuningsDiffer(const json& payload, const json& track)
{
    // A payload that names no source strings cannot be compared and counts as matching, so the
    // paste goes ahead without a question.
    const json& source = payload.value(doc::notesPayload::sourceStrings, json());
    if (!source.is_array() || source.empty())
        return false;
    const json& strings = track.at(doc::track::strings);
    if (source.size() != strings.size())
        return true;
    // The same strings under another capo sound at other pitches, so this counts as a difference
    // too. A missing value on either side is read as 0.
    if (payload.value(doc::notesPayload::sourceCapo, 0) != track.value(doc::track::offset, 0))
        return true;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (source.at(i).at(doc::zororoString::value).get<int>() !=
            strings.at(i).at(doc::zororoString::value).get<int>())
            return true;
    return false;
}

// The highest string any note of the measure uses.
int highestString(const json& measure)
{
    // A measure without notes gives 0, which passes the string check in pasteBars for any track.
    int highest = 0;
    for (const json& voice : measure.at(doc::measure::voices))
        for (const json& beat : voice.at(doc::voice::beats))
            for (const json& note : beat.at(doc::beat::notes))
                highest = std::max(highest, note.at(doc::note::string).get<int>());
    return highest;
}

} // namespace

void EditingCommands::registerClipboardCommands(
    const std::function<void(const QStringList& ids, CommandRun run)>& addDialogCommand)
{
    // The three ids share one handler, which tells them apart by id. The handler holds this
    // object's address, so the object must outlive the registration.
    addDialogCommand({QStringLiteral("Edit_Copy"), QStringLiteral("Edit_Cut"), QStringLiteral("Edit_Paste")},
                     [this](const QString& id, const QString&) { clipboardCommand(id); });
}

// Notes on the clipboard are pasted at once, without the bar dialog. A copy or cut of a tick range
// within one bar takes the note path as well, and whatever is left goes through the dialog to
// pasteBars or copyBars.
void EditingCommands::clipboardCommand(const QString& id)
{
    if (!score)
        return;
    const bool paste = id == QLatin1String("Edit_Paste");
    // Both members are replaced, so a payload from an earlier copy cannot be pasted once the
    // clipboard holds something else. With content of neither kind both become null and the bar
    // dialog opens with nothing to paste.
    if (paste) {
        const zoza::ClipboardCache& clip = zoza::readClipboard();
        notesClipboard = clip.kind == notesKind ? clip.payload : json();
        barsClipboard = clip.kind == barsKind ? clip.payload : json();
    }
    // The word is more than the dialog's title: the branches below test it to tell a cut from a
    // copy.
    const QString word = paste ? QStringLiteral("Paste")
                               : id == QLatin1String("Edit_Cut") ? QStringLiteral("Cut") : QStringLiteral("Copy");
    const Selection at = context.cursor();
    const zoza::editing::RangeSelection range = rangeSelection();
    // A range may have been selected backwards, so its ends are put in order: an anchor at 1920
    // and an end at 960 give 960 to 1920.
    const long long lowerTick = std::min(range.anchorTick, range.endTick);
    const long long upperTick = std::max(range.anchorTick, range.endTick);

    if (paste && !notesClipboard.is_null()) {
        pasteNotesAtCursor(at, range);
        return;
    }
    if (!paste && range.active && !range.wholeBars && range.anchorBar == range.endBar) {
        const int bar = range.anchorBar;
        json payload = zoza::copyNotesPayload(score->document, at.track, bar, at.voice, lowerTick, upperTick);
        // An empty range returns before either member or the system clipboard is touched, so what
        // was copied earlier can still be pasted.
        if (payload.at(doc::notesPayload::length).get<long long>() <= 0)
            return;
        notesClipboard = payload;
        barsClipboard = json();
        zoza::writeClipboard(notesKind, payload);
        if (word == QLatin1String("Copy")) {
            context.showMessage(QStringLiteral("Selected notes copied"), 0);
            return;
        }
        json measure = context.session.currentMeasure(at.track, bar);
        removeBeats(measure, lowerTick, upperTick, false);
        // Taking beats out leaves the starts of the others out of step, so they are set again from
        // the bar's start in the compiled score.
        zoza::retimeBeats(measure, score->tracks.at(size_t(at.track)).bars.at(size_t(bar)).start);
        // The range is held in ticks of the old beats, which no longer fit the measure once it is
        // retimed.
        clearRangeSelection();
        // Like every other deletion, a cut releases the ties whose note went.
        context.commitDocument(
            QStringLiteral("Cut notes"),
            zoza::editing::replaceMeasureRepairingTies(*score, at.track, bar, std::move(measure)),
            {at.track, bar, at.voice, 0, at.string});
        return;
    }

    zoza::dialogs::ClipboardRange dialog(songOf(score->document), at.track, at.bar, word,
                                         !barsClipboard.is_null(), context.parent);
    if (paste && !barsClipboard.is_null())
        dialog.setPasteConfirmation(int(barsClipboard.at(doc::barsPayload::headers).size()),
                                    barsClipboard.at(doc::barsPayload::allTracks).get<bool>());
    // Bars are counted from 0 in the range and from 1 in the dialog, hence the added 1: a range
    // over bars 4 to 6 is shown as 5 to 7.
    if (!paste && range.active) {
        dialog.LastBar->setValue(range.upperBar() + 1);
        dialog.FirstBar->setValue(range.lowerBar() + 1);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (paste) {
        // The dialog can be accepted with no bars on the clipboard, and then nothing happens.
        if (!barsClipboard.is_null())
            pasteBars(at, dialog);
        return;
    }
    copyBars(at, dialog, word == QLatin1String("Cut"));
}

// Works on a copy of one measure: takes out the selected beats, merges the payload in, then works
// out which beat the cursor lands on for the commit.
void EditingCommands::pasteNotesAtCursor(const Selection& at, const zoza::editing::RangeSelection& range)
{
    const json& payload = notesClipboard;
    const json& track = songOf(score->document).at(doc::song::tracks).at(size_t(at.track));
    bool keepNotes = false;
    if (tuningsDiffer(payload, track)) {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Paste Notes"),
            QStringLiteral("The source and destination tracks have different tunings or string counts."),
            QMessageBox::NoButton, context.parent);
        QPushButton* fingerings = box.addButton(QStringLiteral("Keep Fingerings"), QMessageBox::AcceptRole);
        QPushButton* notes = box.addButton(QStringLiteral("Keep Notes"), QMessageBox::ActionRole);
        notes->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Note_QuarterNote.png")));
        box.addButton(QMessageBox::Cancel);
        box.exec();
        // Cancel and closing the box both end here, before anything has been changed.
        if (box.clickedButton() != fingerings && box.clickedButton() != notes)
            return;
        keepNotes = box.clickedButton() == notes;
    }

    const long long lowerTick = std::min(range.anchorTick, range.endTick);
    const long long upperTick = std::max(range.anchorTick, range.endTick);
    // Just this one bar is edited, the lowest of the range, even when the range runs on into later
    // bars.
    const int bar = range.active ? range.lowerBar() : at.bar;
    const zoza::Bar& record = score->tracks.at(size_t(at.track)).bars.at(size_t(bar));
    // The paste point is the view's insertion point without a range, the bar's start for a range
    // of whole bars, and otherwise the first selected tick.
    const long long tick =
        !range.active ? scorePage->cursorTick() : range.wholeBars ? (long long)record.start : lowerTick;
    json measure = context.session.currentMeasure(at.track, bar);
    // The removal has to come before the paste, or it would also take out pasted beats that start
    // within the range.
    if (range.active) {
        removeBeats(measure, lowerTick, upperTick, range.wholeBars);
        zoza::retimeBeats(measure, record.start);
    }
    int index = zoza::pasteNotes(measure, track, record.start, at.voice, tick, payload, keepNotes);
    // Without an index from the paste, the cursor goes to the first beat starting at or after the
    // paste tick. With beats at 0, 960 and 1920, tick 960 gives 1, and tick 2400 gives 3, one past
    // the last beat.
    if (index < 0) {
        const json& beats = measure.at(doc::measure::voices).at(size_t(at.voice)).at(doc::voice::beats);
        index = int(beats.size());
        for (std::size_t i = 0; i < beats.size(); ++i) {
            if (beats.at(i).at(doc::beat::start).get<long long>() >= tick) {
                index = int(i);
                break;
            }
        }
    }
    clearRangeSelection();
    context.commitSingleMeasure(
        range.active ? QStringLiteral("Replace selected notes") : QStringLiteral("Paste notes"), at.track,
        bar, std::move(measure), {at.track, bar, at.voice, index, at.string}, true);
}

// Builds the whole change, one header and one measure per track for each pasted bar, before
// committing it once. The checks throw while the change is still local.
void EditingCommands::pasteBars(const Selection& at, const zoza::dialogs::ClipboardRange& dialog)
{
    const json& payload = barsClipboard;
    const json& song = songOf(score->document);
    const json& headers = payload.at(doc::barsPayload::headers);
    const json& measures = payload.at(doc::barsPayload::measures);
    const bool allTracks = payload.at(doc::barsPayload::allTracks).get<bool>();
    const long long h = (long long)headers.size();
    // Four copied bars pasted three times make 12. The sum is kept in long long and checked before
    // the loop builds anything.
    const long long total = h * dialog.PasteCount->value();
    const json& present = song.at(doc::song::measureHeaders);
    const int n = int(present.size());
    if (total > maxPastedBars || (long long)n + total > maxPastedBars)
        throw std::runtime_error("That paste exceeds the score's supported bar count.");
    const json& tracks = song.at(doc::song::tracks);
    // Copied tracks are matched to the score's tracks by position, so a payload of all tracks
    // needs exactly as many tracks here.
    if (allTracks && measures.size() != tracks.size())
        throw std::runtime_error(
            "The copied track count differs from this score. Copy one track to paste between scores.");

    // The pasted bars replace the bars from the first bar on, and go in
    // after the last; or all go in before the first bar or at the end. A bar
    // that goes in takes the meter and key of the bar before it, and empty
    // measures in the tracks not pasted into.
    const bool inserting = dialog.PasteAtEnd->isChecked() || dialog.PasteBeforeSelection->isChecked();
    // Index n is one past the last bar, which makes a paste at the end an insertion there.
    const int start = dialog.PasteAtEnd->isChecked() ? n : dialog.FirstBar->value() - 1;
    zoza::editing::BarRangeChange change;
    change.first = start;
    // How many existing bars are overwritten. In a score of 10 bars, pasting 4 from index 8
    // replaces 2, and the other 2 are added after the last bar.
    change.count = inserting ? 0 : int(std::clamp<long long>(n - start, 0, total));
    change.measures.resize(tracks.size());
    // Before the first bar there is no earlier bar to take the header from, so index 0 serves.
    // Bars that run past the end of a replacing paste follow the last bar, n - 1.
    const json inserted = zoza::insertedHeader(present.at(size_t(inserting ? std::max(start - 1, 0) : n - 1)));
    // These song entries refer to bars by number, so copies of them are renumbered as bars go in
    // and are committed together with the bars.
    json references = json::object();
    for (const char* key : {doc::song::lyrics, doc::song::clipboard})
        if (song.contains(key))
            references[key] = song.at(key);
    for (long long k = 0; k < total; ++k) {
        const int p = start + int(k);
        // Repeats walk through the copied bars again: with 2 copied and 6 to paste, s runs 0, 1,
        // 0, 1, 0, 1. An empty payload makes total 0, so the division by h is not reached.
        const std::size_t s = std::size_t(k % h);
        const bool replaced = k < change.count;
        // A replaced bar shifts no numbers. For an added one the last argument is the bar count
        // after it: with n = 10 and 2 bars replaced, k = 2 gives 11 and k = 3 gives 12.
        if (!replaced)
            zoza::renumberMeasureReferences(references, p, true, n + (k - change.count) + 1);
        // Headers are shared by all tracks, so a paste into one track keeps the score's own and
        // does not bring in the copied meter or key.
        change.headers.push_back(allTracks ? headers.at(s) : replaced ? present.at(size_t(p)) : inserted);
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            // The other tracks need a measure for this bar as well, so that they all keep the same
            // number of bars.
            if (!allTracks && int(t) != at.track) {
                change.measures[t].push_back(replaced ? tracks.at(t).at(doc::track::measures).at(size_t(p))
                                                      : zoza::templateFor("Measure"));
                continue;
            }
            // A payload of one track holds a single list at index 0, whichever track it was copied
            // from.
            json measure = measures.at(allTracks ? t : 0).at(s);
            if (highestString(measure) > int(tracks.at(t).at(doc::track::strings).size()))
                throw std::runtime_error("The destination track has fewer strings than the copied notes.");
            change.measures[t].push_back(std::move(measure));
        }
    }
    for (auto it = references.begin(); it != references.end(); ++it)
        change.song.emplace(it.key(), it.value());
    context.commitBarRange(QStringLiteral("Paste bars"), std::move(change),
                           {at.track, start, at.voice, 0, at.string});
}

void EditingCommands::copyBars(const Selection& at, const zoza::dialogs::ClipboardRange& dialog, bool cut)
{
    // Both ends are indexes from 0 and inclusive; the loops below run up to and including last.
    const int first = dialog.FirstBar->value() - 1;
    const int last = dialog.lastBar();
    const bool allTracks = dialog.AllTracks->isChecked();
    const json& song = songOf(score->document);
    const json& headers = song.at(doc::song::measureHeaders);
    json payload = json::object();
    payload[doc::barsPayload::allTracks] = allTracks;
    json copiedHeaders = json::array();
    for (int b = first; b <= last; ++b)
        copiedHeaders.push_back(headers.at(size_t(b)));
    payload[doc::barsPayload::headers] = std::move(copiedHeaders);
    json copiedMeasures = json::array();
    const json& tracks = song.at(doc::song::tracks);
    // Lists are stored in track order without track numbers, so a copy of one track ends up at
    // index 0, where pasteBars looks for it.
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (!allTracks && int(t) != at.track)
            continue;
        const json& measures = tracks.at(t).at(doc::track::measures);
        json slice = json::array();
        for (int b = first; b <= last; ++b)
            slice.push_back(measures.at(size_t(b)));
        copiedMeasures.push_back(std::move(slice));
    }
    payload[doc::barsPayload::measures] = std::move(copiedMeasures);
    barsClipboard = payload;
    notesClipboard = json();
    // The bars are on the clipboard before a cut removes them from the score.
    zoza::writeClipboard(barsKind, payload);
    if (!cut) {
        context.showMessage(QStringLiteral("Bars copied"), 0);
        return;
    }

    // Like every other deletion, a cut releases the ties whose note went.
    const int remaining = std::max(score->barCount - (last - first + 1), 1);
    context.commitBarRange(QStringLiteral("Cut bars"),
                           zoza::editing::removeBars(score->document, first, last, score.get()),
                           {at.track, std::min(first, remaining - 1), at.voice, 0, at.string});
}

} // namespace zoza::window
