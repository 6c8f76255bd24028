#include "score_task.h"

#include "atomic_file_write.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "library.h"
#include "regular_file.h"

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

} // namespace

void setLoadHoldForTests(void (*hold)())
{
    loadHold = hold;
}

std::shared_ptr<zoza::Score> loadScoreTask(const QString& path)
{
    if (void (*hold)() = loadHold.load()) {
        // Stands in for a read that waits.
        const zoza::gp::OutsideLoad waiting;
        hold();
    }
    try {
        zoza::Json document = zoza::gp::readFile(path);
        zoza::gp::loadSafePoint();
        return std::make_shared<zoza::Score>(
            zoza::compileScore(std::move(document), &zoza::gp::loadSafePoint));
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
