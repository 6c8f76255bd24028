/*
 * Turns command registrations into routes sorted by step and offers an action id to them in that
 * order. The two registry helpers wrap a command without a result in a route that returns true, so
 * a matching id goes no further. A command that may decline an id has to be registered through
 * addCommandRoute.
 */
#include "command_chain.h"

#include <algorithm>

namespace zoza::window {

void CommandRegistry::addCommand(int step, const QStringList& ids, CommandRun run)
{
    addCommandRoute({step, [ids](const QString& id) { return ids.contains(id); },
                     [run = std::move(run)](const QString& id, const QString& label) {
                         run(id, label);
                         return true;
                     }});
}

void CommandRegistry::addPrefixCommand(int step, const QString& prefix, CommandRun run,
                                       const QStringList& except)
{
    addCommandRoute({step,
                     [prefix, except](const QString& id) {
                         return id.startsWith(prefix, Qt::CaseSensitive) && !except.contains(id);
                     },
                     [run = std::move(run)](const QString& id, const QString& label) {
                         run(id, label);
                         return true;
                     }});
}

void CommandChain::addCommandRoute(CommandRoute route)
{
    // upper_bound lands behind equal steps: adding step 5 to routes 3, 5, 7 inserts before the 7.
    const auto at = std::upper_bound(routes.begin(), routes.end(), route.step,
                                     [](int step, const CommandRoute& r) { return step < r.step; });
    routes.insert(at, std::move(route));
}

// The pointer leads into the vector, so registering another route can invalidate it.
const CommandRoute* CommandChain::find(const QString& id) const
{
    for (const CommandRoute& route : routes) {
        if (route.matches(id))
            return &route;
    }
    return nullptr;
}

bool CommandChain::run(const QString& id, const QString& label) const
{
    // Routes are copied out one at a time: a command may register more.
    for (size_t i = 0; i < routes.size(); ++i) {
        const CommandRoute route = routes[i];
        if (route.matches(id) && route.run(id, label))
            return true;
    }
    return false;
}

} // namespace zoza::window
