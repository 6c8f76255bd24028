// Track insertion and the track properties and instrument commands: each
// runs its track dialogs, then commits the changed score as one undo step,
// which reaches playback at once through the commit path. The dialogs'
// listen buttons play on the preview player.

#include "track_tools.h"

#include "add_track_dialog.h"
#include "command_chain.h"
#include "default_objects.h"
#include "document_access.h"
#include "instrument_dialog.h"
#include "new_score.h"
#include "note_paste.h"
#include "patch_library.h"
#include "preferences.h"
#include "retuning.h"
#include "theme.h"
#include "track_properties_dialog.h"

#include "compiled_score.h"
#include "shown_text.h"

#include <QButtonGroup>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// insertTrack tests this limit before it opens a dialog. Its message spells the number out as
// text, so the two have to be changed together.
constexpr int maximumTracks = 256;
// A stored channel number is (port - 1) * 16 plus the channel within the port: 37 on port 3 is
// channel 5.
constexpr int channelsPerPort = 16;
// Counted from 0, so this is the channel General MIDI calls 10 and reserves for percussion.
constexpr int drumChannel = 9;

// A track without a stored port counts as being on port 1. The value is returned unclamped, so
// code that indexes an array by port has to clamp it to 1..4 first.
int trackPort(const Json& track)
{
    return track.value(doc::track::port, 1);
}

} // namespace

// Writes to the track only after a main channel has been found, which is why a false result leaves
// it untouched. With channels 0, 1 and 2 taken on port 1, the new track gets main channel 3 and
// effect channel 4 there.
bool allocateTrackChannels(const Json& tracks, Json& track)
{
    for (int port = 1; port <= 4; ++port) {
        // The stored channels count across the ports; what is taken on this
        // port is the channel within it.
        std::set<int> taken;
        for (const Json& other : tracks) {
            if (trackPort(other) != port)
                continue;
            const Json& channel = other.at(doc::track::channel);
            for (const char* key : {doc::midiChannel::channel, doc::midiChannel::effectChannel}) {
                // A missing key reads as -1 and takes nothing, so a track with just one of the two
                // numbers still counts with that one.
                const int value = channel.value(key, -1);
                if (value >= 0)
                    taken.insert(value % channelsPerPort);
            }
        }
        // Gives -1 when no channel from `from` upwards is free. The drum channel is passed over
        // even when no track uses it.
        auto firstFree = [&taken](int from) {
            for (int c = from; c < channelsPerPort; ++c) {
                if (c != drumChannel && !taken.count(c))
                    return c;
            }
            return -1;
        };
        const int main = firstFree(0);
        if (main < 0)
            continue;
        // The main channel is the lowest free one, so a second free channel can only lie above it.
        // With main at 15, or all above it taken, the track uses one channel for both purposes.
        int effect = firstFree(main + 1);
        if (effect < 0)
            effect = main;
        // The number goes back to counting across the ports: channel 3 on port 2 is stored as 16 +
        // 3 = 19.
        const int base = (port - 1) * channelsPerPort;
        track[doc::track::port] = port;
        track[doc::track::channel][doc::midiChannel::channel] = base + main;
        track[doc::track::channel][doc::midiChannel::effectChannel] = base + effect;
        return true;
    }
    return false;
}

// Works in two passes. The first collects the channel numbers linked to the edited track, the
// second copies the source's settings to the tracks on them. The channel numbers themselves are
// not among the copied keys, so each track keeps its own routing.
void shareChannelSettings(Json& tracks, size_t edited)
{
    // A copy, because the second pass writes into `tracks`, the edited track included, while it
    // still reads from the source.
    const Json source = tracks.at(edited);
    const int port = trackPort(source);
    const Json& sourceChannel = source.at(doc::track::channel);
    std::set<int> shared = {sourceChannel.value(doc::midiChannel::channel, 0),
                            sourceChannel.value(doc::midiChannel::effectChannel, 0)};
    // Repeats until a pass adds nothing, because a track further down can link in one already
    // passed. Starting from {0, 1}, a track on 1 and 2 adds 2, and the next pass then reaches a
    // track on 2 and 3 that stands earlier in the list. The set only grows and the tracks are
    // finite, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Json& track : tracks) {
            if (trackPort(track) != port)
                continue;
            const Json& channel = track.at(doc::track::channel);
            const int main = channel.value(doc::midiChannel::channel, 0);
            const int effect = channel.value(doc::midiChannel::effectChannel, 0);
            if (shared.count(main) || shared.count(effect)) {
                grew |= shared.insert(main).second;
                grew |= shared.insert(effect).second;
            }
        }
    }
    // Testing the main channel is enough here: the first pass put both numbers of each linked
    // track into the set.
    for (Json& track : tracks) {
        if (trackPort(track) != port ||
            !shared.count(track.at(doc::track::channel).value(doc::midiChannel::channel, 0)))
            continue;
        Json& channel = track[doc::track::channel];
        // A key the source lacks is left as it stands on the other tracks; nothing is removed from
        // them.
        for (const char* key : {doc::midiChannel::instrument, doc::midiChannel::bank, doc::midiChannel::volume,
                                doc::midiChannel::balance, doc::midiChannel::chorus, doc::midiChannel::reverb,
                                doc::midiChannel::phaser, doc::midiChannel::tremolo}) {
            if (sourceChannel.contains(key))
                channel[key] = sourceChannel.at(key);
        }
    }
}

namespace zoza::window {

TrackTools::TrackTools(Context context)
    : context(std::move(context))
{
}

void TrackTools::registerTrackCommands(CommandRegistry& registry)
{
    // Insertion runs as a branch of the dialog chain and reads the cursor snapshot taken for it.
    // The two commands below have a step of their own and read the live cursor.
    context.addDialogCommand({QStringLiteral("Track_Insert")},
                             [this](const QString& id, const QString&) { insertTrack(id); });
    registry.addCommand(StepTrackProperties,
                        {QStringLiteral("Track_Properties"), QStringLiteral("Track_Instrument")},
                        [this](const QString& id, const QString&) {
                            trackProperties(id == QLatin1String("Track_Instrument"));
                        });
}

// Patches are chosen per port in an array that starts at 0, hence port - 1; the clamp keeps an odd
// stored port from reading outside it. Since the library is replaced when the patch choice
// changes, the callers here fetch the list anew for each dialog.
const QStringList& TrackTools::trackPatchList(const Json& track) const
{
    const int port = std::clamp(trackPort(track), 1, 4);
    return context.patchLibrary->find(context.preferences.patches[size_t(port - 1)]);
}

void TrackTools::auditionTrackSound(const Json& track, const std::vector<int>& pitches, int program, int bank,
                                    bool doubling)
{
    // The sounding preview is stopped before the device is looked up, so a track whose port has no
    // output still silences the previous sound. A negative program or a missing output choice
    // returns earlier and leaves the preview alone.
    if (program < 0 || !context.outputChosen())
        return;
    context.stopPreview();
    const int device = context.trackOutputDevice(track);
    if (device < 0)
        return;
    const int channel = track.at(doc::track::channel).value(doc::midiChannel::channel, 0);
    context.playPreview(zoza::midi::auditionSequence(pitches, channel, program, bank, doubling), device);
}

// Goes from the choice of kind and place to a default track shaped for that choice, then to the
// properties dialog, whose result is committed. The score is not changed before the commit, so
// cancelling either dialog has nothing to undo; playback, once stopped, stays stopped.
void TrackTools::insertTrack(const QString&)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (score->tracks.size() >= size_t(maximumTracks))
        throw std::runtime_error("A score supports at most 256 tracks.");
    zoza::AddTrackDialog choice(context.parent);
    if (choice.exec() != QDialog::Accepted)
        return;
    context.stopPlayback();

    const Json& song = score->document.at(doc::document::song);
    const Json& tracks = song.at(doc::song::tracks);
    const int count = int(tracks.size());
    const Selection at = context.dialogSelection();
    const bool drums = choice.typeGroup->checkedId() == 1;
    int index = count;
    // With five tracks and the cursor on track 2, counted from 0, id 2 inserts at 2 (before it),
    // id 3 at 3 (after it), id 0 at the front, and the default appends at 5. The clamps cover a
    // cursor outside the list: -1 inserts at 0 for both ids.
    switch (choice.positionGroup->checkedId()) {
    case 0: index = 0; break;
    case 2: index = std::clamp(at.track, 0, count); break;
    case 3: index = std::clamp(at.track + 1, 0, count); break;
    default: break;
    }

    // The first track of a new score serves as the template, so whatever is not set below has the
    // same value as in a new score.
    Json track = zoza::newScoreDocument().at(doc::document::song).at(doc::song::tracks).at(0);
    // The number in the name counts tracks and not places: a track put at the front of a
    // five-track score is still "Track 6".
    track[doc::track::name] = drums ? std::string("Drums") : "Track " + std::to_string(count + 1);
    track[doc::track::number] = index + 1;
    track[doc::track::port] = 1;
    Json measures = Json::array();
    // The track gets one measure per bar of the score, and headerIndex ties each to the song's
    // measure header for that bar.
    for (int bar = 0; bar < score->barCount; ++bar) {
        Json measure = zoza::templateFor("Measure");
        measure[doc::measure::headerIndex] = bar;
        measures.push_back(std::move(measure));
    }
    track[doc::track::measures] = std::move(measures);
    if (drums) {
        track[doc::track::isPercussionTrack] = true;
        // Drums skip the channel search: a drum track added here uses channel 9 of port 1 for both
        // purposes, so it can be added even when allocateTrackChannels would find no room.
        track[doc::track::channel][doc::midiChannel::channel] = drumChannel;
        track[doc::track::channel][doc::midiChannel::effectChannel] = drumChannel;
        track[doc::track::channel][doc::midiChannel::instrument] = 0;
        track[doc::track::color][doc::color::r] = 0;
        track[doc::track::color][doc::color::g] = 0;
        track[doc::track::color][doc::color::b] = 255;
        track[doc::track::fretCount] = 87;
        for (Json& string : track[doc::track::strings])
            string[doc::zororoString::value] = 0;
    } else {
        track[doc::track::channel][doc::midiChannel::instrument] = 30;
        if (!allocateTrackChannels(tracks, track)) {
            // Every port is full: share the sound of an instrument track on
            // the cursor track's port.
            const int port = at.track >= 0 && at.track < count
                                 ? std::clamp(trackPort(tracks.at(size_t(at.track))), 1, 4)
                                 : 1;
            track[doc::track::port] = port;
            // The whole channel object is copied, program and levels included, and replaces the
            // program set above. The two tracks then share their numbers, so a later change to one
            // reaches the other through shareChannelSettings. If the port has no such track, the
            // template's channel stays.
            for (const Json& other : tracks) {
                if (!other.value(doc::track::isPercussionTrack, false) && trackPort(other) == port) {
                    track[doc::track::channel] = other.at(doc::track::channel);
                    break;
                }
            }
        }
    }

    zoza::AddTrackPropertiesDialog properties(track, context.parent, context.settingsPath, true, trackPatchList(track));
    // The listen buttons take the channel, port and bank from this copy, while the program and the
    // twelve-string choice are read from the dialog at each press. The lambda holds a pointer to
    // the dialog and is stored in that dialog's own callbacks, so it must not be kept anywhere
    // that outlives it.
    const Json bound = track;
    auto play = [this, bound, dialog = &properties](const QList<int>& pitches) {
        auditionTrackSound(bound, std::vector<int>(pitches.begin(), pitches.end()), dialog->program,
                           bound.at(doc::track::channel).value(doc::midiChannel::bank, 0),
                           dialog->is12StringChecked());
    };
    properties.tuningPreview = play;
    properties.pitchPreview = [play](int pitch) { play({pitch}); };
    properties.tuningLibraryChanged = [this] { context.relayoutScore(); };
    const bool accepted = properties.exec() == QDialog::Accepted;
    // Stopped on either outcome, so that an auditioned sound does not go on after the dialog has
    // closed.
    context.stopPreview();
    if (!accepted)
        return;

    zoza::editing::TrackListChange change;
    // For each place in the new list, `from` names the old track that goes there, with -1 for the
    // new one. Three tracks and index 1 give 0, -1, 1, 2.
    for (int place = 0; place <= count; ++place)
        change.from.push_back(place < index ? place : place == index ? -1 : place - 1);
    change.added.emplace(index, std::move(properties.result));
    zoza::editing::followTrackList(song, change.from, change);
    if (song.contains(doc::song::clipboard) && !song.at(doc::song::clipboard).is_null()) {
        Json clipboard = song.at(doc::song::clipboard);
        // The stored clipboard names tracks by number, and a number above the insertion index
        // moves up by one. Inserting at 1 turns 2 into 3 and leaves 1 as it is.
        for (const char* key : {doc::clipboard::startTrack, doc::clipboard::stopTrack}) {
            const int value = clipboard.value(key, 0);
            if (index < value)
                clipboard[key] = value + 1;
        }
        // An unchanged clipboard stays out of the change, so the undo step does not carry it
        // needlessly.
        if (clipboard != song.at(doc::song::clipboard))
            change.song.emplace(doc::song::clipboard, std::move(clipboard));
    }
    // The cursor goes to the new track's first beat and first string; the rest of the snapshot,
    // such as the bar, is kept.
    Selection after = at;
    after.track = index;
    after.beat = 0;
    after.string = 1;
    context.commitTrackList(QStringLiteral("Add track"), std::move(change), after);
}

// Both commands end with a complete edited track in newTrack. It is then broken down into track
// members and changed measures for a small commit, or committed inside a whole new document when
// its shape no longer matches the old track.
void TrackTools::trackProperties(bool instrument)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score || context.session.loading || context.session.saving || score->tracks.empty())
        return;
    const Selection at = context.cursor();
    const int index = std::clamp(at.track, 0, int(score->tracks.size()) - 1);
    // The dialogs read the track as it stands; nothing changes it meanwhile.
    const Json& oldTrack = score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(index));
    context.stopPlayback();

    const bool percussion = oldTrack.value(doc::track::isPercussionTrack, false);
    const bool twelveString = oldTrack.value(doc::track::is12StringedZororoTrack, false);
    const int bank = oldTrack.at(doc::track::channel).value(doc::midiChannel::bank, 0);
    Json newTrack;
    if (instrument) {
        const int port = std::clamp(trackPort(oldTrack), 1, 4);
        // The instrument dialog is told whether the port uses the patch named "General MIDI", as
        // chosen in the preferences for that port.
        const bool generalMidi = context.preferences.patches[size_t(port - 1)] == QLatin1String("General MIDI");
        zoza::InstrumentDialog dialog(oldTrack, trackPatchList(oldTrack), context.parent, generalMidi);
        // This dialog offers a bank along with the program, so its preview passes both. Percussion
        // is heard as notes 36, 38 and 42 (bass drum, snare and closed hi-hat in General MIDI),
        // other tracks as a C major chord. Twelve-string doubling is left out for percussion.
        dialog.instrumentPreview = [this, &oldTrack, percussion, twelveString](int program, int programBank) {
            auditionTrackSound(oldTrack, percussion ? std::vector<int>{36, 38, 42} : std::vector<int>{60, 64, 67},
                               program, programBank, twelveString && !percussion);
        };
        const bool accepted = dialog.exec() == QDialog::Accepted;
        context.stopPreview();
        if (!accepted)
            return;
        newTrack = dialog.result;
    } else {
        zoza::AddTrackPropertiesDialog dialog(oldTrack, context.parent, context.settingsPath, false,
                                              trackPatchList(oldTrack));
        auto play = [this, &oldTrack, bank, dialog = &dialog](const QList<int>& pitches) {
            auditionTrackSound(oldTrack, std::vector<int>(pitches.begin(), pitches.end()), dialog->program, bank,
                               dialog->is12StringChecked());
        };
        dialog.tuningPreview = play;
        dialog.pitchPreview = [play](int pitch) { play({pitch}); };
        dialog.tuningLibraryChanged = [this] { context.relayoutScore(); };
        // The follow-up questions can send the user back, and then the same dialog object runs
        // again. newTrack is taken afresh from its result each time, which discards whatever the
        // follow-up did to the previous copy.
        for (;;) {
            const bool accepted = dialog.exec() == QDialog::Accepted;
            context.stopPreview();
            if (!accepted)
                return;
            newTrack = dialog.result;
            if (resolveTrackFollowUp(oldTrack, newTrack))
                break;
        }
    }

    // The track's members (and those of the tracks sharing its channel) and
    // the measures the dialog changed.
    zoza::editing::ScoreDraft draft(score->document);
    Json tracks = zoza::editing::trackProperties(score->document);
    // Copied before the members below are overwritten: comparing against it decides whether other
    // tracks receive the channel settings.
    const Json storedChannel = tracks.at(size_t(index)).at(doc::track::channel);
    // `reshaped` marks a result that cannot be expressed as member and measure changes. The member
    // loop below only sets keys, so a key that has gone would survive it; a different number of
    // measures, tested further down, cannot be matched bar by bar.
    bool reshaped = !newTrack.is_object() || !newTrack.contains(doc::track::measures);
    for (auto it = oldTrack.begin(); !reshaped && it != oldTrack.end(); ++it)
        reshaped = !newTrack.contains(it.key());
    if (!reshaped) {
        Json& own = tracks[size_t(index)];
        for (auto it = newTrack.begin(); it != newTrack.end(); ++it)
            if (it.key() != doc::track::measures)
                own[it.key()] = it.value();
        // A changed channel object alone is spread to other tracks; renaming or recolouring a
        // track leaves them as they are.
        if (newTrack.at(doc::track::channel) != storedChannel)
            shareChannelSettings(tracks, size_t(index));
        zoza::editing::takeTrackProperties(draft, tracks);
        const Json& measures = oldTrack.at(doc::track::measures);
        const Json& edited = newTrack.at(doc::track::measures);
        reshaped = !edited.is_array() || edited.size() != measures.size();
        // If just one of 100 measures differs, the draft takes that one, which keeps the undo step
        // small.
        for (size_t b = 0; !reshaped && b < measures.size(); ++b)
            if (edited[b] != measures[b])
                draft.measure(index, int(b)) = edited[b];
    }
    Selection after = at;
    after.track = index;
    // Removing strings may take away the one the cursor is on: string 7 becomes 6 when six strings
    // remain.
    after.string = std::min(at.string, int(newTrack.at(doc::track::strings).size()));

    context.showTrackName(zoza::shownText(newTrack.value(doc::track::name, std::string())));
    try {
        if (reshaped) {
            // The draft is not used on this path, so the channel settings have to be shared again,
            // this time within the copied document.
            Json document = score->document;
            Json& all = document[doc::document::song][doc::song::tracks];
            all[size_t(index)] = newTrack;
            if (newTrack.at(doc::track::channel) != storedChannel)
                shareChannelSettings(all, size_t(index));
            context.commitDocument(QStringLiteral("Track properties"), std::move(document), after);
        } else {
            context.commitChanges(QStringLiteral("Track properties"), draft.take(), after);
        }
    } catch (const std::exception& error) {
        QMessageBox::warning(context.parent, QStringLiteral("Track Properties"), QString::fromUtf8(error.what()));
        context.syncActionStates();
    }
}

// Edits newTrack in place, so the caller may use it only after true. Removed strings are dealt
// with first, and each answer there ends the matter without the tuning question, since moving the
// notes already goes through preserveTuningPitches.
bool TrackTools::resolveTrackFollowUp(const Json& oldTrack, Json& newTrack)
{
    namespace editing = zoza::editing;
    const int strings = int(newTrack.at(doc::track::strings).size());
    bool removedNotes = false;
    // Strings count from 1, so a note loses its string when its number exceeds the new count:
    // going from seven strings to six, that is each note on string 7. The old track is searched,
    // because it shows the notes as they stood before the dialog.
    for (const Json& measure : oldTrack.at(doc::track::measures))
        for (const Json& voice : measure.at(doc::measure::voices))
            for (const Json& beat : voice.at(doc::voice::beats))
                for (const Json& note : beat.at(doc::beat::notes))
                    removedNotes |= note.value(doc::note::string, 0) > strings;

    if (removedNotes) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Strings Removed"),
                        QStringLiteral("A string you are removing contains notes. Choose how to proceed."),
                        QMessageBox::NoButton, context.parent);
        box.setObjectName(QStringLiteral("StringsRemovedDialog"));
        QPushButton* move =
            box.addButton(QStringLiteral("Move notes to other strings if possible"), QMessageBox::AcceptRole);
        QPushButton* remove = box.addButton(QStringLiteral("Delete Notes"), QMessageBox::DestructiveRole);
        QPushButton* back = box.addButton(QStringLiteral("Go Back"), QMessageBox::RejectRole);
        // Enter and Escape both lead back to the dialog, so notes are deleted only by a deliberate
        // click.
        box.setDefaultButton(back);
        box.setEscapeButton(back);
        box.exec();
        if (box.clickedButton() == remove) {
            for (Json& measure : newTrack[doc::track::measures])
                for (Json& voice : measure[doc::measure::voices])
                    for (Json& beat : voice[doc::voice::beats]) {
                        Json& notes = beat[doc::beat::notes];
                        // A beat that was already empty is skipped, so the status below changes
                        // only for beats that lose their last note here.
                        if (notes.empty())
                            continue;
                        Json kept = Json::array();
                        for (Json& note : notes)
                            if (note.value(doc::note::string, 0) <= strings)
                                kept.push_back(std::move(note));
                        notes = std::move(kept);
                        if (notes.empty())
                            beat[doc::beat::status][doc::enumeration::value] = 2;
                    }
            return true;
        }
        if (box.clickedButton() != move)
            return false;
        // The third argument lets notes that do not fit be deleted, the fourth lets them shift by
        // octaves, as the buttons further down use them. With both false, a false result means
        // that some notes found no place, and the user has to decide.
        if (editing::preserveTuningPitches(oldTrack, newTrack, false, false))
            return true;
        QMessageBox second(QMessageBox::Warning, QStringLiteral("Strings Removed"),
                           QStringLiteral("Some notes cannot be moved to the remaining strings."),
                           QMessageBox::NoButton, context.parent);
        QPushButton* deleteUnplayable =
            second.addButton(QStringLiteral("Delete Unplayable Notes"), QMessageBox::DestructiveRole);
        QPushButton* secondBack = second.addButton(QStringLiteral("Go Back"), QMessageBox::RejectRole);
        second.setDefaultButton(secondBack);
        second.setEscapeButton(secondBack);
        second.exec();
        if (second.clickedButton() != deleteUnplayable)
            return false;
        editing::preserveTuningPitches(oldTrack, newTrack, true, false);
        return true;
    }

    // There is nothing to ask for percussion, for unchanged strings or for a track without notes:
    // in these cases no fingering has to follow a new tuning.
    if (oldTrack.value(doc::track::isPercussionTrack, false) ||
        oldTrack.at(doc::track::strings) == newTrack.at(doc::track::strings) || !zoza::trackHasNotes(oldTrack))
        return true;
    QMessageBox question(QMessageBox::Question, QStringLiteral("Tuning Changed"),
                         QStringLiteral("Do you want to adjust fingerings so notes sound the same?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, context.parent);
    question.setObjectName(QStringLiteral("TuningChangedDialog"));
    question.setDefaultButton(QMessageBox::Yes);
    const int answer = question.exec();
    if (answer == QMessageBox::Cancel || answer != QMessageBox::Yes && answer != QMessageBox::No)
        return false;
    // "No" keeps the string and fret of each note, so the notes take on the pitches of the new
    // tuning.
    if (answer == QMessageBox::No)
        return true;
    if (editing::preserveTuningPitches(oldTrack, newTrack, false, false))
        return true;
    QMessageBox unplayable(QMessageBox::Warning, QStringLiteral("Tuning Changed"),
                           QStringLiteral("Some notes cannot be played in the new tuning within this track's "
                                          "tuning and MIDI note range (0\u2013127)."),
                           QMessageBox::NoButton, context.parent);
    unplayable.setObjectName(QStringLiteral("UnplayableTuningDialog"));
    const zoza::theme::UnplayableNotesButtons buttons = zoza::theme::addUnplayableNotesButtons(&unplayable);
    unplayable.exec();
    // Any way of closing the box other than these two buttons counts as going back to the dialog.
    if (unplayable.clickedButton() == buttons.octaveShift)
        editing::preserveTuningPitches(oldTrack, newTrack, false, true);
    else if (unplayable.clickedButton() == buttons.deleteNotes)
        editing::preserveTuningPitches(oldTrack, newTrack, true, false);
    else
        return false;
    return true;
}

} // namespace zoza::window
