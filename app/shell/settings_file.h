#pragma once

// Every write of the settings file goes through writeSettings. A QSettings
// writing the file itself may cut it short on a full disk and still put the
// cut file in the old one's place (its last buffered bytes are flushed at
// the rename, unchecked), and the user's libraries in it are lost. Here the
// file's text is read and changed in memory (ini_settings.h), and the whole
// new text put in the place of the very file that was read by the checked
// write (atomic_file_write.h). The format and the keys stay QSettings' INI,
// read as before. Nothing of a write is made anywhere but in the settings
// file's folder, held open from the lock to the replacement: the state of
// the temporary folder changes nothing.
//
// Several copies of the program may run at once, each writing the same file.
// A write holds a lock shared by all of them from reading the file to
// replacing it, so it starts from what the others wrote and changes only the
// keys its edit changes: no copy's change is lost. An edit that reads a
// value to change it (adds to a list) reads it within the write.
//
// Whatever the writer makes beside the file is named after it with the
// checked write's marker (settingsFile + ".zoza-write-..."); a write cut
// short by a kill may leave such files, and the next write removes them. No
// other name beside the file is ever removed.

#include "atomic_file_write.h"
#include "ini_settings.h"

#include <QString>

#include <functional>

using zoza::IniSettings;

// Whether writeSettings tells the user of a failure, or its caller does
// (a dialog with a message of its own).
enum class SettingsFailureNotice { Tell, CallerTells };

// Applies `edit` to the settings file's content and writes the result in the
// file's place; nothing is written when `edit` changed nothing. The file's
// folder is made when missing (FilePlace), and a link on the way to it that
// another user owns is not followed: the write fails and says so. A failure
// leaves the file as it was and is returned with its reason ("The disk is
// full"). The user is told of a failure once, until a write succeeds again:
// through the notice below, unless the caller tells them. A file the user
// made read-only (zoza::readOnlyReason) is such a failure: it is never
// replaced; and so is any write in a folder the user made read-only, where
// nothing is made at all. A file that is
// replaced keeps its owner, its group and every permission bit it had.
//
// A file with lines QSettings cannot read is no failure: the keys that could
// be read are kept and the file is written whole without those lines; the
// file as it was is kept beside it (settingsFile + ".bak", or ".bak2" to
// ".bak9" when that name is taken by something other than a regular file),
// and the user is told through the notice. So is a file whose bytes
// QSettings cannot keep (a NUL byte, bytes that are no UTF-8), before a
// write changes it.
zoza::FileWriteResult writeSettings(const QString& settingsFile,
                                    const std::function<void(IniSettings&)>& edit,
                                    SettingsFailureNotice notice = SettingsFailureNotice::Tell);

// How the user is told that the settings could not be saved, or that lines
// of them were left out (the window shows it in its status bar: a write may
// happen anywhere, and must never wait on the user); an empty function tells
// no one.
void setSettingsFailureNotice(std::function<void(const QString& message)> notice);

// The text of that notice: the reason and the file.
QString settingsFailureMessage(const QString& settingsFile, const QString& reason);

// What a write lost of the file as it was.
enum class SettingsRepair { LinesLeftOut, BytesReplaced };

// The text of the notice that unreadable lines were left out of the file (or
// unreadable bytes replaced), and the file as it was is kept at `keptAside`.
QString settingsRepairMessage(const QString& keptAside, SettingsRepair repair = SettingsRepair::LinesLeftOut);
