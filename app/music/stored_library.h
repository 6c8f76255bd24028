#pragma once

// The user libraries kept as JSON text in single keys of the settings file
// ("Chords/Library", "Tunings/Library"). Each is read once and kept; it is
// read again only when the settings file changes, so that layout and paint,
// which ask for a library often, never parse it.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ini_settings.h"
#include "zoza_json.h"

namespace zoza {

struct StoredLibrary {
    // The stored array as it is, every entry kept ("[]" when the key is absent
    // or its text is blank); empty when unreadable.
    zoza::Json entries = zoza::Json::array();
    // The stored text is not a JSON array, is too long or nests too deeply,
    // or the settings file itself is too large to read. Such a library must
    // not be written over: the user's entries are still in it.
    bool unreadable = false;
};

// The library under `key` of the INI settings file at `settingsPath` (an empty
// path gives an empty, readable library). Never throws.
std::shared_ptr<const StoredLibrary> storedLibrary(const QString& settingsPath, const QString& key);

// Whether the JSON text of a library can be stored: it is no longer than its
// reader accepts (maxStoredLibraryBytes). A longer text would be written, then
// read back as unreadable at the next start, and the user's entries lost to
// them; its writer refuses the change instead, with this message.
bool libraryTextFits(const std::string& text);
QString libraryTooLargeMessage(const QString& library);

// Drops the kept copy of a library, for a writer of it: a file written twice
// within the resolution of its time stamps may keep its size and time.
void forgetStoredLibrary(const QString& settingsPath, const QString& key);

// The stored value of a library as its reader takes it: the array ("[]" for
// a missing value or blank text), or nothing when it is unreadable (see
// StoredLibrary).
std::optional<zoza::Json> parseStoredLibrary(const QVariant& value);

// What one window did to a library: the entries it read and worked on, and
// what it made of them. Another window may change the library meanwhile, so
// these are applied to the library as the file holds it when they are
// written, not written as they are.
struct LibraryChanges {
    // The entries the window read, in stored order.
    zoza::Json base = zoza::Json::array();
    // The window's entries in its order: for each, its index in `base`, or
    // -1 for one it added, and its value (edited or not).
    std::vector<std::pair<int, zoza::Json>> entries;

    // False when the entries are those of `base`, in its order, unchanged.
    bool changeAnything() const;
};

// Applies `changes` to `stored`, the library as the file holds it now. Each
// entry of `base` is found there by value (the n-th of equal entries as the
// n-th): an entry the window removed is taken out, one it edited is
// replaced, and the entries it kept take the places they hold in the order
// the window gave them. An entry the window added goes just before the kept
// entry that follows it in the window's order, or at the end when none
// does; so where no other window changed the library, the window's entries
// are stored exactly in its order. Whatever else is stored (another window's
// entries, or entries the window did not show) keeps its place. An entry the
// window kept as it was but that is gone (another window removed or edited
// it) stays gone; one the window edited is placed as an added one, so that
// no one's edit is lost. `placed`, when given, gets for each of
// `changes.entries` its index in the result (SIZE_MAX for one left out).
zoza::Json applyLibraryChanges(const zoza::Json& stored, const LibraryChanges& changes,
                               std::vector<size_t>* placed = nullptr);

// Makes a merged library one its editor accepts (such as one name per
// entry), changing only the window's own entries: it gets the library and
// `placed` as applyLibraryChanges gives them.
using LibrarySettle = std::function<void(zoza::Json& library, const std::vector<size_t>& placed)>;

enum class LibraryWrite { Written, Unreadable, TooLarge };

// Within a write of the settings file (writeSettings, under its lock):
// applies `changes` to the library stored under `key` as the file holds it
// then, settles the result with `settle` when given, and stores it. An
// unreadable stored library is left as it is, and so is the library when the
// result would be longer than its reader accepts (libraryTextFits).
LibraryWrite writeLibraryChanges(IniSettings& settings, const QString& key, const LibraryChanges& changes,
                                 const LibrarySettle& settle = {});

} // namespace zoza
