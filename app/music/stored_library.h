#pragma once

// The user libraries kept as JSON text in single keys of the settings file
// ("Chords/Library", "Tunings/Library"). Each is read once and kept; it is
// read again only when the settings file changes, so that layout and paint,
// which ask for a library often, never parse it.

#include <QString>

#include <memory>
#include <string>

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

} // namespace zoza
