#include "atomic_file_write.h"

#include <QSaveFile>

#include <cerrno>

namespace zoza {

namespace {

// A full disk, a full quota and the file-size limit mean the same to the
// user: there is no room for the file. The file's error text is the system's
// text for the error number, so it is compared with the texts of these numbers.
bool meansNoRoom(const QFileDevice& file)
{
    const QString text = file.errorString();
    for (const int code : {ENOSPC, EFBIG,
#ifdef EDQUOT
                           EDQUOT
#endif
         }) {
        if (text == qt_error_string(code))
            return true;
    }
    return false;
}

FileWriteResult failed(QSaveFile& file, FileWriteResult::Failure failure)
{
    FileWriteResult result;
    result.failure = failure;
    result.reason = meansNoRoom(file) ? QString::fromLatin1(diskFullReason) : file.errorString();
    if (result.reason.isEmpty())
        result.reason = QStringLiteral("Unknown error");
    if (file.isOpen())
        file.cancelWriting();
    return result;
}

} // namespace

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
    return {};
}

} // namespace zoza
