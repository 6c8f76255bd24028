#include "stored_library.h"

#include "outside_json.h"

#include <QSettings>

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace zoza {

namespace {

// What a cached library was read from: the file's size and time of change.
struct FileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};

    static FileStamp of(const QString& path)
    {
        std::error_code error;
        const std::filesystem::path file(path.toStdU16String());
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error)
            return {};
        const auto modified = std::filesystem::last_write_time(file, error);
        if (error)
            return {};
        return {true, size, modified};
    }
    bool operator==(const FileStamp&) const = default;
};

struct CachedLibrary {
    FileStamp stamp;
    std::shared_ptr<const StoredLibrary> library;
};

StoredLibrary readLibrary(const QString& settingsPath, const QString& key, const FileStamp& stamp)
{
    StoredLibrary library;
    if (stamp.size > std::uintmax_t(maxSettingsFileBytes)) {
        library.unreadable = true;
        return library;
    }
    const QSettings settings(settingsPath, QSettings::IniFormat);
    const QByteArray text = settings.value(key, QStringLiteral("[]")).toString().toUtf8();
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

    const FileStamp stamp = FileStamp::of(settingsPath);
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
