// Dynamics: the velocity of the eight dynamic levels.

#include "editing_effects.h"

#include "document_access.h"

#include <array>

namespace zoza::editing {

int dynamicVelocity(const QString& id)
{
    // The order from soft to loud matters, as the index gives the velocity: "mf" is index 4, so 16
    // * 4 + 15 = 79.
    static const std::array<QString, 8> levels = {
        QStringLiteral("ppp"), QStringLiteral("pp"), QStringLiteral("p"),  QStringLiteral("mp"),
        QStringLiteral("mf"),  QStringLiteral("f"),  QStringLiteral("ff"), QStringLiteral("fff"),
    };
    if (!id.startsWith(QLatin1String("Dynamic_")))
        return -1;
    // 8 is the length of the "Dynamic_" prefix.
    const QString level = id.mid(8);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] == level)
            return 16 * int(i) + 15;
    }
    return -1;
}

void applyDynamic(json& document, const EditScope& scope, int velocity, bool wholeChord)
{
    NoteFilter filter;
    // This matters without a selection, where it widens the target from the cursor string to the
    // whole chord.
    filter.wholeChordAtCursor = wholeChord;
    for (json* note : walkNotes(document, scope, filter))
        (*note)[doc::note::velocity] = velocity;
}

} // namespace zoza::editing
