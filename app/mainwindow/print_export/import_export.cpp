// Importing and exporting: the MIDI import through its dialog, the ASCII
// tablature export, the MIDI export with its options, and the generic format
// dialog for every other import or export id.

#include "print_export.h"

#include "ascii_export.h"
#include "command_chain.h"
#include "compiled_score.h"
#include "document_access.h"
#include "format_options.h"
#include "midi_export.h"
#include "midi_export_dialog.h"
#include "midi_import_dialog.h"
#include "midi_reader.h"
#include "midi_writer.h"
#include "new_score.h"
#include "patch_library.h"
#include "preferences.h"
#include "regular_file.h"
#include "sequence.h"
#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

namespace doc = zoza::doc;
using zoza::midiExport::ExportMidiOptions;

// Connects the import and export commands to their dialogs and carries their results to the score
// or to a file. The MIDI import reads a chosen file, lets its dialog turn it into a score
// document, and commits that document only on acceptance. The ASCII and generic format exports
// hand a working copy of the document to a dialog, whereas the MIDI export reads the session's
// score itself and runs options, file choice, conversion and writing in that order. Settings link
// one MIDI export to the next: the stored options fill the dialog, and the accepted ones replace
// them once the file is written.
const char* const drumMapKey = "MidiExport/DrumMap";
const char* const splitUnmappedKey = "MidiExport/SplitUnmapped";
const char* const alwaysCleanKey = "MidiExport/AlwaysCleanCC";
const char* const alwaysShreddageKey = "MidiExport/AlwaysShreddage";
const char* const alwaysSplitKey = "MidiExport/AlwaysSplitProgramChanges";
const char* const includeMarkersKey = "MidiExport/IncludeMarkers";

// A key missing from the settings file takes the default given here, so a first export starts with
// an empty drum map name, markers included and the other switches off. Reader and writer share the
// key constants; changing one leaves values stored under the old key unread.
ExportMidiOptions readExportOptions(const QString& settingsPath)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    ExportMidiOptions options;
    options.drumMap = settings.value(drumMapKey, QString()).toString();
    options.splitUnmapped = settings.value(splitUnmappedKey, false).toBool();
    options.alwaysCleanCC = settings.value(alwaysCleanKey, false).toBool();
    options.alwaysShreddage = settings.value(alwaysShreddageKey, false).toBool();
    options.alwaysSplitProgramChanges = settings.value(alwaysSplitKey, false).toBool();
    options.includeMarkers = settings.value(includeMarkersKey, true).toBool();
    return options;
}

// The result of the write is dropped on purpose: by the time this runs the MIDI file exists, and
// options that could not be stored only mean that the next dialog shows the earlier ones.
void writeExportOptions(const QString& settingsPath, const ExportMidiOptions& options)
{
    (void)writeSettings(settingsPath, [&options](IniSettings& settings) {
        settings.setValue(drumMapKey, options.drumMap);
        settings.setValue(splitUnmappedKey, options.splitUnmapped);
        settings.setValue(alwaysCleanKey, options.alwaysCleanCC);
        settings.setValue(alwaysShreddageKey, options.alwaysShreddage);
        settings.setValue(alwaysSplitKey, options.alwaysSplitProgramChanges);
        settings.setValue(includeMarkersKey, options.includeMarkers);
    });
}

// The export file suffix of a format dialog id, by its ending.
QString formatExportSuffix(const QString& id)
{
    // Only the ending counts and case matters: "File_Export_WAVE" gives "wav", and an id that
    // matches none of the three endings falls through to "mid".
    if (id.endsWith(QLatin1String("WAVE")))
        return QStringLiteral("wav");
    if (id.endsWith(QLatin1String("MusicXML")))
        return QStringLiteral("musicxml");
    if (id.endsWith(QLatin1String("GP400")))
        return QStringLiteral("gp4");
    return QStringLiteral("mid");
}

} // namespace

namespace zoza::window {

void PrintExport::registerImportExportCommands(CommandRegistry& registry)
{
    context.addDialogCommand({QStringLiteral("File_Import_MIDI")},
                             [this](const QString&, const QString&) { importMidi(); });
    context.addDialogCommand({QStringLiteral("File_Export_ASCII")},
                             [this](const QString&, const QString&) { exportAsciiTab(); });
    // The prefix also matches "File_Import_MIDI" and no exception is listed, so the branch for
    // that exact id has to be added before this one.
    context.addDialogPrefixCommand(
        QStringLiteral("File_Import_"),
        [this](const QString& id, const QString& label) { openFormatDialog(id, label); }, {});
    // PNG and PDF belong to the page export; MIDI export runs outside this chain.
    context.addDialogPrefixCommand(
        QStringLiteral("File_Export_"),
        [this](const QString& id, const QString& label) { openFormatDialog(id, label); },
        {QStringLiteral("File_Export_ASCII"), QStringLiteral("File_Export_PNG"),
         QStringLiteral("File_Export_PDF"), QStringLiteral("File_Export_MIDI")});
    registry.addCommand(StepExportMidi, {QStringLiteral("File_Export_MIDI")},
                        [this](const QString&, const QString&) { exportMidi(); });
}

void PrintExport::importMidi()
{
    QFileDialog chooser(context.parent, QStringLiteral("Import MIDI"), context.importFolder(),
                        QStringLiteral("MIDI files (*.mid *.midi);;All files (*)"));
    chooser.setObjectName(QStringLiteral("MidiImportFileDialog"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString path = chooser.selectedFiles().first();
    // Remembered before the file is opened, so the next chooser starts in this folder even when
    // reading fails or the import dialog is cancelled.
    context.rememberImportFolder(path);

    QFile file;
    if (const std::optional<zoza::FileOpenFailure> failure = zoza::openRegularFile(file, path))
        throw std::runtime_error(failure->reason.toStdString());
    // Checked before readAll, so an oversized file is never loaded into memory. A file of exactly
    // 33554432 bytes still passes; one byte more throws.
    if (file.size() > maxMidiImportBytes)
        throw std::runtime_error("MIDI file exceeds 32 MB.");
    zoza::midiImport::MidiFile midi = zoza::midiImport::readMidiFile(file.readAll());
    file.close();

    zoza::Json document = zoza::newScoreDocument();
    // Only the last suffix is cut off: "song.v2.mid" gives the title "song.v2".
    document[doc::document::song][doc::song::title] = QFileInfo(path).completeBaseName().toStdString();
    // One list of program names per port, 0 to 3, looked up by that port's chosen patch. Without a
    // patch library the lists stay empty.
    std::array<QStringList, 4> programNames;
    for (size_t port = 0; port < programNames.size(); ++port)
        if (context.patchLibrary)
            programNames[port] = context.patchLibrary->find(context.preferences.patches[port]);

    // The parsed file, the new document and the names are moved into the dialog and must not be
    // used here afterwards.
    zoza::dialogs::MidiImport dialog(std::move(midi), std::move(document), std::move(programNames),
                                     context.settingsPath, context.parent);
    dialog.audition = [this](QList<int> pitches, int port, int channel, int program, int bank,
                             bool doubling) {
        auditionMidiImport(pitches, port, channel, program, bank, doubling);
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Nothing in the session has changed up to here, so a cancelled import leaves the score, its
    // path and any playback alone. Playback stops before the score it belongs to is replaced.
    context.stopPlayback();
    // The imported score has no file of its own yet. With the path empty, suggestedExportPath
    // proposes a name from the score's title instead of the previous file.
    context.session.currentPath.clear();
    Selection start;
    start.string = 1;
    context.commitDocument(QStringLiteral("Import MIDI"), std::move(dialog.importedDocument), start);
    context.updateWindowTitle();
}

void PrintExport::auditionMidiImport(const QList<int>& pitches, int port, int channel, int program, int bank,
                                     bool octaveDoubling)
{
    const int device = context.outputDeviceId(context.preferences.outputDevice(port));
    if (device < 0 || pitches.isEmpty())
        return;
    // Ends the audition still sounding, so that quick successive auditions replace each other. A
    // missing device or an empty pitch list has returned above and leaves it playing.
    context.stopPreview();
    context.playPreview(zoza::midi::auditionSequence(std::vector<int>(pitches.begin(), pitches.end()),
                                                     channel, program, bank, octaveDoubling),
                        device);
}

void PrintExport::exportAsciiTab()
{
    // Declared before the dialog, so the song passed to it outlives the dialog.
    const zoza::Json working = context.dialogWorkingDocument(QStringLiteral("File_Export_ASCII"));
    zoza::dialogs::AsciiExport dialog(working.at(doc::document::song), context.dialogSelection().track,
                                      context.parent, suggestedExportPath(QStringLiteral("txt")));
    dialog.exec();
}

void PrintExport::openFormatDialog(const QString& id, const QString& actionText)
{
    const zoza::Json working = context.dialogWorkingDocument(id);
    zoza::dialogs::FormatDialog dialog(id, actionText, working.at(doc::document::song),
                                       context.dialogSelection().track, false, context.parent);
    dialog.FormatPath->setText(suggestedExportPath(formatExportSuffix(id)));
    dialog.exec();
}

void PrintExport::exportMidi()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score)
        return;
    const ExportMidiOptions stored = readExportOptions(context.settingsPath);
    zoza::midiExport::ExportMidiDialog dialog(*score, stored, context.parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Asked only after the options are accepted. Cancelling here writes no file and stores no
    // options.
    const QString path = chooseExportFile(QStringLiteral("Export MIDI"), QStringLiteral("mid"),
                                          QStringLiteral("MIDI file (*.mid)"));
    if (path.isEmpty())
        return;
    const ExportMidiOptions chosen = dialog.chosenOptions();
    // Filled by exportSequence and declared outside the try block because the notice is shown
    // after the file is written.
    std::vector<zoza::midiExport::InexactMeter> inexactMeters;
    try {
        const zoza::midi::Sequence sequence = zoza::midiExport::exportSequence(
            *score, dialog.exportTicks(), dialog.trackFlags(), dialog.chosenDrumMap(), chosen.splitUnmapped,
            chosen.includeMarkers, &inexactMeters);
        // The wide string keeps characters of the path that a narrow encoding could lose.
        zoza::midi::writeMidiFile(sequence, std::filesystem::path(path.toStdWString()));
    } catch (const std::exception& error) {
        QMessageBox::warning(context.parent, QStringLiteral("MIDI export"), QString::fromUtf8(error.what()),
                             QMessageBox::Ok);
        // Leaves before the options are stored and the success message is shown.
        return;
    }
    writeExportOptions(context.settingsPath, chosen);
    context.showMessage(QStringLiteral("MIDI exported: ") + path);
    // A notice, not a failure: the file is already written when it appears.
    if (!inexactMeters.empty())
        QMessageBox::information(context.parent, QStringLiteral("MIDI export"),
                                 QString::fromStdString(zoza::midiExport::inexactMeterNotice(inexactMeters)),
                                 QMessageBox::Ok);
}

} // namespace zoza::window
