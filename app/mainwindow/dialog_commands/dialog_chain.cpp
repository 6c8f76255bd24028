// The dialog commands' chain: the second chain of the dispatcher, for every
// action whose work goes through a dialog or a dialog-like step.
//
// One route at StepDialogCommand takes every id of the filter below and runs
// dialogCommand(). Each topic registers its branches with addDialogCommand();
// MainWindow::registerDialogCommands() calls the topics in the chain's order,
// so the first branch that matches an id runs:
//
//   bar notation      bar_dialogs.cpp                 tempo, bar headers,
//                                                     triplet feel, key, line
//                                                     breaks, directions
//   clipboard         mainwindow_clipboard.cpp        copy, cut, paste
//   loop and settings mainwindow_loop_settings.cpp    loop, drum machine,
//                                                     MIDI settings
//   track insertion   mainwindow_track_dialogs.cpp
//   tools             mainwindow_tool_dialogs.cpp     modal shift, transpose,
//                                                     setups, scales, finger
//                                                     positioning, clear bars
//   shortcuts         preferences/
//   printing          mainwindow_printing.cpp         print setup, print,
//                                                     preview, PNG/PDF export
//   beat dialogs      beat_dialogs.cpp,               text, chord, mix table,
//                     chord_dialogs.cpp               sound duration
//   effect dialogs    effect_dialogs.cpp              grace note, trill,
//                                                     harmonic, bend, tremolo
//                                                     bar, strokes
//   import and export mainwindow_import_export.cpp    registered last: its
//                                                     prefixes take the rest
//
// An accepted id whose branch is not built yet is reported as not
// implemented.

#include "dialog_chain.h"

#include "command_chain.h"
#include "musical_directions.h"

#include "compiled_score.h"
#include "document_access.h"

#include <QMessageBox>

#include <exception>

namespace {

const QStringList& musicalDirectionIds()
{
    static const QStringList ids = [] {
        QStringList list;
        for (const zoza::mainwindow::MusicalDirection& direction : zoza::mainwindow::musicalDirections)
            list << QLatin1String(direction.id);
        return list;
    }();
    return ids;
}

const QStringList& fixedDialogIds()
{
    static const QStringList ids = {
        "BarNotation_DoubleBar", "BarNotation_ForceBreakLine", "BarNotation_PreventBreakLine",
        "BarNotation_ResetLineBreaks", "View_DrumMachine", "Edit_Copy", "Edit_Cut", "Edit_Paste",
        "Transport_Loop", "BarNotation_TripletFeel", "NoteEffect_Harmonic_Artificial",
        "BarNotation_KeySignature", "BarNotation_AlternateEndings", "BarNotation_RepeatOpen",
        "BarNotation_RepeatClose", "Tempo_StartingTempo", "Beat_Text", "Beat_ChordDiagram", "Beat_MixTable",
        "NoteEffect_GraceNote", "NoteEffect_Bend", "BeatEffect_TremoloBar", "NoteEffect_Trill",
        "BeatEffect_Downstroke", "BeatEffect_Upstroke", "Note_SoundDuration", "Tools_Scales",
        "Tools_IntelligentScaleDetection", "Tools_Transpose", "Tools_ModalShift", "Tools_TransposeBars",
        "Tools_LetRingSetup", "Tools_PalmMuteSetup", "Tools_DynamicsSetup",
        "Tools_AutomaticFingerPositioning", "Tools_ArrangeBars", "Track_Insert", "Bar_Clear", "Settings_Midi",
        "Settings_Shortcuts", "File_PrintSetup", "File_Print", "File_PrintPreview"};
    return ids;
}

// The beat ids whose working document is the cursor track's measure-local
// one while the cursor stands on an existing beat.
const QStringList& localDocumentIds()
{
    static const QStringList ids = {"NoteEffect_Harmonic_Artificial", "NoteEffect_GraceNote", "NoteEffect_Bend",
                                    "BeatEffect_TremoloBar", "NoteEffect_Trill", "BeatEffect_Downstroke",
                                    "BeatEffect_Upstroke", "Note_SoundDuration", "Beat_MixTable"};
    return ids;
}

} // namespace

namespace zoza::window {

DialogChain::DialogChain(Context context)
    : context(std::move(context))
{
}

bool DialogChain::isDialogCommandId(const QString& id)
{
    if (musicalDirectionIds().contains(id) || fixedDialogIds().contains(id))
        return true;
    if (id.startsWith(QLatin1String("File_Import_")))
        return true;
    return id.startsWith(QLatin1String("File_Export_")) && id != QLatin1String("File_Export_MIDI");
}

const QStringList& DialogChain::musicalDirectionCommandIds()
{
    return musicalDirectionIds();
}

void DialogChain::registerRoute(CommandRegistry& registry)
{
    registry.addCommandRoute({StepDialogCommand, [](const QString& id) { return isDialogCommandId(id); },
                              [this](const QString& id, const QString&) { return dialogCommand(id); }});
}

void DialogChain::addDialogCommand(const QStringList& ids, CommandRun run)
{
    dialogRoutes.push_back({StepDialogCommand, [ids](const QString& id) { return ids.contains(id); },
                            [run = std::move(run)](const QString& id, const QString& label) {
                                run(id, label);
                                return true;
                            }});
}

void DialogChain::addDialogPrefixCommand(const QString& prefix, CommandRun run, const QStringList& except)
{
    dialogRoutes.push_back({StepDialogCommand,
                            [prefix, except](const QString& id) {
                                return id.startsWith(prefix, Qt::CaseSensitive) && !except.contains(id);
                            },
                            [run = std::move(run)](const QString& id, const QString& label) {
                                run(id, label);
                                return true;
                            }});
}

bool DialogChain::dialogCommand(const QString& id)
{
    if (!isDialogCommandId(id))
        return false;
    if (!context.session.score || context.session.loading || context.session.saving)
        return true;
    const QString label = context.actionLabel(id);
    for (size_t i = 0; i < dialogRoutes.size(); ++i) {
        const CommandRoute route = dialogRoutes[i];
        if (!route.matches(id))
            continue;
        try {
            route.run(id, label);
        } catch (const std::exception& error) {
            QMessageBox::warning(context.parent, QStringLiteral("Menu command"), QString::fromUtf8(error.what()),
                                 QMessageBox::Ok);
            context.refreshActionStates();
        }
        return true;
    }
    context.reportNotImplemented(label);
    return true;
}

Selection DialogChain::dialogSelection() const
{
    return context.cursor();
}

zoza::Json DialogChain::dialogWorkingDocument(const QString& id, bool wholeCopy) const
{
    namespace doc = zoza::doc;
    if (localDocumentIds().contains(id)) {
        const Selection at = context.cursor();
        const zoza::Json& tracks = context.session.score->document.at(doc::document::song).at(doc::song::tracks);
        if (at.track >= 0 && size_t(at.track) < tracks.size()) {
            const zoza::Json& measures = tracks.at(size_t(at.track)).at(doc::track::measures);
            if (at.bar >= 0 && size_t(at.bar) < measures.size()) {
                const zoza::Json& voices = measures.at(size_t(at.bar)).at(doc::measure::voices);
                if (at.voice >= 0 && size_t(at.voice) < voices.size() && at.beat >= 0 &&
                    size_t(at.beat) < voices.at(size_t(at.voice)).at(doc::voice::beats).size())
                    return context.localEditDocument();
            }
        }
    }
    return wholeCopy ? context.session.score->document : zoza::Json();
}

} // namespace zoza::window
