#include "settings_file.h"

#include "files.h"
#include "outside_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace {

using zoza::FileWriteResult;
using zoza::platform::NodeKind;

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

// How long a write waits for another running copy of the program to finish
// its own write of the file; a write takes milliseconds.
constexpr int lockWaitMs = 10000;

// The exclusive lock that every running copy takes on the settings file from
// reading it to replacing it, so that a write always starts from what the
// other copies wrote and none of their keys is lost. Its lock file, in the
// file's folder held open, keeps the name it always had, the one QSettings'
// own writer locks: older copies of the program still running beside this
// one (those that write through QSettings and those that take this lock)
// wait for it, and it for them. Where the settings name is the user's own
// link, the lock stands beside the file it leads to, where every copy of this
// version takes it, and no longer beside the link, where older copies took
// it. Only its holder removes it, at the unlock.
class SettingsLock {
  public:
    explicit SettingsLock(const zoza::FilePlace& file)
        : folder(file.folder()), name(file.name() + ".lock"),
          path(file.folderPath() + QLatin1Char('/') + QFile::decodeName(name)),
          lock(zoza::platform::lockIn(folder, name.constData(), lockWaitMs))
    {
    }
    ~SettingsLock() { zoza::platform::unlockIn(folder, name.constData(), lock); }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    bool held() const { return lock.descriptor >= 0; }
    QString reason() const
    {
        if (lock.error == EWOULDBLOCK)
            return QStringLiteral("Another copy of the program kept the settings file busy");
        if (lock.error == ELOOP)
            return QStringLiteral("The lock file %1 is a link, which is not followed")
                .arg(QDir::toNativeSeparators(path));
        // Named: it is not the settings file that stands in the way (a lock
        // file a write of another user left when it was cut short).
        return QStringLiteral("The lock file %1 could not be opened: %2")
            .arg(QDir::toNativeSeparators(path), zoza::writeFailureReason(qt_error_string(lock.error)));
    }

  private:
    int folder;
    QByteArray name;
    QString path;
    zoza::platform::NameLock lock;
};

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// Removes what writes cut short by a kill left beside the file: the regular
// files with leftover names in its folder, and nothing else (a user's
// "DazeRurodi.ini.backup" or ".before" stays, and so does a link, which is
// no leftover of this writer). Done under the lock: no other copy of the
// program is writing then, so each of them is left over.
void removeLeftovers(const zoza::FilePlace& file)
{
    const QString fileName = file.fileName();
    for (const std::string& entry : zoza::platform::namesIn(file.folder())) {
        if (isLeftoverName(QFile::decodeName(entry.c_str()), fileName) &&
            zoza::platform::statusIn(file.folder(), entry.c_str()).kind == NodeKind::Regular)
            zoza::platform::removeIn(file.folder(), entry.c_str());
    }
}

// The settings file as it was read for a write.
struct ReadFile {
    QByteArray content;
    // The file that was read, looked at through the descriptor it was read
    // through (Nothing when there was none): the write replaces that very
    // file, and the file kept beside it takes its owner and mode.
    zoza::platform::NodeStatus status;
    qint64 size = -1;
    QDateTime modified;
};

const QString notAFileReason =
    QStringLiteral("The settings file is not a regular file (a pipe, a device or a folder)");

// Reads the settings file for a write, in its folder held open. Only a
// regular file is read (a pipe or a device under its name would hold the
// program or never end), and only up to the size accepted.
FileWriteResult readForWrite(const zoza::FilePlace& file, ReadFile& read)
{
    const zoza::platform::ReadOpening opening =
        zoza::platform::openRegularFileForReadingIn(file.folder(), file.name().constData());
    if (opening.notRegular)
        return failure(FileWriteResult::Failure::Open, notAFileReason);
    if (opening.descriptor < 0) {
        if (opening.error == ENOENT)
            return {};
        return failure(FileWriteResult::Failure::Open,
                       zoza::writeFailureReason(qt_error_string(opening.error)));
    }
    QFile handle;
    if (!handle.open(opening.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        zoza::platform::closeFile(opening.descriptor);
        return failure(FileWriteResult::Failure::Open, zoza::writeFailureReason(handle.errorString()));
    }
    read.status = zoza::platform::descriptorStatus(handle.handle());
    read.size = handle.size();
    read.modified = handle.fileTime(QFileDevice::FileModificationTime);
    // In pieces: a read of the whole accepted size would set that much memory
    // aside on every write, however small the file.
    while (read.content.size() <= zoza::maxSettingsFileBytes) {
        const QByteArray piece =
            handle.read(qMin<qint64>(256 * 1024, zoza::maxSettingsFileBytes + 1 - read.content.size()));
        if (piece.isEmpty())
            break;
        read.content += piece;
    }
    if (handle.error() != QFileDevice::NoError)
        return failure(FileWriteResult::Failure::Open, zoza::writeFailureReason(handle.errorString()));
    if (read.content.size() > zoza::maxSettingsFileBytes)
        return failure(FileWriteResult::Failure::Open,
                       QStringLiteral("The settings file is larger than %1 MB")
                           .arg(megabytes(zoza::maxSettingsFileBytes)));
    return {};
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
QString keptName(const zoza::FilePlace& file)
{
    for (int number = 1; number <= 9; ++number) {
        const QString name =
            file.fileName() + QStringLiteral(".bak") + (number > 1 ? QString::number(number) : QString());
        const QByteArray encoded = QFile::encodeName(name);
        const NodeKind kind = zoza::platform::statusIn(file.folder(), encoded.constData()).kind;
        if (kind == NodeKind::Nothing ||
            (kind == NodeKind::Regular && !zoza::platform::isReadOnlyIn(file.folder(), encoded.constData())))
            return name;
    }
    return {};
}

// Other QSettings of this process keep the file's keys until they see its
// size or its time (to the millisecond) change: a write of the same size
// within the same millisecond is moved one on.
void markRewritten(const zoza::FilePlace& file, const ReadFile& before)
{
    const zoza::platform::ReadOpening opening =
        zoza::platform::openRegularFileForReadingIn(file.folder(), file.name().constData());
    if (opening.descriptor < 0)
        return;
    QFile written;
    if (!written.open(opening.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        zoza::platform::closeFile(opening.descriptor);
        return;
    }
    if (written.size() == before.size &&
        written.fileTime(QFileDevice::FileModificationTime) == before.modified)
        written.setFileTime(before.modified.addMSecs(1), QFileDevice::FileModificationTime);
}

FileWriteResult writeChecked(const QString& settingsFile, const std::function<void(IniSettings&)>& edit,
                             QString& keptAside, SettingsRepair& repair)
{
    // The file's folder is made when missing, as QSettings makes it, and
    // held open: the lock, the file kept beside and the new content are all
    // made in it, and the file read there. In a folder the user made
    // read-only nothing is made, nor is a missing folder made in one,
    // whoever runs the program. (An ordinary user's write would fail there
    // all the same.) The edit runs all the same, on what could be read (it
    // may read as it writes): only a write that would change the file fails.
    const zoza::FilePlace file(settingsFile, zoza::FilePlace::Name::Chosen,
                               zoza::FilePlace::Folders::MadeWhenMissing);
    QString refusal = file.reason();
    if (file.isOpen()) {
        // Nothing is made beside what is no regular file (as a device a
        // link leads to, in the system's folder of devices).
        const NodeKind kind = zoza::platform::statusIn(file.folder(), file.name().constData()).kind;
        if (kind != NodeKind::Regular && kind != NodeKind::Nothing)
            return failure(FileWriteResult::Failure::Open, notAFileReason);
        if (zoza::platform::isReadOnlyIn(file.folder(), "."))
            refusal = zoza::folderReadOnlyReason(file.folderPath());
    }
    // Without the lock (another copy kept it too long) the edit still runs.
    std::optional<SettingsLock> lock;
    if (refusal.isEmpty()) {
        lock.emplace(file);
        if (lock->held())
            removeLeftovers(file);
    }

    ReadFile read;
    if (file.isOpen()) {
        if (FileWriteResult readResult = readForWrite(file, read); !readResult)
            return readResult;
    }

    // A file with lines QSettings cannot read (edited by hand, or damaged)
    // keeps what could be read, and is written whole from that, even when
    // the edit changed nothing: the lines left out go, and the next reader
    // is not held by them.
    IniSettings settings(read.content);
    const bool repairing = !settings.readWhole();
    edit(settings);
    if (!settings.changed() && !repairing)
        return {};
    const QByteArray changed = settings.text();
    if (changed == read.content)
        return {};
    if (!refusal.isEmpty())
        return failure(FileWriteResult::Failure::Open, refusal);
    if (!lock->held())
        return failure(FileWriteResult::Failure::Open, lock->reason());
    // A file the user made read-only is left as it is; nothing is kept
    // beside it either.
    if (read.status.kind == NodeKind::Regular &&
        zoza::platform::isReadOnlyIn(file.folder(), file.name().constData()))
        return failure(FileWriteResult::Failure::Open, zoza::existingFileReadOnlyReason(settingsFile));
    // Past this size the file would not be read at the next start, and
    // everything in it would be lost to the user.
    if (changed.size() > zoza::maxSettingsFileBytes)
        return failure(FileWriteResult::Failure::Write,
                       QStringLiteral("The settings would grow larger than %1 MB")
                           .arg(megabytes(zoza::maxSettingsFileBytes)));

    // What the rewrite loses is kept: the lines that could not be read, or
    // bytes read as something else.
    if (repairing || holdsBytesLostByARewrite(read.content)) {
        const QString kept = keptName(file);
        if (kept.isEmpty())
            return failure(FileWriteResult::Failure::Open,
                           QStringLiteral("No name beside the settings file is free to keep it as it was"));
        const zoza::FilePlace keptPlace = file.beside(kept);
        zoza::FileWriteOptions keeping;
        keeping.attributesOf = read.status;
        if (FileWriteResult written = zoza::writeFileAtomically(keptPlace, read.content, keeping); !written)
            return written;
        keptAside = keptPlace.path();
        repair = repairing ? SettingsRepair::LinesLeftOut : SettingsRepair::BytesReplaced;
    }
    // The file replaced is the one read, whatever its name has come to lead
    // to meanwhile: else the edit of one file would be written to another.
    zoza::FileWriteOptions replacing;
    replacing.replaces = read.status;
    FileWriteResult written = zoza::writeFileAtomically(file, changed, replacing);
    if (written && read.status.kind == NodeKind::Regular)
        markRewritten(file, read);
    return written;
}

} // namespace

FileWriteResult writeSettings(const QString& settingsFile, const std::function<void(IniSettings&)>& edit,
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
