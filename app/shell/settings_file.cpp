#include "settings_file.h"

#include "files.h"
#include "outside_json.h"
#include "regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <optional>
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

// What writes cut short by a kill may leave beside the settings file is
// named after the file (or the file kept beside it) and the checked write's
// marker: the new content staged there, and what earlier versions of this
// writer made beside the file (the copies the changes were made on, with
// QSettings' lock and temporary files). No user names a file so; the removal
// of leftovers takes these names and no other.
bool isLeftoverName(const QString& name, const QString& settingsFileName)
{
    return name.startsWith(settingsFileName) && name.contains(QLatin1String(zoza::temporaryNameMarker));
}

// The copies the changes are made on live in a folder of one write's own,
// which only the running user may change. Beside the settings file another
// user who may write that folder (the user whose home the administrator runs
// the program with) could put a link in a copy's place, which QSettings,
// opening the copy by its name, would follow to read or replace the file it
// leads to.
QString copyTemplate(const QTemporaryDir& copies)
{
    return copies.filePath(QStringLiteral("DazeRurodi.ini.XXXXXX"));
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
QString reasonForFailedCopy(const QTemporaryDir& copies, qint64 bytes)
{
    QTemporaryFile probe(copyTemplate(copies));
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

// How long a write waits for another running copy of the program to finish
// its own write of the file; a write takes milliseconds.
constexpr int lockWaitMs = 10000;

// The exclusive lock that every running copy takes on the settings file from
// reading it to replacing it, so that a write always starts from what the
// other copies wrote and none of their keys is lost. Its lock file keeps the
// name it always had, the one QSettings' own writer locks: older copies of
// the program still running beside this one (those that write through
// QSettings and those that take this lock) wait for it, and it for them.
// Only its holder removes it, at the unlock.
class SettingsLock {
  public:
    explicit SettingsLock(const QString& settingsFile)
        : path(QFile::encodeName(settingsFile + QStringLiteral(".lock"))),
          lock(zoza::platform::lockByName(path.constData(), lockWaitMs))
    {
    }
    ~SettingsLock() { zoza::platform::unlockByName(path.constData(), lock); }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    bool held() const { return lock.descriptor >= 0; }
    QString reason() const
    {
        if (lock.error == EWOULDBLOCK)
            return QStringLiteral("Another copy of the program kept the settings file busy");
        if (lock.error == ELOOP)
            return QStringLiteral("The lock file %1 is a link, which is not followed")
                .arg(QDir::toNativeSeparators(QFile::decodeName(path)));
        return zoza::writeFailureReason(qt_error_string(lock.error));
    }

  private:
    QByteArray path;
    zoza::platform::NameLock lock;
};

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// Removes what writes cut short by a kill left beside `file`: the regular
// files with leftover names, and nothing else (a user's
// "DazeRurodi.ini.backup" or ".before" stays, and so does a link, which is
// no leftover of this writer). Done once per file and process, under the
// lock: no other copy of the program is writing then, so each of them is
// left over.
void removeLeftovers(const QString& file)
{
    static QSet<QString> cleaned;
    if (cleaned.contains(file))
        return;
    cleaned.insert(file);
    const QFileInfo info(file);
    const QDir folder = info.absoluteDir();
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isLeftoverName(entry.fileName(), info.fileName()) && !entry.isSymLink() && entry.isFile())
            QFile::remove(entry.absoluteFilePath());
    }
}

// Reads the settings file for a write. Only a regular file is read (a pipe
// or a device under its name would hold the program or never end), and only
// up to the size accepted. `read` is the file that was read, looked at
// through the descriptor it was read through (Nothing when there was none):
// the write replaces that very file, and the file kept beside it takes its
// owner and mode.
FileWriteResult readForWrite(const QString& settingsFile, QByteArray& content, bool& existed,
                             zoza::platform::NodeStatus& read)
{
    existed = QFileInfo::exists(settingsFile);
    if (!existed)
        return {};
    QFile file;
    if (const std::optional<zoza::FileOpenFailure> failed = zoza::openRegularFile(file, settingsFile))
        return failure(
            FileWriteResult::Failure::Open,
            failed->kind == zoza::ReadFailureKind::NotAFile
                ? QStringLiteral("The settings file is not a regular file (a pipe, a device or a folder)")
                : failed->reason);
    read = zoza::platform::descriptorStatus(file.handle());
    // In pieces: a read of the whole accepted size would set that much memory
    // aside on every write, however small the file.
    content.clear();
    while (content.size() <= zoza::maxSettingsFileBytes) {
        const QByteArray piece =
            file.read(qMin<qint64>(256 * 1024, zoza::maxSettingsFileBytes + 1 - content.size()));
        if (piece.isEmpty())
            break;
        content += piece;
    }
    if (file.error() != QFileDevice::NoError)
        return failure(FileWriteResult::Failure::Open, zoza::writeFailureReason(file.errorString()));
    if (content.size() > zoza::maxSettingsFileBytes)
        return failure(FileWriteResult::Failure::Open,
                       QStringLiteral("The settings file is larger than %1 MB")
                           .arg(megabytes(zoza::maxSettingsFileBytes)));
    return {};
}

// A copy of the settings bytes beside the file, for a QSettings to make the
// changes on; removed when it goes. Its time is set far back: a copy that
// QSettings wrote anew has a time of now.
const QDateTime untouched = QDateTime::fromSecsSinceEpoch(86400, Qt::UTC);

FileWriteResult makeCopy(QTemporaryFile& copy, const QTemporaryDir& copies, const QByteArray& content)
{
    copy.setFileTemplate(copyTemplate(copies));
    if (!copy.open())
        return failure(FileWriteResult::Failure::Open, zoza::writeFailureReason(copy.errorString()));
    QFile unbuffered;
    if (!unbuffered.open(copy.handle(), QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !writeAll(unbuffered, content) ||
        !unbuffered.setFileTime(untouched, QFileDevice::FileModificationTime))
        return failure(FileWriteResult::Failure::Write, zoza::writeFailureReason(unbuffered.errorString()));
    unbuffered.close();
    copy.close();
    return {};
}

// QSettings keeps what it read of a file in memory after use, unless the
// file was empty when it last looked: it is made to look again at no file,
// so that the copies' keys do not pile up in memory.
void forget(QSettings& settings, const QString& copyPath)
{
    QFile::remove(copyPath);
    settings.sync();
}

// Bytes that QSettings reads as something else and so writes back changed:
// a NUL byte, or bytes that are no UTF-8 (a file saved in another encoding).
bool holdsBytesLostByARewrite(const QByteArray& content)
{
    return content.contains('\0') || !QByteArrayView(content).isValidUtf8();
}

// The name the settings file as it was is kept under before a write that
// loses some of it: "<file>.bak", where a regular file (kept by an earlier
// repair) is replaced. A name taken by anything else (a pipe, a device, a
// folder, a link, a file made read-only) is left alone, and the first of
// "<file>.bak2" to "<file>.bak9" that is free or such a regular file is
// taken. Empty when none is.
QString keptName(const QString& settingsFile)
{
    for (int number = 1; number <= 9; ++number) {
        const QString name =
            settingsFile + QStringLiteral(".bak") + (number > 1 ? QString::number(number) : QString());
        if (QFileInfo(name).isSymLink())
            continue;
        const zoza::platform::NodeKind kind = zoza::platform::nodeKind(QFile::encodeName(name).constData());
        if (kind == zoza::platform::NodeKind::Nothing ||
            (kind == zoza::platform::NodeKind::Regular && zoza::readOnlyReason(name).isEmpty()))
            return name;
    }
    return {};
}

FileWriteResult writeChecked(const QString& settingsFile, const std::function<void(QSettings&)>& edit,
                             QString& keptAside, SettingsRepair& repair)
{
    // The lock, the copies the edit is made on and the file kept beside are
    // all made in the file's folder: in a folder the user made read-only
    // nothing is made, nor is a missing folder made in one, whoever runs
    // the program. (An ordinary user's write would fail there all the same.)
    const QString folder = QFileInfo(settingsFile).absolutePath();
    if (QString reason = zoza::readOnlyFolderReason(folder); !reason.isEmpty())
        return failure(FileWriteResult::Failure::Open, reason);
    // The file's folder is made when missing, as QSettings makes it.
    QDir().mkpath(folder);
    // Without the lock (another copy kept it too long) the edit still
    // runs: only a write that would change the file fails.
    const SettingsLock lock(settingsFile);
    const QString target = zoza::replacedFile(settingsFile);
    if (lock.held()) {
        removeLeftovers(settingsFile);
        if (target != settingsFile)
            removeLeftovers(target);
    }

    QByteArray content;
    bool existed = false;
    zoza::platform::NodeStatus read;
    if (FileWriteResult readResult = readForWrite(settingsFile, content, existed, read); !readResult)
        return readResult;
    const QFileInfo before(settingsFile);
    const qint64 sizeBefore = existed ? before.size() : -1;
    const QDateTime timeBefore = existed ? before.lastModified() : QDateTime();

    const QTemporaryDir copies(QDir::tempPath() + QStringLiteral("/zoza-settings-XXXXXX"));
    if (!copies.isValid())
        return failure(FileWriteResult::Failure::Open, zoza::writeFailureReason(copies.errorString()));
    QTemporaryFile copy;
    if (FileWriteResult made = makeCopy(copy, copies, content); !made)
        return made;
    std::optional<QSettings> settings(std::in_place, copy.fileName(), QSettings::IniFormat);

    // A file with lines QSettings cannot read (edited by hand, or damaged)
    // leaves its reader in a format error, under which nothing would ever be
    // written again. What could be read is kept: the keys are carried over to
    // a fresh copy, and the file is written whole from that.
    QTemporaryFile fresh;
    bool repairing = false;
    if (const QStringList keys = settings->allKeys(); settings->status() == QSettings::FormatError) {
        QHash<QString, QVariant> values;
        for (const QString& key : keys)
            values.insert(key, settings->value(key));
        forget(*settings, copy.fileName());
        settings.reset();
        if (FileWriteResult made = makeCopy(fresh, copies, QByteArray()); !made)
            return made;
        settings.emplace(fresh.fileName(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings->setValue(it.key(), it.value());
        repairing = true;
    }
    const QString copyPath = repairing ? fresh.fileName() : copy.fileName();

    QByteArray changed;
    {
        edit(*settings);
        while (!settings->group().isEmpty())
            settings->endGroup();
        settings->sync();
        const bool synced = settings->status() == QSettings::NoError;
        // QSettings writes nothing when nothing changed.
        const bool rewritten = QFileInfo(copyPath).lastModified() != untouched;
        const qsizetype keys = settings->allKeys().size();
        QFile written(copyPath);
        if (synced && rewritten && written.open(QIODevice::ReadOnly))
            changed = written.readAll();
        const bool complete =
            synced && (!rewritten || (written.error() == QFileDevice::NoError && isComplete(changed, keys)));
        forget(*settings, copyPath);
        if (!complete)
            return failure(FileWriteResult::Failure::Write,
                           reasonForFailedCopy(copies, qMax<qint64>(content.size(), changed.size()) +
                                                           content.size() + 64 * 1024));
        // A repaired file is written even when the edit changed nothing: the
        // lines left out go, and the next reader is not held by them.
        if (!rewritten && !repairing)
            return {};
    }
    if (changed == content)
        return {};
    if (!lock.held())
        return failure(FileWriteResult::Failure::Open, lock.reason());
    // A file the user made read-only is left as it is; nothing is kept
    // beside it either.
    if (QString reason = zoza::readOnlyReason(target); !reason.isEmpty())
        return failure(FileWriteResult::Failure::Open, reason);
    // Past this size the file would not be read at the next start, and
    // everything in it would be lost to the user.
    if (changed.size() > zoza::maxSettingsFileBytes)
        return failure(FileWriteResult::Failure::Write,
                       QStringLiteral("The settings would grow larger than %1 MB")
                           .arg(megabytes(zoza::maxSettingsFileBytes)));

    // What the rewrite loses is kept: the lines that could not be read, or
    // bytes read as something else.
    if (repairing || holdsBytesLostByARewrite(content)) {
        const QString kept = keptName(settingsFile);
        if (kept.isEmpty())
            return failure(FileWriteResult::Failure::Open,
                           QStringLiteral("No name beside the settings file is free to keep it as it was"));
        zoza::FileWriteOptions keeping;
        keeping.programMade = true;
        keeping.attributesOf = read;
        if (FileWriteResult written = zoza::writeFileAtomically(kept, content, keeping); !written)
            return written;
        keptAside = kept;
        repair = repairing ? SettingsRepair::LinesLeftOut : SettingsRepair::BytesReplaced;
    }
    // The file replaced is the one read, whatever its name has come to lead
    // to meanwhile: else the edit of one file would be written to another.
    zoza::FileWriteOptions replacing;
    replacing.replaces = read;
    FileWriteResult written = zoza::writeFileAtomically(settingsFile, changed, replacing);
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
    QString keptAside;
    SettingsRepair repair = SettingsRepair::LinesLeftOut;
    FileWriteResult result = writeChecked(settingsFile, edit, keptAside, repair);
    if (result) {
        failureTold = false;
        if (!keptAside.isEmpty() && failureNotice())
            failureNotice()(settingsRepairMessage(keptAside, repair));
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

QString settingsRepairMessage(const QString& keptAside, SettingsRepair repair)
{
    const QString what =
        repair == SettingsRepair::LinesLeftOut
            ? QStringLiteral("Lines of the settings file that could not be read were left out")
            : QStringLiteral("Characters of the settings file that could not be read were replaced");
    return QStringLiteral("%1; the file as it was is kept as %2")
        .arg(what, QDir::toNativeSeparators(keptAside));
}
