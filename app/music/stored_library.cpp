#include "stored_library.h"

#include "file_identity.h"
#include "outside_json.h"
#include "regular_file.h"

#include <QFile>

#include <algorithm>
#include <limits>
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

// The value under `key` of the settings file, read afresh and in memory.
// Called under cacheMutex.
QVariant settingsValue(const QString& settingsPath, const QString& key)
{
    // Never a pipe or a device under the file's name: reading one waits or never ends.
    QFile file;
    if (openRegularFile(file, settingsPath))
        return {};
    return IniSettings(file.read(maxSettingsFileBytes)).value(key);
}

StoredLibrary readLibrary(const QString& settingsPath, const QString& key, const FileStamp& stamp)
{
    StoredLibrary library;
    if (stamp.size > maxSettingsFileBytes) {
        library.unreadable = true;
        return library;
    }
    if (std::optional<Json> stored = parseStoredLibrary(settingsValue(settingsPath, key)))
        library.entries = std::move(*stored);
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

std::optional<Json> parseStoredLibrary(const QVariant& value)
{
    // Text with commas outside quotes (edited by hand) reads as a list of
    // texts, which no longer says what the text was.
    if (value.metaType().id() == QMetaType::QStringList)
        return std::nullopt;
    const QByteArray bytes = value.toString().toUtf8();
    if (bytes.trimmed().isEmpty())
        return Json::array();
    Json stored = parseOutsideJsonOrDiscarded(bytes, maxStoredLibraryBytes);
    if (!stored.is_array())
        return std::nullopt;
    return stored;
}

bool LibraryChanges::changeAnything() const
{
    if (entries.size() != base.size())
        return true;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first != int(i) || entries[i].second != base[i])
            return true;
    return false;
}

Json applyLibraryChanges(const Json& stored, const LibraryChanges& changes, std::vector<size_t>* placed)
{
    // Where each entry the window read is stored now, if it still is.
    std::vector<bool> taken(stored.size(), false);
    std::vector<std::optional<size_t>> place(changes.base.size());
    for (size_t i = 0; i < changes.base.size(); ++i) {
        for (size_t j = 0; j < stored.size(); ++j) {
            if (!taken[j] && stored[j] == changes.base[i]) {
                taken[j] = true;
                place[i] = j;
                break;
            }
        }
    }
    // The places of the entries the window read are emptied; those it kept
    // fill them again in its order. An entry that finds no place (added, or
    // edited where another window changed it too) goes just before the kept
    // entry that follows it in the window's order, so that it keeps the place
    // the user gave it; after the last kept entry it goes at the end.
    std::vector<size_t> places;
    std::vector<size_t> kept;       // indexes in changes.entries
    std::vector<size_t> unplaced;   // indexes in changes.entries
    std::vector<size_t> keptBefore; // for each unplaced entry, how many kept ones precede it
    for (size_t e = 0; e < changes.entries.size(); ++e) {
        const auto& [origin, value] = changes.entries[e];
        const bool read = origin >= 0 && size_t(origin) < place.size();
        if (read && place[size_t(origin)]) {
            places.push_back(*place[size_t(origin)]);
            kept.push_back(e);
        } else if (!read || value != changes.base[size_t(origin)]) {
            unplaced.push_back(e);
            keptBefore.push_back(kept.size());
        }
    }
    std::sort(places.begin(), places.end());
    // The window's entries that go before each place, in its order.
    std::vector<std::vector<size_t>> before(stored.size());
    std::vector<size_t> atEnd;
    for (size_t u = 0; u < unplaced.size(); ++u)
        (keptBefore[u] < places.size() ? before[places[keptBefore[u]]] : atEnd).push_back(unplaced[u]);
    std::vector<size_t> owner(stored.size(), changes.entries.size()); // the entry a place takes
    for (size_t k = 0; k < places.size(); ++k)
        owner[places[k]] = kept[k];

    if (placed)
        placed->assign(changes.entries.size(), std::numeric_limits<size_t>::max());
    Json merged = Json::array();
    const auto put = [&](size_t e) {
        if (placed)
            (*placed)[e] = merged.size();
        merged.push_back(changes.entries[e].second);
    };
    for (size_t j = 0; j < stored.size(); ++j) {
        for (size_t e : before[j])
            put(e);
        if (owner[j] < changes.entries.size())
            put(owner[j]);
        else if (!taken[j])
            merged.push_back(stored[j]);
    }
    for (size_t e : atEnd)
        put(e);
    return merged;
}

LibraryWrite writeLibraryChanges(IniSettings& settings, const QString& key, const LibraryChanges& changes,
                                 const LibrarySettle& settle)
{
    const std::optional<Json> stored = parseStoredLibrary(settings.value(key));
    if (!stored)
        return LibraryWrite::Unreadable;
    std::vector<size_t> placed;
    Json merged = applyLibraryChanges(*stored, changes, &placed);
    if (settle)
        settle(merged, placed);
    const std::string text = merged.dump();
    if (!libraryTextFits(text))
        return LibraryWrite::TooLarge;
    settings.setValue(key, QString::fromStdString(text));
    return LibraryWrite::Written;
}

} // namespace zoza
