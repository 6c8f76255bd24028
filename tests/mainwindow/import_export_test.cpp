// The import and export commands in the window: a MIDI file imported through
// the chooser and the import dialog, the size limit, and the MIDI export with
// its remembered options.

#include "window_fixture.h"

#include "commit_path.h"
#include "dialog_commands.h"
#include "print_export.h"

#include "dialogs/file_dialog_answer.h"
#include "support/named_pipe.h"

#include "bar_edit.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "midi_export_dialog.h"
#include "midi_import_dialog.h"
#include "midi_reader.h"
#include "midi_writer.h"
#include "sequence.h"
#include "timeline.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the window's MIDI commands through their modal dialogs and checks what they leave in the
// document, the settings file and the status bar. A ModalScript is built before the command runs,
// because the command does not return until its dialogs are closed. The script's handlers answer
// each dialog in turn, and then control comes back to the test body for the checks. The import
// test with drums feeds in a file from writeFixtureMidi, while the export tests read their output
// back with readMidiFile.
class ImportExport : public WindowTest, public ::testing::Test {};

// Answers the modal widgets the command opens, in order: each handler gets
// the active modal widget once its object name (or, for message boxes,
// "box") matches; unmatched ones are left alone. Returns the names seen.
class ModalScript {
  public:
    using Handler = std::function<void(QWidget*)>;
    // Polls from a timer because a modal dialog's own event loop still delivers timeouts while the
    // test body waits inside the command. The callback captures this, so the script must stay in
    // scope until the command returns.
    explicit ModalScript(std::vector<std::pair<QString, Handler>> steps) : steps(std::move(steps))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start(10);
    }
    // Filled in the order of answering. A dialog that never opened is missing here, which is how a
    // test notices a skipped step.
    QStringList seen;

  private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // The check against last keeps one dialog from using up two steps when it is still active
        // at the next tick. Once the steps run out, a further dialog gets no answer.
        if (!modal || modal == last || next >= steps.size())
            return;
        // Message boxes are recognised by type, so they need no object name.
        const QString name = qobject_cast<QMessageBox*>(modal) ? QStringLiteral("box") : modal->objectName();
        if (name != steps[next].first)
            return;
        // The step is marked as taken before its handler runs: a handler may start an event loop
        // of its own, and a poll from there must not answer the same widget again.
        last = modal;
        seen << name;
        steps[next++].second(modal);
    }
    std::vector<std::pair<QString, Handler>> steps;
    // Index of the step waited for, equal to seen.size(). A widget with another name does not
    // advance it, so the order of the steps is strict.
    size_t next = 0;
    // Guarded: a widget opened later may be given a freed one's address.
    QPointer<QWidget> last;
    // Declared last and so destroyed first, before the members its callback reads.
    QTimer timer;
};

// The path is captured by value, so the handler does not depend on the caller's string. The cast
// is unchecked: use it only for steps whose name belongs to a QFileDialog.
ModalScript::Handler chooseFile(const QString& path)
{
    return [path](QWidget* w) { acceptFileDialogWith(static_cast<QFileDialog*>(w), path); };
}

ModalScript::Handler acceptDialog()
{
    return [](QWidget* w) { static_cast<QDialog*>(w)->accept(); };
}

// Packs a MIDI message with the status in the lowest byte and the two data bytes above it: status
// 0x90, key 64 and velocity 100 give 0x644090. The source matches the position in trackNames, 0
// for the melody and 1 for the beat.
zoza::midi::Event noteEvent(long long tick, int status, int key, int velocity, int source)
{
    return {tick, uint32_t(status) | uint32_t(key) << 8 | uint32_t(velocity) << 16, 0, source};
}

// A melody and a drum beat, written by our own MIDI writer.
void writeFixtureMidi(const QString& path)
{
    zoza::midi::Sequence sequence;
    sequence.trackNames = {"Melody", "Beat"};
    // A program change has a single data byte, so the key argument carries the program number
    // here.
    sequence.events = {noteEvent(0, 0xC0, 26, 0, 0)};
    // Beats start at ticks 0, 960, 1920 and 2880 and their notes last 480 ticks, pushed in time
    // order. The melody falls 64, 62, 60, 58. Statuses 0x99 and 0x89 are on channel 10, the
    // General MIDI drum channel, which the import must turn into a percussion track.
    for (int beat = 0; beat < 4; ++beat) {
        sequence.events.push_back(noteEvent(beat * 960, 0x90, 64 - beat * 2, 100, 0));
        sequence.events.push_back(noteEvent(beat * 960, 0x99, beat % 2 ? 38 : 36, 100, 1));
        sequence.events.push_back(noteEvent(beat * 960, 0x99, 42, 100, 1));
        sequence.events.push_back(noteEvent(beat * 960 + 480, 0x80, 64 - beat * 2, 0, 0));
        sequence.events.push_back(noteEvent(beat * 960 + 480, 0x89, beat % 2 ? 38 : 36, 0, 1));
        sequence.events.push_back(noteEvent(beat * 960 + 480, 0x89, 42, 0, 1));
    }
    sequence.tempoPoints = {{0, 96}};
    sequence.endTick = 3840;
    zoza::midi::writeMidiFile(sequence, path.toStdString());
}

TEST_F(ImportExport, ImportingAMidiFileWithDrumsReplacesTheScoreAsOneUndoStep)
{
    auto window = makeWindow();
    // Set by hand so that the later check for an empty path has something to clear.
    window->currentPath = home.filePath("old.gp5");
    const zoza::Json before = window->score->document;
    const QString path = home.filePath("Groove.mid");
    writeFixtureMidi(path);

    ModalScript script({{"MidiImportFileDialog", chooseFile(path)},
                        {"MidiImportDialog", [](QWidget* w) {
                             auto* dialog = static_cast<zoza::dialogs::MidiImport*>(w);
                             EXPECT_TRUE(dialog->importButton->isEnabled());
                             dialog->accept();
                         }}});
    EXPECT_TRUE(window->dialogCommands->chain.dialogCommand("File_Import_MIDI"));
    EXPECT_EQ(script.seen, (QStringList{"MidiImportFileDialog", "MidiImportDialog"}));

    const zoza::Json& song = window->score->document["song"];
    // The title is the file's name without its extension.
    EXPECT_EQ(song["title"], "Groove");
    ASSERT_EQ(song["tracks"].size(), 2u);
    EXPECT_EQ(song["tracks"][0]["name"], "Melody");
    EXPECT_EQ(song["tracks"][1]["isPercussionTrack"], true);
    EXPECT_EQ(song["tempo"], 96);
    EXPECT_TRUE(window->currentPath.isEmpty());
    EXPECT_TRUE(window->windowTitle().startsWith("Groove"));
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("Files/ImportFolder").toString(),
              home.path());

    // A single undo restores the whole document, but the old path does not come back with it.
    window->commitPath->undoCommand(false);
    EXPECT_EQ(window->score->document, before);
    EXPECT_TRUE(window->currentPath.isEmpty());
}

// Files refused before they are read: one above 32 MB, and a pipe, which
// is never waited on.
TEST_F(ImportExport, AFileAboveThirtyTwoMegabytesOrAPipeIsRefused)
{
    auto window = makeWindow();
    const zoza::Json before = window->score->document;
    QFile huge(home.filePath("huge.mid"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Setting the length spares the test from writing the data, and one byte over is the tightest
    // case.
    ASSERT_TRUE(huge.resize(zoza::window::PrintExport::maxMidiImportBytes + 1));
    huge.close();
    const NamedPipe pipe(home.filePath("pipe.mid"));
    ASSERT_TRUE(pipe.exists());
    const std::pair<QString, QString> cases[] = {
        {huge.fileName(), "Menu command: MIDI file exceeds 32 MB."},
        {home.filePath("pipe.mid"), "Menu command: Not a regular file (a pipe, a device or a folder)"},
    };
    for (const auto& [path, expected] : cases) {
        // Stays empty if no box opens, so a missing refusal fails the comparison.
        QString message;
        ModalScript script({{"MidiImportFileDialog", chooseFile(path)},
                            {"box", [&message](QWidget* w) {
                                 auto* box = static_cast<QMessageBox*>(w);
                                 message = box->windowTitle() + ": " + box->text();
                                 box->accept();
                             }}});
        window->dialogCommands->chain.dialogCommand("File_Import_MIDI");
        EXPECT_EQ(message, expected);
        EXPECT_EQ(window->score->document, before);
    }
}

TEST_F(ImportExport, MidiExportWritesTheFileAndRemembersTheOptionsOnlyAfterwards)
{
    auto window = makeWindow();
    const QString target = home.filePath("out.mid");

    // Cancelling the file chooser keeps the stored options.
    {
        ModalScript script({{"ExportMidiDialog",
                             [](QWidget* w) {
                                 auto* d = static_cast<zoza::midiExport::ExportMidiDialog*>(w);
                                 // This choice is abandoned with the export. The second run
                                 // expects the option to be true again.
                                 d->includeMarkers->setChecked(false);
                                 d->accept();
                             }},
                            {"ExportSaveDialog", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }}});
        window->dispatchCommand("File_Export_MIDI", "Export MIDI");
        // Both dialogs must have been answered, or the missing setting below would prove nothing.
        EXPECT_EQ(script.seen.size(), 2);
    }
    EXPECT_FALSE(QSettings(settingsPath(), QSettings::IniFormat).contains("MidiExport/IncludeMarkers"));

    ModalScript script({{"ExportMidiDialog",
                         [](QWidget* w) {
                             auto* d = static_cast<zoza::midiExport::ExportMidiDialog*>(w);
                             d->alwaysSplitProgramChanges->setChecked(true);
                             d->accept();
                         }},
                        {"ExportSaveDialog", chooseFile(target)}});
    window->dispatchCommand("File_Export_MIDI", "Export MIDI");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const zoza::midiImport::MidiFile read = zoza::midiImport::readMidiFile(written.readAll());
    ASSERT_GE(read.tracks.size(), 1u);
    // Looks at the last track, so any tracks written ahead of the score's own do not matter.
    EXPECT_EQ(read.tracks.back().name.toStdString(), window->score->tracks[0].name);
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("MidiExport/AlwaysSplitProgramChanges").toBool(), true);
    EXPECT_EQ(settings.value("MidiExport/IncludeMarkers").toBool(), true);
    EXPECT_EQ(window->statusBar()->currentMessage(), "MIDI exported: " + target);
}

TEST_F(ImportExport, AMeterTheFileCannotHoldIsWrittenAndReportedAfterwards)
{
    auto window = makeWindow();
    zoza::Json document = window->score->document;
    zoza::insertBars(document, 1, 0, true);
    // MIDI stores the denominator as a power of two, so a 6 cannot be written exactly.
    zoza::setTimeSignature(document, 1, 1, 7, 6);
    window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    const QString target = home.filePath("seven.mid");

    QString notice;
    bool writtenBeforeTheNotice = false;
    ModalScript script({{"ExportMidiDialog", acceptDialog()},
                        {"ExportSaveDialog", chooseFile(target)},
                        {"box", [&](QWidget* w) {
                             auto* box = static_cast<QMessageBox*>(w);
                             notice = box->windowTitle() + ": " + box->text();
                             // Sampled while the box is still open; after the command returns, the
                             // order could no longer be told.
                             writtenBeforeTheNotice = QFile::exists(target);
                             box->accept();
                         }}});
    window->dispatchCommand("File_Export_MIDI", "Export MIDI");
    EXPECT_EQ(notice,
              "MIDI export: A MIDI file cannot hold every time signature of this score exactly. Bar 2 is "
              "in 7/6, written as 7/8. Every note keeps its time; other programs may draw these bar lines "
              "elsewhere.");
    EXPECT_TRUE(writtenBeforeTheNotice);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const zoza::midiImport::MidiFile read = zoza::midiImport::readMidiFile(written.readAll());
    // The first entry is the opening meter, the second the change at bar 2.
    ASSERT_EQ(read.timeSignatures.size(), 2u);
    EXPECT_EQ(read.timeSignatures[1].numerator, 7);
    EXPECT_EQ(read.timeSignatures[1].denominator, 8);
    EXPECT_EQ(window->statusBar()->currentMessage(), "MIDI exported: " + target);
}

} // namespace
