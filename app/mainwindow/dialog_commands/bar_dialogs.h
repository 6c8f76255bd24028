#pragma once

// The bar notation commands and the section markers.
//
// bar_dialogs.cpp: the starting tempo, the bar header toggles and dialogs
// (double bar, repeat open and close, alternate endings), each committed as a
// header step; the triplet feel and the key signature with their Apply To
// range, the cursor track's line breaks and the musical directions, committed
// as changed parts; the time signature.
// section_markers.cpp: "Marker_Insert", "Marker_List" and a double click on the
// marker strip. A marker is the "marker" member of a measure header; every
// change is one header step of the undo history.

#include "command_registry.h"
#include "score_changes.h"
#include "score_session.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <map>

class QAction;
class QWidget;
class ScorePage;

namespace zoza::window {

class DialogChain;

class BarDialogs
{
public:
    // A marker as the marker strip shows it.
    struct SectionMarker
    {
        int bar = 0;
        QString title;
        QColor color;
    };

    struct Context
    {
        const ScoreSession& session;
        ScorePage& scoreView; // the cursor, the playhead
        const QHash<QString, QAction*>& actions;
        QWidget* parent; // of the dialogs
        std::function<Selection()> cursor;
        std::function<bool()> playbackRunning;
        std::function<void(bool ensureVisible)> followCursor;
        std::function<void(int bar)> selectBar;
        std::function<void()> restoreEditorFocus;
        // The marker strip's markers, in bar order.
        std::function<QList<SectionMarker>()> markers;
        // The commit path.
        std::function<void(const zoza::Json& values)> commitStartingTempo;
        std::function<void(const QString& label, zoza::editing::ScoreChanges changes, Selection after)>
            commitChanges;
        std::function<void(const QString& label, std::map<int, zoza::Json> headers)> commitHeaders;
        std::function<void(const QString& label, zoza::editing::BarRangeChange change, Selection after)>
            commitBarRange;
    };

    BarDialogs(DialogChain& chain, Context context);

    // The bar notation branches of the dialog chain, "BarNotation_TimeSignature"
    // and the marker commands at their steps.
    void registerCommands(CommandRegistry& registry);

    void barHeaderCommand(const QString& id);
    void keySignatureCommand(const QString& id);
    void lineBreakCommand(const QString& id);
    void musicalDirectionCommand(const QString& id);
    // "BarNotation_TimeSignature": the time signature dialog for the cursor
    // bar, applied to its Apply To range as one step; refused while loading,
    // saving or playing.
    void changeTimeSignature();
    // The tempo dialog's "Mix Table" link: the mix table of the first
    // voice's beat at the cursor.
    void onOpenMixTableAtCursor();

    // The "Insert/Edit a Marker" dialog for a bar (0-based).
    void editMarker(int bar);
    // The "Markers List" dialog: add, edit, delete and go to markers.
    void showMarkerList();
    // "Section %1", numbered after the markers before the bar.
    QString defaultMarkerName(int bar) const;

private:
    void registerMarkerCommands(CommandRegistry& registry);

    DialogChain& chain;
    Context context;
};

} // namespace zoza::window
