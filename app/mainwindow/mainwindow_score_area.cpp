// The score's context menu and the window actions that other menus mirror.

#include "mainwindow.h"

#include "action_states.h"
#include "editing_commands.h"
#include "navigation.h"
#include "transport.h"

#include "compiled_score.h"
#include "document_access.h"
#include "score_page.h"
#include "settings_paths.h"
#include "theme.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

// Builds the score's right-click menu from two sources. On a free position of a string track it
// offers a submenu of fret numbers that enter a note through the same editing command as the
// keyboard. Below that come copies of existing window actions, listed in a table and looked up by
// id, which pass their trigger on to the real action. The menu lives only as long as it is open,
// and the enabled states are refreshed first because the copies take theirs from the real actions.
struct MirrorEntry {
    const char* text; // null: a separator
    const char* id;
    // True for entries that act at the cursor: they are greyed out while a range is selected, even
    // if the real action is enabled.
    bool needsNoSelection;
};

// The order here is the order in the menu. Each id must match a key in the window's actions, since
// an entry whose id is not found is left out.
constexpr MirrorEntry mirrorEntries[] = {
    {"Cut", "Edit_Cut", false},
    {"Copy", "Edit_Copy", false},
    {"Paste", "Edit_Paste", false},
    {nullptr, nullptr, false},
    {"Insert a Bar", "Bar_Insert", true},
    {"Clear Bars", "Bar_Clear", false},
    {"Delete Bars", "Bar_Delete", false},
    {nullptr, nullptr, false},
    {"Select All", "Edit_SelectAll", false},
    {nullptr, nullptr, false},
    {"Insert a Marker...", "Marker_Insert", false},
    {"Mix Table...", "Beat_MixTable", true},
    {"Chord...", "Beat_ChordDiagram", true},
    {"Text...", "Beat_Text", true},
};

} // namespace

void MainWindow::showScoreContextMenu(const QPoint& globalPos)
{
    if (!score || loading || saving || score->tracks.empty())
        return;
    // Must run before the entries are built: each copies its action's enabled state once and does
    // not follow later changes.
    actionStates->updateEnabling();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ScoreContextMenu"));
    // Keeps the index valid if the current track lies outside the list; the early return on an
    // empty track list is what makes the upper bound at least 0.
    const int trackIndex = std::clamp(scorePage->currentTrack, 0, int(score->tracks.size()) - 1);
    const zoza::Track& track = score->tracks[size_t(trackIndex)];
    // Frets are offered only for a single free position: no range, no cursor on the staff, no
    // percussion track.
    if (!scorePage->selectionActive && !scorePage->cursorOnStaff && !track.isPercussionTrack) {
        QMenu* frets =
            menu.addMenu(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Note_QuarterNote.png")),
                         QStringLiteral("Add Note"));
        frets->setObjectName(QStringLiteral("Context_Fret"));
        // Strings count from 1. With six strings a cursor string of 0 becomes 1 and 7 becomes 6; a
        // track with no strings gives 0, which the pitch lookup below has to allow for.
        const int string = std::min(track.stringCount, std::max(scorePage->cursorString, 1));
        namespace doc = zoza::doc;
        const zoza::Json& trackJson =
            score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(trackIndex));
        // The fret count is read from the document, and both a missing and a non-numeric value
        // fall back to 24.
        const zoza::Json fretValue = trackJson.value(doc::track::fretCount, zoza::Json(24));
        const int fretCount = fretValue.is_number() ? fretValue.get<int>() : 24;
        // One entry more than the fret count, for the open string: 24 frets give entries 0 to 24.
        // From 31 frets on the list stops at 30, and a negative count leaves just the open string.
        const int entries = fretCount < 0 ? 1 : fretCount < 31 ? fretCount + 1 : 31;
        const int openPitch = string >= 1 ? track.tuning[size_t(string - 1)] : 0;
        for (int fret = 0; fret < entries; ++fret) {
            QAction* entry = frets->addAction(QString::number(fret));
            entry->setObjectName(QStringLiteral("Context_Fret_%1").arg(fret));
            // A MIDI pitch ends at 127. An open pitch of 100 with no offset leaves fret 27 enabled
            // and disables fret 28, which would be 128.
            entry->setEnabled(!transport->playbackRunning() && scorePage->playheadTick < 0 &&
                              openPitch + track.offset + fret < 128);
            QObject::connect(entry, &QAction::triggered, this, [this, fret] {
                // Checked again at the click, because the open menu runs its own event loop and
                // playback, loading or the selection can change meanwhile.
                if (!score || loading || saving || transport->playbackRunning() ||
                    scorePage->playheadTick >= 0 || scorePage->selectionActive)
                    return;
                // Drops a digit typed earlier, so that it cannot combine with the chosen fret; the
                // same reset afterwards keeps this entry from joining the next typed digit.
                pendingFretDigit = -1;
                // The fret travels in this member, not in the key: every entry sends Key_0,
                // whatever its number. It goes back to -1 right after the call so that later
                // typing is not overridden.
                fretOverride = fret;
                editingCommands->editSelection(Qt::Key_0, Qt::NoModifier);
                fretOverride = -1;
                pendingFretDigit = -1;
            });
        }
        menu.addSeparator();
    }
    for (const MirrorEntry& mirror : mirrorEntries) {
        if (!mirror.text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = actions.value(QLatin1String(mirror.id));
        if (!action)
            continue;
        auto* entry = new QAction(action->icon(), QLatin1String(mirror.text), &menu);
        entry->setObjectName(QStringLiteral("Context_") + QLatin1String(mirror.id));
        entry->setEnabled(action->isEnabled() && !(mirror.needsNoSelection && scorePage->selectionActive));
        entry->setShortcut(action->shortcut());
        // The shortcut is there to be shown. With the default window-wide context it would compete
        // with the real action's identical shortcut, and Qt runs neither when a shortcut is
        // ambiguous.
        entry->setShortcutContext(Qt::WidgetShortcut);
        // Activating the real action, instead of calling its command, also toggles it if it is
        // checkable and reaches everything connected to it.
        QObject::connect(entry, &QAction::triggered, action,
                         [action] { action->activate(QAction::Trigger); });
        menu.addAction(entry);
    }
    // Blocks until the menu closes; a chosen entry has run by the time focus goes back to the
    // editor.
    menu.exec(globalPos);
    navigation->restoreEditorFocus();
}
