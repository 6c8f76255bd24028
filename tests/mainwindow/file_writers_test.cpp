// Every writer of a file a user cares about, made to fail for real: the
// process may not make files longer than a limit below the output's size, so
// the system refuses the write at the first byte, mid-way or at the last
// bytes. A small output is the case that once slipped through: its bytes sat
// in a buffer until the file was committed, the flush there failed, and the
// commit still put the cut-short file in the target's place.
//
// Each writer must then report the failure and leave every file of its
// folder (the older file of that name, a backup) byte for byte as it was,
// with nothing new beside them.

#include "window_fixture.h"

#include "print_export.h"
#include "score_task.h"

#include "ascii_export.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "library.h"
#include "midi_writer.h"
#include "patch_library.h"
#include "preferences.h"
#include "sequence.h"
#include "tuning_library.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace doc = zoza::doc;

namespace {

// A file's buffer: outputs below this are written at the commit.
constexpr qint64 bufferBytes = 16 * 1024;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every file below the folder, by relative path, with its size and hash.
std::map<std::string, std::string> filesIn(const QString& folder)
{
    std::map<std::string, std::string> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = readAll(path);
        files[QDir(folder).relativeFilePath(path).toStdString()] =
            std::to_string(bytes.size()) + " bytes, SHA-256 " +
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    }
    return files;
}

// Text that does not repeat, so that it does not compress (images, PDF).
QByteArray varied(qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size);
    quint32 x = 12345;
    while (bytes.size() < size) {
        x = x * 1103515245u + 12345u;
        bytes += char('a' + (x >> 16) % 26);
        if ((x >> 8) % 40 == 0)
            bytes += '\n';
    }
    bytes.truncate(size);
    return bytes;
}

zoza::midi::Sequence notes(int count)
{
    zoza::midi::Sequence sequence;
    for (int i = 0; i < count; ++i) {
        zoza::midi::Event on;
        on.tick = 240LL * i;
        on.message = 0x90u | std::uint32_t(40 + i % 40) << 8 | 100u << 16;
        sequence.events.push_back(on);
    }
    sequence.endTick = 240LL * count;
    return sequence;
}

// A user's tuning library of `count` tunings, as the settings store it.
QString tuningLibrary(int count)
{
    zoza::Json library = zoza::Json::array();
    for (int i = 0; i < count; ++i)
        library.push_back({{"name", "Open tuning " + std::to_string(i) +
                                        " for the slide pieces of the second set, a whole step down"},
                           {"scoreLabel", "Slide tuning " + std::to_string(i)},
                           {"values", {64 - i % 5, 59, 55, 50, 45, 40, 35}}});
    return QString::fromStdString(library.dump());
}

class FileWriters : public WindowTest, public ::testing::Test {
  protected:
    // A writer: what its folder holds before (the older file at its target
    // among it), and the write itself, which answers the failure's message
    // or an empty text on success.
    struct Writer {
        const char* name;
        QString target; // relative to the folder
        bool small;     // can write an output below bufferBytes
        bool large;     // can write one well above it
        std::function<void(const QString& folder, bool large)> prepare;
        std::function<QString(const QString& folder, bool large)> write;
        QString expectedMessage; // contained in the failure's message
    };

    static QString failureOf(const std::function<void()>& write)
    {
        try {
            write();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

    // Puts a one-track piece of `bars` bars on pages of the given size (mm) in the window.
    void showPiece(int bars, double width, double height)
    {
        zoza::Json document = pieceDocument(bars, 1);
        zoza::Json& size = document[doc::document::song][doc::song::pageSetup][doc::pageSetup::pageSize];
        size[doc::point::x] = width;
        size[doc::point::y] = height;
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    std::vector<Writer> writers()
    {
        const QString assets = QStringLiteral(ZOZA_BUILD_DIR "/assets/");
        return {
            {"GP5 save", "score.gp5", true, true,
             [](const QString& folder, bool) { put(folder + "/score.gp5", "the score as it was"); },
             [](const QString& folder, bool large) {
                 return failureOf([&] {
                     (void)zoza::gp::saveFile(pieceDocument(large ? 300 : 2, large ? 4 : 1),
                                              folder + "/score.gp5", QString(), nullptr);
                 });
             },
             "Could not write complete GP5 score: The disk is full"},
            {"automatic backup", "score.gp5.bak", true, true,
             [](const QString& folder, bool large) {
                 put(folder + "/score.gp5", varied(large ? 100000 : 3000));
                 put(folder + "/score.gp5.bak", "the backup of an earlier save");
             },
             [](const QString& folder, bool) {
                 return failureOf(
                     [&] { saveScoreTask(pieceDocument(1, 1), folder + "/score.gp5", QString(), true); });
             },
             "Could not create automatic backup: The disk is full"},
            {"ASCII tablature", "tab.txt", true, true,
             [](const QString& folder, bool) { put(folder + "/tab.txt", "e|--3--|"); },
             [](const QString& folder, bool large) {
                 return zoza::dialogs::writeTextFile(folder + "/tab.txt",
                                                     QString::fromLatin1(varied(large ? 100000 : 3000)));
             },
             "The disk is full"},
            {"MIDI export", "song.mid", true, true,
             [](const QString& folder, bool) { put(folder + "/song.mid", "MThd of an earlier export"); },
             [](const QString& folder, bool large) {
                 return failureOf([&] {
                     zoza::midi::writeMidiFile(notes(large ? 20000 : 200),
                                               (folder + "/song.mid").toStdWString());
                 });
             },
             "Could not write MIDI file: The disk is full"},
            {"PNG export", "page.png", true, true,
             [this](const QString& folder, bool large) {
                 put(folder + "/page.png", "an earlier page");
                 if (large)
                     showPiece(2, 210, 297);
                 else
                     showPiece(1, 60, 40);
             },
             [this](const QString& folder, bool) {
                 return failureOf([&] { window->printExport->exportPng(0, folder + "/page.png"); });
             },
             "Could not write the PNG export: The disk is full"},
            {"PDF export", "score.pdf", true, true,
             [this](const QString& folder, bool large) {
                 put(folder + "/score.pdf", "an earlier PDF");
                 showPiece(large ? 60 : 2, 210, 297);
             },
             [this](const QString& folder, bool) {
                 return failureOf([&] { window->printExport->exportPdf(0, folder + "/score.pdf"); });
             },
             "Could not write the PDF export: The disk is full"},
            // Printing to a file, as the print dialog's printer does.
            {"print to a PDF file", "printed.pdf", true, true,
             [this](const QString& folder, bool large) {
                 put(folder + "/printed.pdf", "an earlier printout");
                 showPiece(large ? 60 : 2, 210, 297);
             },
             [this](const QString& folder, bool) {
                 return failureOf([&] {
                     QPrinter printer(QPrinter::HighResolution);
                     printer.setOutputFormat(QPrinter::PdfFormat);
                     printer.setOutputFileName(folder + "/printed.pdf");
                     window->printExport->applyScorePageSize(&printer);
                     window->printExport->printPages(&printer, 0);
                 });
             },
             "Could not print to the file: The disk is full"},
            // A broken patch file of the same name is not in the library, so
            // the import takes its name.
            {"patch import", "gpp/Bass.gpp", true, false,
             [](const QString& folder, bool) {
                 put(folder + "/gpp/Bass.gpp", "not a patch file");
                 QByteArray names;
                 for (int i = 0; i < 128; ++i)
                     names += "Bass " + QByteArray::number(i) + "\n";
                 put(folder + "/source/Bass.gpp", names);
             },
             [assets](const QString& folder, bool) {
                 return failureOf([&] {
                     PatchLibrary library(assets, folder + "/DazeRurodi.ini");
                     (void)library.importPatchFile(folder + "/source/Bass.gpp");
                 });
             },
             "Could not save the patch file: The disk is full"},
            // The record's keys are added to a settings file that holds the
            // user's tuning library, which must never be cut short.
            {"settings", "DazeRurodi.ini", true, true,
             [](const QString& folder, bool large) {
                 QSettings settings(folder + "/DazeRurodi.ini", QSettings::IniFormat);
                 settings.setValue("Tunings/Library", tuningLibrary(large ? 200 : 2));
             },
             [](const QString& folder, bool large) {
                 const QString path = folder + "/DazeRurodi.ini";
                 const ModalRecorder told; // the window tells the user once
                 const QString failure = Preferences().save(path).reason;
                 if (failure.isEmpty())
                     EXPECT_EQ(zoza::loadTuningLibrary(path).size(), large ? 200u : 2u);
                 return failure;
             },
             "The disk is full"},
        };
    }

    void SetUp() override { window = makeWindow(); }

    std::unique_ptr<MainWindow> window;
};

TEST_F(FileWriters, AWriteThatFailsLeavesEveryFileAsItWasAndIsReported)
{
    for (const Writer& writer : writers()) {
        for (const bool large : {false, true}) {
            if (!(large ? writer.large : writer.small))
                continue;
            // The size of this output, from a write that succeeds.
            QTemporaryDir trial;
            writer.prepare(trial.path(), large);
            ASSERT_EQ(writer.write(trial.path(), large), QString()) << writer.name;
            const qint64 size = QFileInfo(trial.filePath(writer.target)).size();
            if (large)
                ASSERT_GT(size, 2 * bufferBytes) << writer.name;
            else
                ASSERT_LT(size, bufferBytes) << writer.name;

            const std::pair<const char*, qint64> limits[] = {
                {"at the first byte", 0}, {"mid-way", size / 2}, {"at the last bytes", size - 1}};
            for (const auto& [where, limit] : limits) {
                SCOPED_TRACE(std::string(writer.name) + (large ? ", large output, " : ", small output, ") +
                             where);
                QTemporaryDir folder;
                writer.prepare(folder.path(), large);
                const std::map<std::string, std::string> before = filesIn(folder.path());
                QString failure;
                {
                    const FileSizeLimit full(limit);
                    failure = writer.write(folder.path(), large);
                }
                EXPECT_TRUE(failure.contains(writer.expectedMessage)) << failure.toStdString();
                EXPECT_EQ(filesIn(folder.path()), before);
            }
        }
    }
}

} // namespace
