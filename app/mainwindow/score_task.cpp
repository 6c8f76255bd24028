/*
 * Loads and saves scores for callers that receive failures as a ScoreTaskError. Both task
 * functions catch any std::exception and rethrow its message with a Json of details, which is
 * empty for a failed load. A save can first copy the existing file to a .bak beside it.
 */
#include "score_task.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "library.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

ScoreTaskError::ScoreTaskError(const char* message, zoza::Json details)
    : message(message), details(std::move(details))
{
}

ScoreTaskError::~ScoreTaskError() = default;

const char* ScoreTaskError::what() const noexcept
{
    return message.c_str();
}

// Throwing and copying from inside the class keeps the full type, so the details survive when the
// error is handled through a base reference.
void ScoreTaskError::raise() const
{
    throw *this;
}

ScoreTaskError* ScoreTaskError::clone() const
{
    return new ScoreTaskError(*this);
}

std::shared_ptr<zoza::Score> loadScoreTask(const QString& path)
{
    try {
        return std::make_shared<zoza::Score>(zoza::compileScore(zoza::gp::readFile(path)));
    } catch (const std::exception& error) {
        throw ScoreTaskError(error.what(), zoza::Json::object());
    }
}

namespace {

void writeBackup(const QString& path)
{
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read existing score for backup.");
    const QByteArray bytes = existing.readAll();
    if (existing.error() != QFileDevice::NoError)
        throw std::runtime_error("Could not read existing score for backup.");
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier .bak as it
    // was.
    QSaveFile backup(path + QStringLiteral(".bak"));
    if (!backup.open(QIODevice::WriteOnly) || backup.write(bytes) != bytes.size() || !backup.commit())
        throw std::runtime_error("Could not create automatic backup.");
}

} // namespace

zoza::Json saveScoreTask(const zoza::Json& document, const QString& path, const QString& openedPath, bool backup)
{
    // Declared outside the try so that whatever saveFile put in before throwing still reaches the
    // handler.
    zoza::Json details = zoza::Json::object();
    try {
        // The backup must come before saveFile touches the path. If it fails, its exception skips
        // the save; a path that does not exist yet needs no backup.
        if (backup && QFileInfo::exists(path))
            writeBackup(path);
        return zoza::gp::saveFile(document, path, openedPath, &details);
    } catch (const std::exception& error) {
        throw ScoreTaskError(error.what(), std::move(details));
    }
}
