#include "stored_library.h"

#include "file_identity.h"
#include "outside_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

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
// would still read as before. So it is handed the bytes in a private copy of
// one name whose size differs from one reading to the next (by a blank line,
// which the format ignores); of the copies it keeps one parse only. Should
// the copy fail, the file itself is read. Called under cacheMutex.
QString settingsText(const QString& settingsPath, const QString& key)
{
    const QString fallback = QStringLiteral("[]");
    QFile file(settingsPath);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    QByteArray bytes = file.read(maxSettingsFileBytes);
    file.close();

    static bool longer = false;
    longer = !longer;
    bytes += longer ? "\n\n" : "\n";
    QFile copy(QDir::tempPath() +
               QStringLiteral("/zoza-settings-%1.ini").arg(QCoreApplication::applicationPid()));
    const bool copied =
        copy.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner) &&
        copy.write(bytes) == bytes.size() && copy.flush();
    copy.close();
    QString text;
    {
        const QSettings settings(copied ? copy.fileName() : settingsPath, QSettings::IniFormat);
        text = settings.value(key, fallback).toString();
    }
    copy.remove();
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

void forgetStoredLibrary(const QString& settingsPath, const QString& key)
{
    const std::lock_guard lock(cacheMutex);
    cache.erase({settingsPath, key});
}

} // namespace zoza
