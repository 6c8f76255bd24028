#pragma once

// Where the editor keeps its state and finds its run-time files: the one INI
// settings file, the assets folder beside the program, and the one-time
// renaming of command identifiers in a settings file written by an older
// version.

#include <QString>

#include <array>

namespace zoza {
class IniSettings;
}

// The path of "DazeRurodi.ini" in the per-user writable application-data
// folder (QStandardPaths::AppDataLocation), creating that folder with its
// missing parents on every call, but never in a folder made read-only nor
// through a link of another user (zoza::FilePlace). A folder that cannot be
// created is not reported: the path is still returned and later reads see
// defaults.
QString settingsFilePath();

// A settings file larger than maxSettingsFileBytes (outside_json.h) holds
// nothing the program wrote, and every use of the settings would read it
// whole. It is refused: renamed to its path + ".too-large" (or ".too-large2"
// to ".too-large9" when that name is taken: nothing that stands there is
// replaced), so that the program starts with default settings and the
// user's file is kept. A name that is not a regular file (a pipe, a device,
// a folder, or a link to one) would hold or flood every reader; it is
// renamed to its path + ".not-a-file" the same way. The name is renamed in
// its folder held open, a link as the link. Returns the message for the
// user, empty when the file is absent or a regular file of a sane size.
// Throws std::runtime_error with the message for the user when it cannot be
// renamed.
QString setAsideOversizedSettings(const QString& settingsPath);

// The assets folder, ending in "/", to which callers append relative names
// ("icons/OK.png", "gpp/General MIDI.gpp"). It is the folder zozaMain was
// given when one was set, else the program's folder + "/assets/". Whether the
// folder exists is not checked.
QString assetsPath();

// Makes assetsPath() answer `folder` (with a "/" appended when missing); an
// empty text returns to the program's folder. zozaMain sets the folder it
// was started with; tests set their own.
void setAssetsFolder(const QString& folder);

// One renamed identifier of a command, menu or toolbar.
struct SettingsRename {
    const char* oldId;
    const char* newId;
};

// Every identifier an older settings file may use, sorted by the old
// identifier. No identifier appears twice and no new identifier is also an
// old one, so the order of applying the pairs does not matter.
extern const std::array<SettingsRename, 231> settingsRenameTable;

// Brings a settings file written with the older identifiers up to date, once:
// renames "Shortcuts/" keys (an existing new key wins), renames toolbar names
// inside the saved toolbar layouts "Toolbars/UnifiedLayout" and
// "Toolbars/UpperLayout", and marks the file with "Interface/EnglishIdentifiers"
// = true. A file already marked is left alone. Never fails visibly.
void migrateSettings(zoza::IniSettings& settings);
