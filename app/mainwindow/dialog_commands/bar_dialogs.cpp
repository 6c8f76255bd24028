// Bar notation commands: the starting tempo, bar headers, key signature,
// line breaks, musical directions and the time signature.

#include "bar_dialogs.h"

#include "command_chain.h"
#include "dialog_chain.h"
#include "musical_directions.h"

#include "bar_dialog_kit.h"
#include "compiled_score.h"
#include "document_access.h"
#include "key_signature_dialog.h"
#include "notation_text.h"
#include "repeat_dialogs.h"
#include "score_changes.h"
#include "score_page.h"
#include "tempo_dialog.h"
#include "time_signature_dialog.h"
#include "timeline.h"
#include "triplet_feel_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>

#include <exception>

namespace {

namespace doc = zoza::doc;
namespace mh = zoza::doc::measureHeader;

using zoza::mainwindow::MusicalDirection;
using zoza::mainwindow::musicalDirections;

// Finds the table entry of a command id by a linear search. The pointer leads into the table
// itself, so the caller does not own it; an id that is not listed gives null.
const MusicalDirection* directionOf(const QString& id)
{
    for (const MusicalDirection& direction : musicalDirections) {
        if (id == QLatin1String(direction.id))
            return &direction;
    }
    return nullptr;
}

// The name of a direction entry: "" for null or an unnamed sign; anything but
// an object or null throws.
std::string directionName(const zoza::Json& entry)
{
    if (entry.is_null())
        return std::string();
    // The null default covers an object without a name member, and the string test below turns it
    // into "".
    const zoza::Json name = entry.value(doc::directionSign::name, zoza::Json());
    return name.is_string() ? name.get<std::string>() : std::string();
}

const zoza::Json& headersOf(const zoza::Json& document)
{
    return document.at(doc::document::song).at(doc::song::measureHeaders);
}

// The session's constness does not reach through its shared_ptr, so a non-const document selects
// this overload. Callers bind the result to a const reference or copy it: a write through it would
// change the live score and bypass the undo history.
zoza::Json& headersOf(zoza::Json& document)
{
    return document.at(doc::document::song).at(doc::song::measureHeaders);
}

} // namespace

namespace zoza::window {

BarDialogs::BarDialogs(DialogChain& chain, Context context)
    : chain(chain)
    , context(std::move(context))
{
}

// Binds the command ids to their handlers. Most go through the dialog chain, whose handlers take
// the cursor from dialogSelection(); the time signature has its own step in the registry and
// checks for itself whether it may run.
void BarDialogs::registerCommands(CommandRegistry& registry)
{
    chain.addDialogCommand({QStringLiteral("Tempo_StartingTempo")}, [this](const QString&, const QString&) {
        zoza::TempoDialog dialog(context.session.score->document.at(doc::document::song), context.parent,
                                 zoza::notationFontFamily());
        if (dialog.exec() == QDialog::Accepted)
            context.commitStartingTempo(dialog.result);
        // The link counts whether the tempo was accepted or not. The zero timer delays the mix
        // table until this handler has returned and the tempo dialog is gone; with the parent as
        // its context object, the call is dropped if the parent is destroyed first.
        if (dialog.mixTableRequested)
            QTimer::singleShot(0, context.parent, [this] { onOpenMixTableAtCursor(); });
    });
    chain.addDialogCommand({QStringLiteral("BarNotation_DoubleBar"), QStringLiteral("BarNotation_RepeatOpen"),
                            QStringLiteral("BarNotation_RepeatClose"), QStringLiteral("BarNotation_AlternateEndings")},
                           [this](const QString& id, const QString&) { barHeaderCommand(id); });
    chain.addDialogCommand({QStringLiteral("BarNotation_TripletFeel")}, [this](const QString& id, const QString&) {
        const Selection at = chain.dialogSelection();
        zoza::editing::ScoreDraft draft(context.session.score->document);
        TripletFeelDialog dialog(draft.headerAt(at.bar), context.parent);
        if (dialog.exec() != QDialog::Accepted || !dialog.result.is_object())
            return;
        // The feel is copied out before the loop below, because the other bars take only this
        // member and not the whole edited header.
        const zoza::Json feel = dialog.result.at(mh::tripletFeel);
        draft.header(at.bar) = dialog.result;
        const int last = zoza::barDialogs::applyToLastBar(headersOf(context.session.score->document), at.bar,
                                                          dialog.applyToGroup->checkedId(), mh::tripletFeel);
        // The cursor bar already has its header, so the loop starts one later: with the cursor on
        // bar 4 and a last bar of 7 it writes 5, 6 and 7, and with a last bar of 4 it writes
        // nothing.
        for (int b = at.bar + 1; b <= last; ++b)
            draft.header(b)[mh::tripletFeel] = feel;
        context.commitChanges(QStringLiteral("Triplet feel"), draft.take(), at);
    });
    chain.addDialogCommand({QStringLiteral("BarNotation_KeySignature")},
                           [this](const QString& id, const QString&) { keySignatureCommand(id); });
    chain.addDialogCommand({QStringLiteral("BarNotation_ForceBreakLine"),
                            QStringLiteral("BarNotation_PreventBreakLine"),
                            QStringLiteral("BarNotation_ResetLineBreaks")},
                           [this](const QString& id, const QString&) { lineBreakCommand(id); });
    chain.addDialogCommand(DialogChain::musicalDirectionCommandIds(),
                           [this](const QString& id, const QString&) { musicalDirectionCommand(id); });
    registry.addCommand(StepTimeSignature, {QStringLiteral("BarNotation_TimeSignature")},
                        [this](const QString&, const QString&) { changeTimeSignature(); });
    registerMarkerCommands(registry);
}

// Edits a copy of the cursor bar's header according to the id and commits it as a single header
// change. Double bar and repeat open are plain toggles, while the endings and a new repeat close
// ask in a dialog first.
void BarDialogs::barHeaderCommand(const QString& id)
{
    const Selection at = chain.dialogSelection();
    // This must stay a copy: the branches below change it before the commit, and a cancelled
    // dialog has to leave the document as it was.
    zoza::Json header = headersOf(context.session.score->document).at(size_t(at.bar));
    QString label;
    if (id == QLatin1String("BarNotation_DoubleBar")) {
        // A header without the flag reads as false, so the first use of the command turns it on.
        header[mh::hasDoubleBar] = !header.value(mh::hasDoubleBar, false);
        label = QStringLiteral("Double bar line");
    } else if (id == QLatin1String("BarNotation_RepeatOpen")) {
        header[mh::isRepeatOpen] = !header.value(mh::isRepeatOpen, false);
        label = QStringLiteral("Repeat open");
    } else if (id == QLatin1String("BarNotation_AlternateEndings")) {
        zoza::AlternateEndingsDialog dialog(header, context.parent);
        if (dialog.exec() != QDialog::Accepted)
            return;
        header = dialog.result;
        label = QStringLiteral("Alternate endings");
    } else {
        label = QStringLiteral("Repeat close");
        // A missing or negative count means that the bar closes no repeat, so the dialog asks for
        // one. With a stored count such as 2 the command removes the repeat without asking.
        if (header.value(mh::repeatClose, -1) < 0) {
            zoza::RepeatCloseDialog dialog(header, context.parent);
            if (dialog.exec() != QDialog::Accepted) {
                // The menu must not show a repeat that was not set.
                if (QAction* action = context.actions.value(id))
                    action->setChecked(false);
                return;
            }
            header = dialog.result;
        } else {
            header[mh::repeatClose] = -1;
        }
    }
    context.commitHeaders(label, {{at.bar, std::move(header)}});
}

// Puts the dialog's header on the cursor bar and copies its key to the rest of the chosen range.
// Everything is collected in one draft, so the bars and the song's key change in a single commit.
void BarDialogs::keySignatureCommand(const QString& id)
{
    const Selection at = chain.dialogSelection();
    zoza::editing::ScoreDraft draft(context.session.score->document);
    const zoza::Json& current = headersOf(context.session.score->document);
    bool transposedClef = false;
    // The dialog is told whether the cursor track's clef transposes; a track index outside the
    // compiled score counts as not transposed.
    if (at.track >= 0 && size_t(at.track) < context.session.score->tracks.size())
        transposedClef = context.session.score->tracks[size_t(at.track)].clefTranspose != 0;
    zoza::KeySignatureDialog dialog(draft.headerAt(at.bar), context.parent, zoza::notationFontFamily(),
                                    transposedClef);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const zoza::Json key = dialog.result.at(mh::keySignature);
    draft.header(at.bar) = dialog.result;
    // The range is worked out on the session's headers, not on the draft, which already carries
    // the new key in the cursor bar.
    const int last = zoza::barDialogs::applyToLastBar(current, at.bar, dialog.applyToGroup->checkedId(),
                                                      mh::keySignature);
    for (int b = at.bar + 1; b <= last; ++b)
        draft.header(b)[mh::keySignature] = key;
    // The song's key follows the key of the first bar (its mode flag stays).
    if (at.bar == 0 && current.at(0).at(mh::keySignature) != key) {
        // The key's value is an array with the tonic first. For a value of [2, 1] only the 2 is
        // written to the song's key.
        const int tonic = key.at(doc::enumeration::value).at(0).get<int>();
        draft.song(doc::song::key).at(doc::enumeration::value).at(0) = tonic;
    }
    context.commitChanges(QStringLiteral("Key signature"), draft.take(), at);
}

// Line breaks belong to the measures of one track, so other tracks keep theirs. Reset goes through
// the whole cursor track; the other two commands toggle the cursor bar alone.
void BarDialogs::lineBreakCommand(const QString& id)
{
    const Selection at = chain.dialogSelection();
    zoza::editing::ScoreDraft draft(context.session.score->document);
    const zoza::Json& measures = context.session.score->document.at(doc::document::song)
                                     .at(doc::song::tracks)
                                     .at(size_t(at.track))
                                     .at(doc::track::measures);
    if (id == QLatin1String("BarNotation_ResetLineBreaks")) {
        for (size_t b = 0; b < measures.size(); ++b) {
            // Only measures whose break is missing, malformed or not 0 enter the draft, so bars
            // that are already reset are not listed as changed.
            const auto lineBreak = measures[b].find(doc::measure::lineBreak);
            if (lineBreak == measures[b].end() || !lineBreak->is_object() ||
                lineBreak->value(doc::enumeration::value, 0) != 0)
                draft.measure(at.track, int(b))[doc::measure::lineBreak][doc::enumeration::value] = 0;
        }
    } else {
        const int value = id == QLatin1String("BarNotation_ForceBreakLine") ? 1 : 2;
        zoza::Json& lineBreak = draft.measure(at.track, at.bar)[doc::measure::lineBreak];
        const int now = lineBreak.value(doc::enumeration::value, 0);
        // Repeating a command clears its own mark, and the opposite command replaces it: forcing a
        // break turns 1 into 0, but 2 into 1.
        lineBreak[doc::enumeration::value] = now == value ? 0 : value;
    }
    context.commitChanges(QStringLiteral("Change line break"), draft.take(), at);
}

// Toggles a direction on the cursor bar: it is removed if the bar already shows it, otherwise it
// moves here from wherever else it stands in the song.
void BarDialogs::musicalDirectionCommand(const QString& id)
{
    const MusicalDirection* direction = directionOf(id);
    if (!direction)
        return;
    const Selection at = chain.dialogSelection();
    zoza::editing::ScoreDraft draft(context.session.score->document);
    // Jumps and other directions live in separate header members, so a bar can hold one of each,
    // and the comparison and the search below look only at the member that this direction uses.
    const char* key = direction->jump ? mh::fromDirection : mh::direction;
    const zoza::Json& headers = headersOf(context.session.score->document);
    const std::string name = direction->name;
    if (directionName(headers.at(size_t(at.bar)).value(key, zoza::Json())) == name) {
        // The command removes the direction the bar shows.
        draft.header(at.bar)[key] = nullptr;
    } else {
        // A direction stands at most once in the song.
        for (size_t b = 0; b < headers.size(); ++b) {
            // With the sign on bar 3 and the cursor on bar 10, bar 3 is cleared here and bar 10 is
            // set after the loop.
            if (directionName(headers[b].value(key, zoza::Json())) == name)
                draft.header(int(b))[key] = nullptr;
        }
        // The assignment also replaces a different direction that the cursor bar held in the same
        // member.
        draft.header(at.bar)[key] = {{doc::typeTag, "DirectionSign"}, {doc::directionSign::name, name}};
    }
    context.commitChanges(QStringLiteral("Musical direction"), draft.take(), at);
}

// Builds new headers for the bars of the range, pairs them with the present measures of every
// track and commits both as one bar range change.
void BarDialogs::changeTimeSignature()
{
    // The score is tested first because the code after this guard dereferences it.
    if (!context.session.score || context.session.loading || context.session.saving ||
        context.playbackRunning() || context.scoreView.playheadTick >= 0)
        return;
    const Selection at = context.cursor();
    const zoza::Json& headers = headersOf(context.session.score->document);
    zoza::TimeSignatureDialog dialog(headers.at(size_t(at.bar)), context.parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An exception while the change is built or committed ends up in a message box instead of
    // leaving the command handler.
    try {
        const int last = zoza::barDialogs::applyToLastBar(headers, at.bar, dialog.applyToGroup->checkedId(),
                                                          mh::timeSignature);
        const int numerator = dialog.numeratorBox->currentText().toInt(nullptr, 10);
        const int denominator = dialog.denominatorBox->currentText().toInt(nullptr, 10);
        zoza::Json beams = zoza::Json::array();
        for (const QSpinBox* box : dialog.beamBoxes)
            beams.push_back(box->value());
        // Only the bars of the range change; the bars after them move.
        zoza::editing::BarRangeChange change;
        change.first = at.bar;
        // Both ends belong to the range: bars 4 to 7 give a count of 4.
        change.count = last - at.bar + 1;
        // One list per track; the loop below fills each in bar order, so entry i of every list
        // belongs to entry i of the headers.
        change.measures.resize(context.session.score->tracks.size());
        for (int b = at.bar; b <= last; ++b) {
            change.headers.push_back(headers.at(size_t(b)));
            zoza::setHeaderTimeSignature(change.headers.back(), numerator, denominator);
            // The beams go in after the signature has been set, so the grouping chosen in the
            // dialog is the one that stays.
            change.headers.back().at(mh::timeSignature)[doc::timeSignature::beams] = beams;
            for (size_t t = 0; t < change.measures.size(); ++t)
                change.measures[t].push_back(context.session.currentMeasure(int(t), b));
        }
        context.commitBarRange(QStringLiteral("Change time signature"), std::move(change), at);
    } catch (const std::exception& error) {
        QMessageBox::information(context.parent, QStringLiteral("Time signature"), QString::fromUtf8(error.what()));
    }
}

// Moves a cursor in another voice to voice 0 at the same time position, then triggers the mix
// table action. A cursor already in voice 0 stays where it is.
void BarDialogs::onOpenMixTableAtCursor()
{
    if (!context.session.score)
        return;
    if (context.scoreView.cursorVoice != 0) {
        // The mix table belongs to the first voice: the beat of voice 0
        // sounding at the cursor's tick, or the insertion point after them.
        const qint64 tick = context.scoreView.cursorTick();
        // The tick has to be read before these lines, since they move the cursor it is taken from.
        context.scoreView.insertionTick = -1;
        context.scoreView.cursorVoice = 0;
        context.scoreView.cursorBeat = 0;
        const Selection at = context.cursor();
        if (at.track >= 0 && size_t(at.track) < context.session.score->tracks.size() &&
            size_t(at.bar) < context.session.score->tracks[size_t(at.track)].bars.size()) {
            const zoza::Bar& bar = context.session.score->tracks[size_t(at.track)].bars[size_t(at.bar)];
            // Counts only the beats of voice 0, because the cursor's beat is an index within its
            // voice and not within the bar's mixed list.
            int index = 0;
            bool found = false;
            for (const zoza::Beat& beat : bar.beats) {
                if (beat.voice != 0)
                    continue;
                // The end of a beat is exclusive: one that starts at 960 and lasts 480 ticks
                // matches 960 to 1439, and 1440 falls to the next. Empty beats never match but
                // still count towards the index.
                if (beat.status != zoza::BeatStatus::Empty && beat.start <= tick &&
                    tick < qint64(beat.start) + beat.durationTicks) {
                    found = true;
                    break;
                }
                ++index;
            }
            // Without a match the index equals the number of voice 0 beats, which is the position
            // after the last one.
            context.scoreView.cursorBeat = index;
            if (!found) {
                // The insertion point never lies before the bar: with a bar start of 3840, a tick
                // of 3800 becomes 3840.
                context.scoreView.insertionTick = std::max<qint64>(bar.start, tick);
                context.scoreView.insertionBar = at.bar;
                context.scoreView.insertionVoice = 0;
            }
        }
        // The view is updated before the action runs, so that the mix table opens on the moved
        // cursor.
        context.scoreView.relayout(false);
        context.followCursor(true);
    }
    if (QAction* mixTable = context.actions.value(QStringLiteral("Beat_MixTable")))
        mixTable->activate(QAction::Trigger);
}

} // namespace zoza::window
