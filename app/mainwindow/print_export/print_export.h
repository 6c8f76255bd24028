#pragma once

// Printing, page export, score information and page setup, import and
// export.
//
// Printing, the preview and the PDF and PNG exports paint one track of the
// current score on a short-lived off-screen page laid out at zoom 1 without
// cursor, selection or playhead; the window's own view is not touched.
// Exported files are made in memory and written through the checked write
// (atomic_file_write.h), so a failed export leaves an existing file as it
// was and names the system's reason. "File_ScoreInformation" and "File_PageSetup" run the score
// information dialog on the song, with a live preview of page-setup changes
// in the score view; the edited song is one undo step. The MIDI import, the
// ASCII tablature export, the MIDI export and the generic format dialog
// cover the other "File_Import_" / "File_Export_" ids.

#include "command_registry.h"
#include "score_changes.h"
#include "score_session.h"
#include "sequence.h"
#include "window_types.h"
#include "zoza_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PatchLibrary;
struct Preferences;
class QPrinter;
class QScrollBar;
class QWidget;
class ScorePage;

namespace zoza::window {

class PrintExport {
  public:
    using AddDialogCommand = std::function<void(const QStringList& ids, CommandRun run)>;
    using AddDialogPrefixCommand =
        std::function<void(const QString& prefix, CommandRun run, const QStringList& except)>;

    struct Context {
        ScoreSession& session;
        const Preferences& preferences; // the patches and output devices of the ports
        const QString& settingsPath;
        // Replaced when the patch choice changes.
        const std::shared_ptr<PatchLibrary>& patchLibrary;
        QWidget* parent; // of the dialogs
        // The window's score view: what the off-screen pages copy, and where
        // the page setup is previewed.
        ScorePage* scorePage;
        // Branches of the window's dialog chain.
        AddDialogCommand addDialogCommand;
        AddDialogPrefixCommand addDialogPrefixCommand;
        // The cursor; the cursor snapshot of a dialog command; the working
        // document of a dialog command (a full copy of the score document).
        std::function<Selection()> cursor;
        std::function<Selection()> dialogSelection;
        std::function<zoza::Json(const QString& id)> dialogWorkingDocument;
        // The score view's vertical scroll bar.
        std::function<QScrollBar*()> scoreScrollBar;
        std::function<void()> stopPlayback;
        // The commit path.
        std::function<void(const QString& label, zoza::Json document, Selection after)> commitDocument;
        std::function<void(const QString& label, zoza::editing::ScoreChanges changes, Selection after)>
            commitChanges;
        // A message in the status bar.
        std::function<void(const QString& text)> showMessage;
        // The folder the import chooser starts in, and a chosen file's
        // folder remembered for the next one.
        std::function<QString()> importFolder;
        std::function<void(const QString& path)> rememberImportFolder;
        std::function<void()> updateWindowTitle;
        // Auditions: the device number of an output device name (-1 none),
        // the preview player.
        std::function<int(const QString& deviceName)> outputDeviceId;
        std::function<void(zoza::midi::Sequence sequence, int device)> playPreview;
        std::function<void()> stopPreview;
    };

    explicit PrintExport(Context context);

    // Print setup, print, preview and the PNG and PDF exports as branches of
    // the dialog chain, and "File_ScoreInformation" and "File_PageSetup" at
    // their step of the chain.
    void registerPrintingCommands(CommandRegistry& registry);
    // "File_Import_MIDI", "File_Export_ASCII" and the generic format dialog
    // for the other "File_Import_" / "File_Export_" ids as branches of the
    // dialog chain (the last ones: their prefixes take the rest), and
    // "File_Export_MIDI" at its step of the chain.
    void registerImportExportCommands(CommandRegistry& registry);

    // A new off-screen page of `track`, laid out; the caller owns it.
    // outputStyle: the view's colours and vector output (print and PDF).
    ScorePage* createOffscreenPage(int track, bool outputStyle);
    // Paints the track's pages (within the printer's page range) on the
    // printer; std::runtime_error on failure. A printer that prints to a
    // PDF file does so through the checked write (atomic_file_write.h): a
    // failed write leaves an older file of that name as it was.
    void printPages(QPrinter* printer, int track);
    // Writes the track as a PDF file (vector, fonts embedded).
    void exportPdf(int track, const QString& path);
    // Writes one PNG per page at twice the page's size: `path` for one page,
    // else the base name followed by "-1.png", "-2.png", ...
    void exportPng(int track, const QString& path);
    // The export file dialog; the chosen path or empty. Remembers the folder.
    QString chooseExportFile(const QString& title, const QString& suffix, const QString& filter);
    // The file name proposed for an export: the score's file or title in the
    // last export folder.
    QString suggestedExportPath(const QString& suffix) const;
    // Paper size of the score's page setup, no margins.
    void applyScorePageSize(QPrinter* printer) const;
    // The window's printer, made on first use and kept, so the print setup
    // dialog's choices last.
    QPrinter* windowPrinter();

    // "File_ScoreInformation" (false) and "File_PageSetup" (true): one undo
    // step, "Score information" or "Page setup".
    void scoreInformation(bool pageSetup);

    // The largest MIDI file the import reads: 32 MB.
    static constexpr qint64 maxMidiImportBytes = 33554432;
    // "File_Import_MIDI": a file chooser, the MIDI reader and the import
    // dialog; an accepted import replaces the score as one undo step "Import
    // MIDI" and leaves it without a file path. Read errors are thrown.
    void importMidi();
    // Plays pitches for the import dialog on the output device of `port`.
    void auditionMidiImport(const QList<int>& pitches, int port, int channel, int program, int bank,
                            bool octaveDoubling);
    // "File_Export_ASCII": the ASCII tablature dialog, which writes the file.
    void exportAsciiTab();
    // Other "File_Import_" / "File_Export_" ids: the generic format dialog.
    void openFormatDialog(const QString& id, const QString& actionText);
    // "File_Export_MIDI": the export dialog, a file chooser, the export chain
    // and the writer; the "MidiExport/" options are stored after a written
    // file only. Failures show a "MIDI export" warning.
    void exportMidi();

  private:
    Context context;
    std::shared_ptr<QPrinter> printer;
};

} // namespace zoza::window
