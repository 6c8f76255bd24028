#pragma once

// Track insertion and track properties, and the tools over a range.
//
// "Track_Insert" (a branch of the dialog chain) and "Track_Properties" /
// "Track_Instrument" run the track dialogs, then commit the changed score as
// one undo step. The tools ("Tools_ModalShift", "Tools_Transpose", the let
// ring, palm mute and dynamics setups, finger positioning, "Bar_Clear") run
// their dialog over the cursor or the score view's range selection and
// commit the edited song as one undo step. The dialogs' listen buttons play
// on the window's preview player.

#include "command_registry.h"
#include "editing_targets.h"
#include "score_changes.h"
#include "score_session.h"
#include "sequence.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PatchLibrary;
struct Preferences;
class QWidget;

// Channel allocation of a new instrument track among `tracks` (the song's):
// on the first of ports 1..4 with a free channel within the port (0..15,
// leaving out the drum channel 9), the first free one as main channel and
// the next free one above it as effect channel (or the main one again);
// sets the track's "port" and its "channel" / "effectChannel", which count
// across the ports ((port - 1) * 16 + channel). False, changing nothing,
// when all four ports are full.
bool allocateTrackChannels(const zoza::Json& tracks, zoza::Json& track);

// After the channel object of tracks[edited] changed: every track on its
// port that shares a channel with it, directly or through other tracks,
// takes its program, bank, volume, balance and effect levels.
void shareChannelSettings(zoza::Json& tracks, size_t edited);

namespace zoza::window {

class TrackTools
{
public:
    using AddDialogCommand = std::function<void(const QStringList& ids, CommandRun run)>;

    struct Context
    {
        ScoreSession& session;
        const Preferences& preferences; // the patch chosen for each port
        const QString& settingsPath;
        // Replaced when the patch choice changes.
        const std::shared_ptr<PatchLibrary>& patchLibrary;
        QWidget* parent; // of the dialogs
        // A branch of the window's dialog chain.
        AddDialogCommand addDialogCommand;
        // The cursor; the cursor snapshot of a dialog command; the working
        // document of a dialog command (a full copy of the score document).
        std::function<Selection()> cursor;
        std::function<Selection()> dialogSelection;
        std::function<zoza::Json(const QString& id)> dialogWorkingDocument;
        std::function<zoza::editing::RangeSelection()> rangeSelection;
        std::function<void()> clearRangeSelection;
        // The keyboard view's scale: root (0..11) and scale (-1 none).
        std::function<std::pair<int, int>()> keyboardScale;
        std::function<void()> stopPlayback;
        // Auditions: whether an output device is chosen, the device of a
        // track's port (-1 none), the preview player.
        std::function<bool()> outputChosen;
        std::function<int(const zoza::Json& track)> trackOutputDevice;
        std::function<void(zoza::midi::Sequence sequence, int device)> playPreview;
        std::function<void()> stopPreview;
        // The commit path.
        std::function<void(const QString& label, zoza::Json document, Selection after)> commitDocument;
        std::function<void(const QString& label, zoza::editing::ScoreChanges changes, Selection after)>
            commitChanges;
        std::function<void(const QString& label, zoza::editing::TrackListChange change, Selection after)>
            commitTrackList;
        // The score view laid out again (the tuning library changed).
        std::function<void()> relayoutScore;
        // The track panel of the status bar shows a track's new name.
        std::function<void(const QString& name)> showTrackName;
        // The action states refreshed after a failed commit.
        std::function<void()> syncActionStates;
    };

    explicit TrackTools(Context context);

    // "Track_Insert" as a branch of the dialog chain, and "Track_Properties"
    // and "Track_Instrument" at their step of the chain.
    void registerTrackCommands(CommandRegistry& registry);
    // The tool dialogs and "Bar_Clear" as branches of the dialog chain.
    void registerToolCommands();

    // "Track_Insert": kind and place, then the new track's properties; one
    // undo step "Add track". Throws "A score supports at most 256 tracks."
    void insertTrack(const QString& id);
    // "Track_Properties" (false) and "Track_Instrument" (true) on the cursor
    // track, with the strings-removed and tuning questions; one undo step
    // "Track properties". A changed channel object is shared with the tracks
    // that use the same channels.
    void trackProperties(bool instrument);
    // The questions after the properties dialog when strings with notes go
    // or the tuning changes; false means back to the dialog.
    bool resolveTrackFollowUp(const zoza::Json& oldTrack, zoza::Json& newTrack);
    // The program names of the patch chosen for the track's port.
    const QStringList& trackPatchList(const zoza::Json& track) const;
    // Plays pitches with a program on the track's channel and port (preview
    // player); nothing without an output device or with a negative program.
    void auditionTrackSound(const zoza::Json& track, const std::vector<int>& pitches, int program, int bank,
                            bool doubling);

    // The Tools dialogs over a range (modal shift, transpose, the let ring,
    // palm mute and dynamics setups, finger positioning): the dialog computes
    // the edited song from the working document, which is committed as one
    // undo step.
    void toolDialogCommand(const QString& id);
    // "Bar_Clear": the bar range dialog, then the chosen bars of the cursor
    // track or of every track emptied, as one undo step "Clear bars".
    void clearBarsCommand();
    // Per compiled track, the semitones its notation staff adds.
    std::vector<int> trackNotationShifts() const;

private:
    Context context;
};

} // namespace zoza::window
