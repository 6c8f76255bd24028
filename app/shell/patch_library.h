#pragma once

// Instrument patches: the names of the 128 MIDI programs of one playback
// device. The built-in "General MIDI" patch comes from the assets folder, the
// user's own from the folder "gpp" beside the settings file. Each output port
// has a patch chosen in the preferences, and instrument names are looked up
// in the patch of the track's port.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One patch: its name and exactly 128 program names (element n names MIDI
// program n).
struct InstrumentPatch {
    QString name;
    QStringList programs;
};

// The largest patch file accepted, in bytes.
inline constexpr qsizetype maxPatchFileBytes = 262144;

// Parses a ".gpp" patch file: UTF-8 text (Latin-1 when the bytes are not valid
// UTF-8; a leading byte-order mark ignored) of exactly 128 lines with any mix
// of "\n", "\r\n" and "\r" line ends, one line end after the last line
// allowed. Each line is trimmed; an empty one stands for "Program n" (n its
// 1-based line number). Throws std::runtime_error "Patch file is too large."
// or "A GP5 patch file must contain exactly 128 lines, one name per MIDI
// program.".
QStringList readPatchFile(const QByteArray& bytes);

// The name of the built-in patch.
inline const QString generalMidiPatch = QStringLiteral("General MIDI");

// The patches known to this installation and user, "General MIDI" first. A
// value built in one go and replaced as a whole when the settings change.
class PatchLibrary {
  public:
    // Reads assetsDir + "gpp/General MIDI.gpp" (assetsDir ends with "/"),
    // then the ".gpp" files of the assets "gpp" folder and of userFolder().
    // Throws std::runtime_error "General MIDI patch file is missing." when
    // the built-in file cannot be opened, and readPatchFile's errors for it.
    PatchLibrary(const QString& assetsDir, const QString& settingsFile);

    // Every patch in order; never empty, names unique, "General MIDI" first.
    const QList<InstrumentPatch>& patches() const { return patchList; }

    // The folder of the settings file + "/gpp": where imported patches go.
    const QString& userFolder() const { return userPatchFolder; }

    // The programs of the patch named exactly `name` (case-sensitive), else
    // those of "General MIDI".
    const QStringList& find(const QString& name) const;

    // Copies a patch file into userFolder() under a name not used yet (its
    // complete base name, "Custom" when empty, then " (2)", " (3)"...), adds
    // it and returns that name. A patch of that name with the same programs
    // is reused as it is: its name is returned and nothing is written.
    // Throws std::runtime_error "Could not read the patch file.", "Could not
    // create the patch folder.", "Could not save the patch file: " and the
    // system's reason, or readPatchFile's errors; the library is unchanged then.
    QString importPatchFile(const QString& path);

    // Replaces the programs of the patch named `name`, keeping its place, or
    // appends a new patch.
    void setPatch(const QString& name, QStringList programs);

    // Adds every readable, well-formed "*.gpp" file of `folder` (sorted by
    // name ignoring case) under its complete base name; other files are
    // skipped silently, and a missing folder adds nothing.
    void scanUserFolder(const QString& folder);

  private:
    QList<InstrumentPatch> patchList;
    QString userPatchFolder;
};
