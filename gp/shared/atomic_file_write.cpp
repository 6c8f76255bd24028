#include "atomic_file_write.h"

#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>

namespace zoza {

namespace {

constexpr int noRoomCodes[] = {ENOSPC, EFBIG,
#ifdef EDQUOT
                               EDQUOT
#endif
};

FileWriteResult failed(FileWriteResult::Failure failure, QString reason)
{
    FileWriteResult result;
    result.failure = failure;
    result.reason = std::move(reason);
    return result;
}

FileWriteResult failedWithError(FileWriteResult::Failure failure, int error)
{
    return failed(failure, writeFailureReason(qt_error_string(error)));
}

// Why a name may not be written over, or nothing when it may.
const char* notWritableKindReason(platform::NodeKind kind)
{
    switch (kind) {
    case platform::NodeKind::Nothing:
    case platform::NodeKind::Regular:
    case platform::NodeKind::Link:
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

QString existingFileReadOnlyReason(const QString& path)
{
    return QStringLiteral("Existing file %1 is not writable").arg(QDir::toNativeSeparators(path));
}

// A folder the write opened itself, closed when it ends; or the caller's.
class HeldFolder {
  public:
    explicit HeldFolder(int callers) : descriptor(callers) {}
    ~HeldFolder()
    {
        if (owned)
            platform::closeFile(descriptor);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int open(const QString& path)
    {
        const platform::FolderOpening opening = platform::openFolder(QFile::encodeName(path).constData());
        descriptor = opening.descriptor;
        owned = descriptor >= 0;
        return opening.error;
    }

    int descriptor;

  private:
    bool owned = false;
};

// The new file beside the target, made new under a name of its own: what
// stands at a name that is taken is never opened. Removed again unless it
// took the target's place, and only while its name still leads to it.
class NewFile {
  public:
    // `mode`: privateMode for a file that is given its owner and mode once
    // made, else newNameMode.
    NewFile(int folder, const QByteArray& target, unsigned mode) : folder(folder)
    {
        // A long name is cut, so that the marker and the random characters fit.
        const QByteArray stem = target.left(200) + temporaryNameMarker;
        static constexpr char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            name = stem;
            for (int i = 0; i < 6; ++i)
                name += characters[QRandomGenerator::global()->bounded(int(sizeof characters) - 1)];
            descriptor = platform::createNewFileIn(folder, name.constData(), mode, error);
            if (descriptor < 0 && error != EEXIST)
                break;
        }
    }
    ~NewFile() { discard(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Whether its name still leads to it (no one renamed it away, nor put
    // something else there).
    bool stillNamed() const
    {
        return platform::statusIn(folder, name.constData()).sameNode(platform::descriptorStatus(descriptor));
    }

    void discard()
    {
        if (descriptor < 0)
            return;
        if (!committed && stillNamed())
            platform::removeIn(folder, name.constData());
        platform::closeFile(descriptor);
        descriptor = -1;
    }

    // Until it has the owner and mode it is to have, only the running user
    // may open it.
    static constexpr unsigned privateMode = 0600;
    // What a new name gets: all may read and write, as far as the process's
    // mask of permissions lets them.
    static constexpr unsigned newNameMode = 0666;

    int folder;
    QByteArray name;
    int descriptor = -1;
    int error = 0;
    bool committed = false;
};

} // namespace

QString replacedFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    if (QString resolved = info.canonicalFilePath(); !resolved.isEmpty())
        return resolved;
    // A link that leads nowhere leads to the name a new file is made at; and
    // a link swapped for a file meanwhile is that file.
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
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
        return existingFileReadOnlyReason(path);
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

QString changedDuringWriteReason(const QString& path)
{
    return QStringLiteral("%1 was changed by something else while it was being written; it was left as it is")
        .arg(QDir::toNativeSeparators(path));
}

FileWriteResult writeFileAtomically(const QString& path, QByteArrayView bytes,
                                    const FileWriteOptions& options)
{
    using Failure = FileWriteResult::Failure;
    // The name the user chose is looked up with its links followed: the
    // file a link leads to is replaced and the link stays, as an editor
    // does. A name the program makes stays as it is.
    const QFileInfo target(options.programMade ? path : replacedFile(path));
    const QString folderPath = target.absolutePath();
    if (!options.programMade) {
        // The new file takes the name by a rename, which would put a regular
        // file in the place of a pipe or a device; those are left as they are.
        if (const char* reason =
                notWritableKindReason(platform::nodeKind(QFile::encodeName(path).constData())))
            return failed(Failure::Open, QString::fromLatin1(reason));
        if (QString reason = readOnlyReason(path); !reason.isEmpty())
            return failed(Failure::Open, std::move(reason));
    } else if (QString reason = readOnlyFolderReason(folderPath); !reason.isEmpty()) {
        return failed(Failure::Open, std::move(reason));
    }

    HeldFolder folder(options.folder);
    if (folder.descriptor < 0) {
        if (const int error = folder.open(folderPath))
            return failedWithError(Failure::Open, error);
    }
    // What stands at the name is looked at once, here, without following a
    // link: the owner, group and mode kept are those of this very file, and
    // it is replaced only while the name still leads to it.
    const QByteArray name = QFile::encodeName(target.fileName());
    const platform::NodeStatus replaced = platform::statusIn(folder.descriptor, name.constData());
    if (replaced.error)
        return failedWithError(Failure::Open, replaced.error);
    if (const char* reason = notWritableKindReason(replaced.kind))
        return failed(Failure::Open, QString::fromLatin1(reason));
    // A link where the chosen name's links were followed to a file was put
    // there since; a link at a name the program makes is replaced.
    if ((replaced.kind == platform::NodeKind::Link && !options.programMade) ||
        (options.replaces && !replaced.sameNode(*options.replaces)))
        return failed(Failure::Open, changedDuringWriteReason(path));
    if (options.programMade && replaced.kind == platform::NodeKind::Regular &&
        platform::isReadOnly(QFile::encodeName(target.filePath()).constData()))
        return failed(Failure::Open, existingFileReadOnlyReason(path));

    std::optional<platform::NodeStatus> attributes;
    if (options.attributesOf && options.attributesOf->kind == platform::NodeKind::Regular)
        attributes = options.attributesOf;
    else if (replaced.kind == platform::NodeKind::Regular)
        attributes = replaced;

    NewFile file(folder.descriptor, name, attributes ? NewFile::privateMode : NewFile::newNameMode);
    if (file.descriptor < 0)
        return failedWithError(Failure::Open, file.error);
    if (attributes) {
        if (const int error = platform::giveOwnerAndMode(file.descriptor, *attributes))
            return failedWithError(Failure::Write, error);
    }
    if (const int error = platform::writeAll(file.descriptor, bytes.data(), std::size_t(bytes.size())))
        return failedWithError(Failure::Write, error);
    // The content must be on the disk before it takes the target's place:
    // else a power loss can leave the target empty.
    if (const int error = platform::syncFile(file.descriptor))
        return failedWithError(Failure::Write, error);
    if (options.beforeCommit)
        options.beforeCommit(); // an exception discards the new file on its way out
    // The last look before the rename: the new file is still under its name,
    // and the target's name still leads to the file found there.
    if (!file.stillNamed() || !platform::statusIn(folder.descriptor, name.constData()).sameNode(replaced))
        return failed(Failure::Commit, changedDuringWriteReason(path));
    if (const int error = platform::renameIn(folder.descriptor, file.name.constData(), name.constData()))
        return failedWithError(Failure::Commit, error);
    file.committed = true;
    file.discard();
    // The rename lasts only once the folder's entries are on the disk too.
    // The target already holds the new content here; the failure is still
    // reported, as the change may not survive a power loss.
    if (const int error = platform::syncFolder(folder.descriptor))
        return failedWithError(Failure::Commit, error);
    return {};
}

OwnFolder::OwnFolder(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    const QString shown = QDir::toNativeSeparators(info.filePath());
    // Nothing is made in a folder a user made read-only, the own folder
    // (when missing) nor a folder above it.
    if (reason_ = readOnlyFolderReason(info.filePath()); !reason_.isEmpty())
        return;
    const QString above = info.absolutePath();
    if (!QDir().mkpath(above)) {
        reason_ = QStringLiteral("Folder %1 could not be made").arg(QDir::toNativeSeparators(above));
        return;
    }
    HeldFolder parent(-1);
    if (const int error = parent.open(above)) {
        reason_ = QStringLiteral("Folder %1 could not be opened: %2")
                      .arg(QDir::toNativeSeparators(above), qt_error_string(error));
        return;
    }
    const platform::FolderOpening own =
        platform::openOwnFolderIn(parent.descriptor, QFile::encodeName(info.fileName()).constData());
    if (own.error == ELOOP)
        reason_ = QStringLiteral("Folder %1 is a link, which is not followed").arg(shown);
    else if (own.error)
        reason_ = QStringLiteral("Folder %1 could not be opened: %2").arg(shown, qt_error_string(own.error));
    descriptor_ = own.descriptor;
}

OwnFolder::~OwnFolder()
{
    if (descriptor_ >= 0)
        platform::closeFile(descriptor_);
}

int OwnFolder::release()
{
    return std::exchange(descriptor_, -1);
}

} // namespace zoza
