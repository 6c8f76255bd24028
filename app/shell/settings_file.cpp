#include "settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <utility>

namespace {

using zoza::FileWriteResult;

std::function<void(const QString&)>& failureNotice()
{
    static std::function<void(const QString&)> notice;
    return notice;
}

// Whether the user was told of the last failure; a success starts again.
bool failureTold = false;

FileWriteResult failure(FileWriteResult::Failure where, const QString& reason)
{
    FileWriteResult result;
    result.failure = where;
    result.reason = reason;
    return result;
}

// Writes all of `bytes` through an unbuffered file, each write checked.
bool writeAll(QFile& file, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

// QSettings does not say why it could not write the copy. The system is
// asked instead, by writing as much again beside it (and removing that).
QString reasonForFailedCopy(const QString& settingsFile, qint64 bytes)
{
    QTemporaryFile probe(settingsFile + QStringLiteral(".XXXXXX"));
    if (!probe.open())
        return zoza::writeFailureReason(probe.errorString());
    QFile unbuffered;
    if (!unbuffered.open(probe.handle(), QIODevice::WriteOnly | QIODevice::Unbuffered))
        return zoza::writeFailureReason(unbuffered.errorString());
    const QByteArray zeros(64 * 1024, '\0');
    for (qint64 left = bytes; left > 0; left -= zeros.size()) {
        if (!writeAll(unbuffered, QByteArrayView(zeros).first(qsizetype(qMin<qint64>(left, zeros.size())))))
            return zoza::writeFailureReason(unbuffered.errorString());
    }
    return QStringLiteral("The settings file could not be written completely");
}

// The copy QSettings wrote is whole when it ends a line and has a line for
// every key: QSettings writes each key on one line of its own (its values
// never hold a line break), so a file cut short lacks a line or ends within one.
bool isComplete(const QByteArray& ini, qsizetype keys)
{
    if (ini.isEmpty())
        return keys == 0;
    if (!ini.endsWith('\n'))
        return false;
    qsizetype keyLines = 0;
    for (qsizetype start = 0; start < ini.size();) {
        const qsizetype end = ini.indexOf('\n', start);
        const QByteArrayView line = QByteArrayView(ini).sliced(start, end - start).trimmed();
        if (!line.isEmpty() && !line.startsWith('['))
            ++keyLines;
        start = end + 1;
    }
    return keyLines == keys;
}

FileWriteResult writeChecked(const QString& settingsFile, const std::function<void(QSettings&)>& edit)
{
    const QFileInfo before(settingsFile);
    const bool existed = before.exists();
    const qint64 sizeBefore = existed ? before.size() : -1;
    const QDateTime timeBefore = existed ? before.lastModified() : QDateTime();
    QByteArray content;
    if (existed) {
        QFile file(settingsFile);
        if (!file.open(QIODevice::ReadOnly))
            return failure(FileWriteResult::Failure::Open, zoza::writeFailureReason(file.errorString()));
        content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return failure(FileWriteResult::Failure::Open, zoza::writeFailureReason(file.errorString()));
    }

    // The copy the changes are made on, beside the file; removed at the end.
    // Its time is set far back: a copy QSettings wrote anew has a time of now.
    // The file's folder is made when missing, as QSettings makes it.
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    QTemporaryFile copy(settingsFile + QStringLiteral(".XXXXXX"));
    if (!copy.open())
        return failure(FileWriteResult::Failure::Open, zoza::writeFailureReason(copy.errorString()));
    const QDateTime untouched = QDateTime::fromSecsSinceEpoch(86400, Qt::UTC);
    {
        QFile unbuffered;
        if (!unbuffered.open(copy.handle(), QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            !writeAll(unbuffered, content) ||
            !unbuffered.setFileTime(untouched, QFileDevice::FileModificationTime))
            return failure(FileWriteResult::Failure::Write,
                           zoza::writeFailureReason(unbuffered.errorString()));
    }
    copy.close();
    const QString copyPath = copy.fileName();

    QByteArray changed;
    {
        QSettings settings(copyPath, QSettings::IniFormat);
        edit(settings);
        while (!settings.group().isEmpty())
            settings.endGroup();
        settings.sync();
        const bool synced = settings.status() == QSettings::NoError;
        // QSettings writes nothing when nothing changed.
        const bool rewritten = QFileInfo(copyPath).lastModified() != untouched;
        const qsizetype keys = settings.allKeys().size();
        QFile written(copyPath);
        if (synced && rewritten && written.open(QIODevice::ReadOnly))
            changed = written.readAll();
        const bool complete =
            synced && (!rewritten || (written.error() == QFileDevice::NoError && isComplete(changed, keys)));
        // QSettings keeps what it read of a file in memory after use, unless
        // the file was empty when it last looked: it is made to look again
        // at no file, so that the copies' keys do not pile up in memory.
        QFile::remove(copyPath);
        settings.sync();
        if (!complete)
            return failure(FileWriteResult::Failure::Write,
                           reasonForFailedCopy(settingsFile, qMax<qint64>(content.size(), changed.size()) +
                                                                 content.size() + 64 * 1024));
        if (!rewritten)
            return {};
    }
    if (changed == content)
        return {};

    FileWriteResult written = zoza::writeFileAtomically(settingsFile, changed);
    if (written) {
        // Other QSettings of this process keep the file's keys until they see
        // its size or its time (to the millisecond) change: a write of the
        // same size within the same millisecond is moved one on.
        const QFileInfo after(settingsFile);
        if (existed && after.size() == sizeBefore && after.lastModified() == timeBefore) {
            QFile file(settingsFile);
            if (file.open(QIODevice::ReadOnly))
                file.setFileTime(timeBefore.addMSecs(1), QFileDevice::FileModificationTime);
        }
    }
    return written;
}

} // namespace

FileWriteResult writeSettings(const QString& settingsFile, const std::function<void(QSettings&)>& edit,
                              SettingsFailureNotice notice)
{
    FileWriteResult result = writeChecked(settingsFile, edit);
    if (result) {
        failureTold = false;
    } else if (!failureTold) {
        failureTold = true;
        if (notice == SettingsFailureNotice::Tell && failureNotice())
            failureNotice()(settingsFailureMessage(settingsFile, result.reason));
    }
    return result;
}

void setSettingsFailureNotice(std::function<void(const QString& message)> notice)
{
    failureNotice() = std::move(notice);
}

QString settingsFailureMessage(const QString& settingsFile, const QString& reason)
{
    return QStringLiteral("The settings could not be saved: %1\nFile: %2")
        .arg(reason, QDir::toNativeSeparators(settingsFile));
}
