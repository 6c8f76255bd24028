/*
 * Opens a regular file through the platform layer and hands its descriptor to a QFile. The two
 * public functions differ only in how they name the file; openOn turns the outcome into a failure
 * or nothing.
 */
#include "regular_file.h"

#include "files.h"

namespace zoza {

namespace {

std::optional<FileOpenFailure> openOn(QFile& file, const platform::ReadOpening& opening)
{
    if (opening.notRegular)
        return FileOpenFailure{ReadFailureKind::NotAFile, QString::fromLatin1(notRegularFileReason)};
    if (opening.descriptor < 0)
        return FileOpenFailure{ReadFailureKind::Unreadable, qt_error_string(opening.error)};
    // Once open, the QFile owns the descriptor and closes it; where Qt refuses, it is closed here.
    if (!file.open(opening.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = file.errorString();
        platform::closeFile(opening.descriptor);
        return FileOpenFailure{ReadFailureKind::Unreadable, reason};
    }
    return std::nullopt;
}

} // namespace

std::optional<FileOpenFailure> openRegularFile(QFile& file, const QString& path)
{
    return openOn(file, platform::openRegularFileForReading(QFile::encodeName(path).constData()));
}

std::optional<FileOpenFailure> openRegularFileIn(QFile& file, int folder, const QByteArray& name)
{
    return openOn(file, platform::openRegularFileForReadingIn(folder, name.constData()));
}

} // namespace zoza
