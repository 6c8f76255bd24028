#include "atomic_file_write.h"

#include "files.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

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

} // namespace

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
                                    const std::function<void()>& beforeCommit)
{
    QSaveFile file(path);
    // Never write into the target itself, not even in a folder where no
    // temporary file can be made.
    file.setDirectWriteFallback(false);
    // Unbuffered, each write reaches the system at once and its failure is
    // seen with the system's reason; nothing is left for the commit to flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(file, FileWriteResult::Failure::Open);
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
