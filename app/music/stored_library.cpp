#include "stored_library.h"

#include "file_identity.h"
#include "outside_json.h"
#include "regular_file.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <map>
#include <mutex>
#include <utility>

namespace zoza {

namespace {

using FileStamp = zoza::platform::FileIdentity;

FileStamp stampOf(const QString& path)
{
    return zoza::platform::fileIdentity(QFile::encodeName(path).toStdString());
}

struct CachedLibrary {
    FileStamp stamp;
    std::shared_ptr<const StoredLibrary> library;
};

// The text under `key` of the settings file, read afresh. QSettings keeps
// what it parsed of a file and parses it again only when the file's size or
// time of last write (to the millisecond) changed: a rewrite that keeps both
// would still read as before. So it is handed the bytes in a private copy
// under a fresh name (made by QTemporaryFile: owner-only, never an existing
// file), and made to look again at no file before it is let go, so that the
// copies' parses do not pile up in memory. Should the copy fail, the file
// itself is read. Called under cacheMutex.
QString settingsText(const QString& settingsPath, const QString& key)
{
    const QString fallback = QStringLiteral("[]");
    // Never a pipe or a device under the file's name: reading one waits or never ends.
    QFile file;
    if (openRegularFile(file, settingsPath))
        return fallback;
    const QByteArray bytes = file.read(maxSettingsFileBytes);
    file.close();

    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/zoza-settings-XXXXXX.ini"));
    const bool copied = copy.open() && copy.write(bytes) == bytes.size() && copy.flush();
    copy.close();
    QSettings settings(copied ? copy.fileName() : settingsPath, QSettings::IniFormat);
    const QString text = settings.value(key, fallback).toString();
    if (copied) {
        copy.remove();
        settings.sync();
    }
    return text;
}

StoredLibrary readLibrary(const QString& settingsPath, const QString& key, const FileStamp& stamp)
{
    StoredLibrary library;
    if (stamp.size > maxSettingsFileBytes) {
        library.unreadable = true;
        return library;
    }
    const QByteArray text = settingsText(settingsPath, key).toUtf8();
    if (text.trimmed().isEmpty())
        return library;
    Json stored = parseOutsideJsonOrDiscarded(text, maxStoredLibraryBytes);
    if (stored.is_array())
        library.entries = std::move(stored);
    else
        library.unreadable = true;
    return library;
}

std::mutex cacheMutex;
std::map<std::pair<QString, QString>, CachedLibrary> cache;

} // namespace

std::shared_ptr<const StoredLibrary> storedLibrary(const QString& settingsPath, const QString& key)
{
    static const auto empty = std::make_shared<const StoredLibrary>();
    if (settingsPath.isEmpty())
        return empty;

    const FileStamp stamp = stampOf(settingsPath);
    const std::lock_guard lock(cacheMutex);
    CachedLibrary& cached = cache[{settingsPath, key}];
    if (!cached.library || !(cached.stamp == stamp)) {
        cached.library = std::make_shared<const StoredLibrary>(readLibrary(settingsPath, key, stamp));
        cached.stamp = stamp;
    }
    return cached.library;
}

bool libraryTextFits(const std::string& text)
{
    return text.size() <= maxStoredLibraryBytes;
}

QString libraryTooLargeMessage(const QString& library)
{
    return QStringLiteral("The %1 cannot grow larger than %2 MB, the most that can be read back; the change "
                          "is not saved. Delete entries you no longer need to make room.")
        .arg(library, QString::number(maxStoredLibraryBytes / (1024 * 1024)));
}

void forgetStoredLibrary(const QString& settingsPath, const QString& key)
{
    const std::lock_guard lock(cacheMutex);
    cache.erase({settingsPath, key});
}

} // namespace zoza
