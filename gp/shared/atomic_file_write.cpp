#include "atomic_file_write.h"

#include "files.h"

#include <QDir>
#include <QFile>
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

// The path given, made whole with the working folder: it is resolved from
// the root, as given, its ".." taken where the links lead.
QByteArray absoluteName(const QString& path)
{
    return QFile::encodeName(QDir::isAbsolutePath(path) ? path
                                                        : QDir::currentPath() + QLatin1Char('/') + path);
}

// Why the file at a resolved place may not be written because it, or its
// folder, is read-only; empty when it may.
QString readOnlyReasonAt(const FilePlace& place, const platform::NodeStatus& status)
{
    if (status.kind == platform::NodeKind::Regular &&
        platform::isReadOnlyIn(place.folder(), place.name().constData()))
        return existingFileReadOnlyReason(place.path());
    if (platform::isReadOnlyIn(place.folder(), "."))
        return folderReadOnlyReason(place.folderPath());
    return {};
}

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

FilePlace::Held::~Held()
{
    if (owned && descriptor >= 0)
        platform::closeFile(descriptor);
}

FilePlace::FilePlace(const QString& path, Name name, Folders folders) : path_(path), kind_(name)
{
    platform::PathRules rules;
    rules.followLastLink = name == Name::Chosen;
    rules.makeFolders = folders == Folders::MadeWhenMissing;
    const platform::ResolvedPath resolved = platform::resolvePath(absoluteName(path).constData(), rules);
    if (resolved.error) {
        stoppedAt_ = QFile::decodeName(resolved.at.c_str());
        const QString at = QDir::toNativeSeparators(stoppedAt_);
        readOnly = resolved.readOnlyFolder;
        refusal = resolved.foreignLink || resolved.sharedLink || resolved.readOnlyFolder ||
                  resolved.error == EISDIR;
        if (resolved.foreignLink)
            reason_ = QStringLiteral("%1 is a link of another user, which is not followed").arg(at);
        else if (resolved.sharedLink)
            reason_ = QStringLiteral("%1 is a link of more than one name, which is not followed").arg(at);
        else if (resolved.readOnlyFolder)
            reason_ = folderReadOnlyReason(at);
        else if (resolved.error == EISDIR)
            reason_ = QStringLiteral("It is a folder, not a file");
        else
            reason_ = writeFailureReason(qt_error_string(resolved.error));
        return;
    }
    auto folder = std::make_shared<Held>();
    folder->descriptor = resolved.folder;
    held = std::move(folder);
    folderPath_ = QFile::decodeName(resolved.folderPath.c_str());
    name_ = QByteArray::fromStdString(resolved.name);
}

FilePlace::FilePlace(int folder, const QString& folderPath, const QString& name)
    : path_(folderPath + QLatin1Char('/') + name), folderPath_(folderPath), name_(QFile::encodeName(name)),
      kind_(Name::ProgramMade)
{
    auto borrowed = std::make_shared<Held>();
    borrowed->descriptor = folder;
    borrowed->owned = false;
    held = std::move(borrowed);
}

FilePlace FilePlace::beside(const QString& name) const
{
    FilePlace place;
    place.held = held;
    place.path_ = folderPath_ + QLatin1Char('/') + name;
    place.folderPath_ = folderPath_;
    place.name_ = QFile::encodeName(name);
    place.reason_ = reason_;
    place.readOnly = readOnly;
    place.refusal = refusal;
    place.kind_ = Name::ProgramMade;
    return place;
}

QString FilePlace::fileName() const
{
    return QFile::decodeName(name_);
}

QString existingFileReadOnlyReason(const QString& path)
{
    return QStringLiteral("Existing file %1 is not writable").arg(QDir::toNativeSeparators(path));
}

QString folderReadOnlyReason(const QString& folder)
{
    return QStringLiteral("Folder %1 is not writable").arg(QDir::toNativeSeparators(folder));
}

QString readOnlyReason(const QString& path)
{
    const FilePlace place(path);
    if (!place.isOpen())
        return place.readOnlyFolder() ? place.reason() : QString();
    return readOnlyReasonAt(place, platform::statusIn(place.folder(), place.name().constData()));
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
    return writeFileAtomically(
        FilePlace(path, options.programMade ? FilePlace::Name::ProgramMade : FilePlace::Name::Chosen), bytes,
        options);
}

FileWriteResult writeFileAtomically(const FilePlace& place, QByteArrayView bytes,
                                    const FileWriteOptions& options)
{
    using Failure = FileWriteResult::Failure;
    if (!place.isOpen())
        return failed(Failure::Open, place.reason());
    const int folder = place.folder();
    const QByteArray& name = place.name();
    const QString& path = place.path();
    const bool programMade = place.kind() == FilePlace::Name::ProgramMade;
    // What stands at the name is looked at once, here, without following a
    // link: the owner, group and mode kept are those of this very file, and
    // it is replaced only while the name still leads to it. The new file
    // takes the name by a rename, which would put a regular file in the
    // place of a pipe or a device; those are left as they are.
    const platform::NodeStatus replaced = platform::statusIn(folder, name.constData());
    if (replaced.error)
        return failedWithError(Failure::Open, replaced.error);
    if (const char* reason = notWritableKindReason(replaced.kind))
        return failed(Failure::Open, QString::fromLatin1(reason));
    // A link where the chosen name's links were followed to a file was put
    // there since; a link at a name the program makes is replaced.
    if ((replaced.kind == platform::NodeKind::Link && !programMade) ||
        (options.replaces && !replaced.sameNode(*options.replaces)))
        return failed(Failure::Open, changedDuringWriteReason(path));
    if (QString reason = readOnlyReasonAt(place, replaced); !reason.isEmpty())
        return failed(Failure::Open, std::move(reason));

    std::optional<platform::NodeStatus> attributes;
    if (options.attributesOf && options.attributesOf->kind == platform::NodeKind::Regular)
        attributes = options.attributesOf;
    else if (replaced.kind == platform::NodeKind::Regular)
        attributes = replaced;

    NewFile file(folder, name, attributes ? NewFile::privateMode : NewFile::newNameMode);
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
    if (!file.stillNamed() || !platform::statusIn(folder, name.constData()).sameNode(replaced))
        return failed(Failure::Commit, changedDuringWriteReason(path));
    if (const int error = platform::renameIn(folder, file.name.constData(), name.constData()))
        return failedWithError(Failure::Commit, error);
    file.committed = true;
    file.discard();
    // The rename lasts only once the folder's entries are on the disk too.
    // The target already holds the new content here; the failure is still
    // reported, as the change may not survive a power loss.
    if (const int error = platform::syncFolder(folder))
        return failedWithError(Failure::Commit, error);
    return {};
}

OwnFolder::OwnFolder(const QString& path)
{
    // The folders above it are made as it is, by the same resolution, and a
    // link at its own name is taken as any link on the way: a folder the
    // user keeps elsewhere through a link of their own is that folder.
    const FilePlace place(path, FilePlace::Name::Chosen, FilePlace::Folders::MadeWhenMissing);
    if (!place.isOpen()) {
        refusal = place.refused();
        reason_ = place.refused() ? place.reason()
                                  : QStringLiteral("Folder %1 could not be made")
                                        .arg(QDir::toNativeSeparators(place.stoppedAt()));
        return;
    }
    path_ = place.folderPath() + QLatin1Char('/') + place.fileName();
    const QString shown = QDir::toNativeSeparators(path_);
    // Nothing is made in a folder a user made read-only: the own folder
    // when missing, nor anything in it when it is read-only itself.
    const platform::NodeStatus status = platform::statusIn(place.folder(), place.name().constData());
    if (status.kind == platform::NodeKind::Nothing && platform::isReadOnlyIn(place.folder(), ".")) {
        refusal = true;
        reason_ = folderReadOnlyReason(place.folderPath());
        return;
    }
    const platform::FolderOpening own = platform::openOwnFolderIn(place.folder(), place.name().constData());
    refusal = own.error == ELOOP || (!own.error && platform::isReadOnlyIn(own.descriptor, "."));
    if (own.error == ELOOP)
        reason_ = QStringLiteral("Folder %1 is a link, which is not followed").arg(shown);
    else if (own.error)
        reason_ = QStringLiteral("Folder %1 could not be opened: %2").arg(shown, qt_error_string(own.error));
    else if (refusal)
        reason_ = folderReadOnlyReason(path_);
    if (reason_.isEmpty())
        descriptor_ = own.descriptor;
    else if (own.descriptor >= 0)
        platform::closeFile(own.descriptor);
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
