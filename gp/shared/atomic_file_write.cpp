#include "atomic_file_write.h"

#include "files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <utility>

namespace zoza {

namespace {

constexpr int noRoomCodes[] = {ENOSPC, EFBIG,
#ifdef EDQUOT
                               EDQUOT
#endif
};

FileWriteResult failed(QSaveFile& file, FileWriteResult::Failure failure, const QString& systemText)
{
    FileWriteResult result;
    result.failure = failure;
    result.reason = writeFailureReason(systemText);
    if (file.isOpen())
        file.cancelWriting();
    return result;
}

FileWriteResult failed(QSaveFile& file, FileWriteResult::Failure failure)
{
    return failed(file, failure, file.errorString());
}

// Why a name may not be written over, or nothing when it may.
const char* notWritableNodeReason(const QString& path)
{
    switch (platform::nodeKind(QFile::encodeName(path).constData())) {
    case platform::NodeKind::Nothing:
    case platform::NodeKind::Regular:
        return nullptr;
    case platform::NodeKind::Folder:
        return "It is a folder, not a file";
    case platform::NodeKind::Pipe:
        return "It is a pipe, not a file";
    case platform::NodeKind::Device:
        return "It is a device, not a file";
    case platform::NodeKind::Socket:
        return "It is a socket, not a file";
    case platform::NodeKind::Other:
        break;
    }
    return "It is not a regular file";
}

} // namespace

QString replacedFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.symLinkTarget() : resolved;
}

QString readOnlyFolderReason(const QString& folder)
{
    // A folder that is missing is made in the nearest one that is there.
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(existing).isDir()) {
        const QString above = QFileInfo(existing).absolutePath();
        if (above == existing)
            return {};
        existing = above;
    }
    if (!platform::isReadOnly(QFile::encodeName(existing).constData()))
        return {};
    return QStringLiteral("Folder %1 is not writable").arg(QDir::toNativeSeparators(existing));
}

QString readOnlyReason(const QString& path)
{
    if (platform::isReadOnly(QFile::encodeName(path).constData()))
        return QStringLiteral("Existing file %1 is not writable").arg(QDir::toNativeSeparators(path));
    // The new content is made beside the file it replaces and renamed over it.
    return readOnlyFolderReason(QFileInfo(replacedFile(path)).absolutePath());
}

// A full disk, a full quota and the file-size limit mean the same to the
// user: there is no room for the file. A file's error text is the system's
// text for the error number, so it is compared with the texts of these numbers.
QString writeFailureReason(const QString& systemText)
{
    for (const int code : noRoomCodes) {
        if (systemText == qt_error_string(code))
            return QString::fromLatin1(diskFullReason);
    }
    return systemText.isEmpty() ? QStringLiteral("Unknown error") : systemText;
}

FileWriteResult writeFileAtomically(const QString& path, QByteArrayView bytes,
                                    const std::function<void()>& beforeCommit, const QString& permissionsOf)
{
    // The new file takes the name by a rename, which would put a regular
    // file in the place of a pipe or a device; those are left as they are.
    // The name is looked up with its links followed, as the save file
    // itself replaces the file a link leads to and keeps the link.
    if (const char* reason = notWritableNodeReason(path)) {
        FileWriteResult result;
        result.failure = FileWriteResult::Failure::Open;
        result.reason = QString::fromLatin1(reason);
        return result;
    }
    // The save file itself refuses a file (or a folder) the running user may
    // not write, but not one a user who may write anything made read-only.
    if (QString reason = readOnlyReason(path); !reason.isEmpty()) {
        FileWriteResult result;
        result.failure = FileWriteResult::Failure::Open;
        result.reason = std::move(reason);
        return result;
    }
    QSaveFile file(path);
    // Never write into the target itself, not even in a folder where no
    // temporary file can be made.
    file.setDirectWriteFallback(false);
    // Unbuffered, each write reaches the system at once and its failure is
    // seen with the system's reason; nothing is left for the commit to flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(file, FileWriteResult::Failure::Open);
    // The save file gives the new file the permissions the toolkit knows of,
    // which leave out the set-id and sticky bits and, for a user who may
    // write anything, add the owner's write bit; and it belongs to the
    // running user, so that a user who may write anything would take another
    // user's file from them. The replaced file's own owner and bits are
    // given instead.
    const QString modeSource =
        !permissionsOf.isEmpty() && QFileInfo::exists(permissionsOf) ? permissionsOf : path;
    if (QFileInfo::exists(modeSource)) {
        if (const int error =
                platform::copyOwnerAndPermissions(QFile::encodeName(modeSource).constData(), file.handle()))
            return failed(file, FileWriteResult::Failure::Write, qt_error_string(error));
    }
    // The system may take fewer bytes than given without an error (the last
    // room on the disk); the next write then reports why.
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return failed(file, FileWriteResult::Failure::Write);
        bytes = bytes.sliced(written);
    }
    if (!file.flush())
        return failed(file, FileWriteResult::Failure::Write);
    // The content must be on the disk before it takes the target's place:
    // else a power loss can leave the target empty. (The commit syncs too,
    // but does not look at the result.)
    if (const int error = platform::syncFile(file.handle()))
        return failed(file, FileWriteResult::Failure::Write, qt_error_string(error));
    if (beforeCommit) {
        try {
            beforeCommit();
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    if (!file.commit())
        return failed(file, FileWriteResult::Failure::Commit);
    // The rename lasts only once the folder's entries are on the disk too.
    // The target already holds the new content here; the failure is still
    // reported, as the change may not survive a power loss.
    if (const int error = platform::syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()).constData()))
        return failed(file, FileWriteResult::Failure::Commit, qt_error_string(error));
    return {};
}

} // namespace zoza
