#pragma once

// The effect, slide, beam, notation, notation-mark, dynamic, bar-completion
// and track-list commands of the score view. Each takes the cursor and the
// range selection of the score view, changes a copy of what it edits with the
// functions of editing_effects.h, editing_notation.h and
// editing_bar_completion.h, and hands the copy to the window's commit path;
// a command that finds nothing to change commits nothing, and a failure is
// shown in a box titled by the command.

#include "command_registry.h"
#include "score_changes.h"
#include "score_session.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QWidget;
class ScorePage;

namespace zoza::window {

class EffectCommands
{
public:
    struct Context
    {
        ScoreSession& session;
        ScorePage* scorePage;                    // its cursor, range selection and playhead
        const QHash<QString, QAction*>& actions; // their labels
        QWidget* parent;                         // of the dialogs and message boxes
        int& noteInputVelocity;      // a dynamic also sets the velocity of the next note
        const bool& dynamicsToChord; // "Editor/DynamicsToChord"

        std::function<bool()> playbackRunning;
        std::function<Selection()> cursor;
        std::function<void(int force)> syncActionStates;
        std::function<void()> restoreEditorFocus;

        // The window's commit path.
        std::function<void(const QString& label, zoza::Json document, Selection after)> commitDocument;
        std::function<void(const QString& label, zoza::editing::ScoreChanges changes, Selection after)>
            commitChanges;
        std::function<void(const QString& label, zoza::editing::TrackListChange change, Selection after)>
            commitTrackList;
        // A measure a command changed itself, as its own undo step (nothing
        // when it did not change).
        std::function<void(MeasureStep step)> commitEffectMeasure;
    };

    explicit EffectCommands(Context context);

    // The commands at their steps of the chain.
    void registerCommands(CommandRegistry& registry);

    // The nine flag toggles (palm mute, staccato, natural harmonic, pick
    // strokes, ...).
    void toggleNoteEffect(const QString& id);
    void letRingAccentCommand(const QString& id);
    // v: the note value of the picking (8, 16, 32).
    void tremoloPickingCommand(int v);
    void wahCommand(const QString& id);
    void slideCommand(int type);
    void beamCommand(const QString& id);
    void notationCommand(const QString& id);
    void notationMarkCommand(const QString& id);
    void dynamicCommand(const QString& id);
    void completeBarsWithRests();
    void trackListCommand(const QString& id);

private:
    Context context;
    // Names for the parts of the context the commands read most.
    const std::shared_ptr<zoza::Score>& score;
    const QHash<QString, QAction*>& actions;
    int& noteInputVelocity;
    const bool& dynamicsToChord;
};

} // namespace zoza::window
