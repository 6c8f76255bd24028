#include "score_task.h"

#include "atomic_file_write.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "library.h"
#include "memory.h"
#include "open_account.h"
#include "regular_file.h"
#include "sequence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <stdexcept>

ScoreTaskError::ScoreTaskError(const char* message, zoza::Json details, zoza::ReadFailureKind kind)
    : message(message), details(std::move(details)), kind(kind)
{
}

ScoreTaskError::~ScoreTaskError() = default;

const char* ScoreTaskError::what() const noexcept
{
    return message.c_str();
}

void ScoreTaskError::raise() const
{
    throw *this;
}

ScoreTaskError* ScoreTaskError::clone() const
{
    return new ScoreTaskError(*this);
}

namespace {

std::atomic<void (*)()> loadHold{nullptr};
std::atomic<void (*)()> layoutHold{nullptr};

} // namespace

void setLoadHoldForTests(void (*hold)())
{
    loadHold = hold;
}

void setFirstLayoutHoldForTests(void (*hold)())
{
    layoutHold = hold;
}

void firstLayoutHold()
{
    if (void (*hold)() = layoutHold.load())
        hold();
}

LoadedScore loadScoreTask(const QString& path, const std::shared_ptr<zoza::OpenAccount>& account)
{
    if (void (*hold)() = loadHold.load()) {
        // Stands in for a read that waits.
        const zoza::gp::OutsideLoad waiting;
        hold();
    }
    if (account)
        account->setExitPoint(&zoza::gp::loadExitPoint);
    const zoza::ChargedTo charged(account.get());
    // What the load built and let go of (the reader's document and tree, the
    // copies playback compiled from, or all of it when it failed) is given
    // back as it ends, before the window lays out the score on a heap of its
    // own.
    struct GiveBack {
        ~GiveBack() { zoza::platform::returnFreedMemory(); }
    } const giveBack;
    try {
        LoadedScore loaded;
        {
            zoza::Json document = zoza::gp::readFile(path);
            zoza::gp::loadSafePoint();
            loaded.score = std::make_shared<zoza::Score>(
                zoza::compileScore(std::move(document), &zoza::gp::loadSafePoint));
        }
        // The copy is let go once its sequence is compiled. A sequence that
        // does not compile leaves the score to open without one, as an edit
        // that makes it so does; an open stopped here is stopped whole.
        try {
            const zoza::Score copy = zoza::midi::copyScoreForPlayback(*loaded.score);
            loaded.sequence =
                std::make_shared<const zoza::midi::Sequence>(zoza::midi::buildSequence(copy, false));
        } catch (const zoza::ReadFailure&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            loaded.sequenceError = error.what();
        }
        zoza::gp::loadSafePoint();
        return loaded;
    } catch (const zoza::ReadFailure& error) {
        throw ScoreTaskError(error.what(), zoza::Json::object(), error.kind());
    } catch (const std::bad_alloc&) {
        throw ScoreTaskError("Not enough memory to open the score", zoza::Json::object(),
                             zoza::ReadFailureKind::TooLarge);
    } catch (const std::exception& error) {
        throw ScoreTaskError(error.what(), zoza::Json::object());
    }
}

namespace {

// The score as it is, kept beside it before it is replaced, both in the
// score's folder as the save resolved it.
void writeBackup(const zoza::FilePlace& score)
{
    QFile existing;
    if (zoza::openRegularFileIn(existing, score.folder(), score.name()))
        throw std::runtime_error("Could not read existing score for backup.");
    const QByteArray bytes = existing.readAll();
    if (existing.error() != QFileDevice::NoError)
        throw std::runtime_error("Could not read existing score for backup.");
    // The backup is a name of the program's own: a link there is replaced,
    // never written through. It holds the score's bytes, and so takes the
    // score's owner and mode, as read through the descriptor the bytes came
    // through: whoever may not read the score may not read its backup.
    const zoza::FilePlace backup = score.beside(score.fileName() + QStringLiteral(".bak"));
    zoza::FileWriteOptions options;
    options.attributesOf = zoza::platform::descriptorStatus(existing.handle());
    const zoza::FileWriteResult written = zoza::writeFileAtomically(backup, bytes, options);
    if (!written)
        throw std::runtime_error(("Could not create automatic backup: " + written.reason +
                                  "\nFile: " + QDir::toNativeSeparators(backup.path()) +
                                  "\n\nThe score was not saved. Your unsaved edits are still in the editor.")
                                     .toStdString());
}

} // namespace

zoza::Json saveScoreTask(const zoza::Json& document, const QString& path, const QString& openedPath, bool backup)
{
    zoza::Json details = zoza::Json::object();
    try {
        // The score's folder is found once: the score read for its backup,
        // the backup and the new score are all in that one folder.
        const zoza::FilePlace score(path);
        if (backup && score.isOpen() &&
            zoza::platform::statusIn(score.folder(), score.name().constData()).kind !=
                zoza::platform::NodeKind::Nothing)
            writeBackup(score);
        return zoza::gp::saveFile(document, score, openedPath, &details);
    } catch (const std::exception& error) {
        throw ScoreTaskError(error.what(), std::move(details));
    }
}
