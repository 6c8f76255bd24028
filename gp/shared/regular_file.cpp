#include "regular_file.h"

#include "files.h"

namespace zoza {

std::optional<FileOpenFailure> openRegularFile(QFile& file, const QString& path)
{
    const platform::ReadOpening opening =
        platform::openRegularFileForReading(QFile::encodeName(path).constData());
    if (opening.notRegular)
        return FileOpenFailure{ReadFailureKind::NotAFile, QString::fromLatin1(notRegularFileReason)};
    if (opening.descriptor < 0)
        return FileOpenFailure{ReadFailureKind::Unreadable, qt_error_string(opening.error)};
    if (!file.open(opening.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = file.errorString();
        platform::closeFile(opening.descriptor);
        return FileOpenFailure{ReadFailureKind::Unreadable, reason};
    }
    return std::nullopt;
}

} // namespace zoza
