#pragma once

// What a component registers its commands through. A command is an action id
// ("Bar_Insert", "View_PageMode", ...); a route says at which step of the
// chain (command_chain.h) it is tried, which ids it takes and what it does.

#include <QString>
#include <QStringList>

#include <QLatin1String>

#include <functional>
#include <initializer_list>

namespace zoza::window {

// Action ids as the list that registers a command under them.
inline QStringList idList(std::initializer_list<const char*> ids)
{
    QStringList out;
    for (const char* id : ids)
        out << QLatin1String(id);
    return out;
}

// One route of the command chain. The routes are tried in step order (in
// registration order within a step); the first whose `matches` accepts the id
// and whose `run` returns true has handled it. `run` returns false only for
// steps that may decline an id they match (it then goes on down the chain).
struct CommandRoute
{
    int step = 0;
    std::function<bool(const QString& id)> matches;
    std::function<bool(const QString& id, const QString& label)> run;
};
using CommandRun = std::function<void(const QString& id, const QString& label)>;

class CommandRegistry
{
public:
    // Registers a route with its own test.
    virtual void addCommandRoute(CommandRoute route) = 0;
    // Registers a route for exact ids.
    void addCommand(int step, const QStringList& ids, CommandRun run);
    // Registers a route for every id that starts with `prefix` (case-
    // sensitive), except the listed ids.
    void addPrefixCommand(int step, const QString& prefix, CommandRun run, const QStringList& except = {});

protected:
    ~CommandRegistry() = default;
};

} // namespace zoza::window
