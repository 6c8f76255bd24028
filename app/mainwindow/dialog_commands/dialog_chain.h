#pragma once

// The dialog commands' chain: one route of the command chain, at
// StepDialogCommand, takes every id of the dialog filter and runs the first
// branch that matches it. The window's topics and the dialog commands add
// their branches in the chain's order (MainWindow::registerDialogCommands);
// an accepted id without a branch is reported as not implemented.

#include "command_registry.h"
#include "score_session.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace zoza::window {

class DialogChain
{
public:
    struct Context
    {
        const ScoreSession& session;
        QWidget* parent; // of the "Menu command" warning box
        std::function<Selection()> cursor;
        // The measure-local document of the cursor track (the commit path's).
        std::function<zoza::Json()> localEditDocument;
        // The action's text ("&" included), or the id for an unknown one.
        std::function<QString(const QString& id)> actionLabel;
        // The action states after a branch failed.
        std::function<void()> refreshActionStates;
        std::function<void(const QString& label)> reportNotImplemented;
    };

    explicit DialogChain(Context context);

    // True when the id is one the dialog chain accepts, built or not.
    static bool isDialogCommandId(const QString& id);
    // The 19 musical-direction ids ("BarNotation_Coda", ...).
    static const QStringList& musicalDirectionCommandIds();

    // The chain's one route, at StepDialogCommand.
    void registerRoute(CommandRegistry& registry);
    // Registers a branch (tried in registration order).
    void addDialogCommand(const QStringList& ids, CommandRun run);
    void addDialogPrefixCommand(const QString& prefix, CommandRun run, const QStringList& except = {});

    // Runs a dialog-backed command: false when the id is not one of the
    // chain's; otherwise true, after doing nothing without a score or while
    // one loads or saves, or after running the first matching branch. A
    // std::exception out of a branch is shown in a "Menu command" warning box
    // and leaves the document as it was.
    bool dialogCommand(const QString& id);
    // The cursor snapshot the branches commit as the selection after the edit.
    Selection dialogSelection() const;
    // The working document of a branch: for the nine beat dialog ids with the
    // cursor on an existing beat, the cursor track's measure-local document;
    // otherwise a full copy of the score document (null without wholeCopy).
    zoza::Json dialogWorkingDocument(const QString& id, bool wholeCopy = true) const;

    // The branches, in the order they are tried.
    std::vector<CommandRoute> dialogRoutes;

private:
    Context context;
};

} // namespace zoza::window
