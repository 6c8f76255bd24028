// The user's chord library of the chord dialog: read from the settings when
// the dialog opens; what the dialog did to it is applied to the stored
// library when the dialog is accepted.

#include "chord_diagram_dialog.h"

#include "document_access.h"
#include "settings_file.h"
#include "stored_library.h"

#include <QMessageBox>
#include <QSettings>
#include <QTimer>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

const QString libraryKey = QStringLiteral("Chords/Library");

// Whether the user was already told, in this run, that the stored library
// could not be read.
bool unreadableLibraryReported = false;

} // namespace

void ChordDiagramDialog::loadLibrary()
{
    const auto stored = zoza::storedLibrary(settingsPath, libraryKey);
    if (stored->unreadable) {
        // Saving over it would lose the user's chords for good.
        libraryUnreadable = true;
        return;
    }
    for (const Json& entry : stored->entries) {
        bool fits = false;
        if (entry.is_object())
            if (const auto strings = entry.find(doc::chord::strings); strings != entry.end())
                fits = strings->is_array() && strings->size() == size_t(stringCount);
        if (!fits)
            continue;
        libraryOrigins.push_back(int(library.size()));
        library.push_back(entry);
    }
    libraryBase = library;
}

void ChordDiagramDialog::saveLibrary() const
{
    if (settingsPath.isEmpty() || libraryUnreadable)
        return;
    zoza::LibraryChanges changes;
    changes.base = libraryBase;
    for (size_t i = 0; i < library.size(); ++i)
        changes.entries.emplace_back(libraryOrigins[i], library[i]);
    if (!changes.changeAnything())
        return;
    zoza::LibraryWrite outcome = zoza::LibraryWrite::Written;
    (void)writeSettings(settingsPath, [&](IniSettings& settings) {
        outcome = zoza::writeLibraryChanges(settings, libraryKey, changes);
    });
    zoza::forgetStoredLibrary(settingsPath, libraryKey);
    if (outcome == zoza::LibraryWrite::TooLarge)
        QMessageBox::warning(parentWidget(), QStringLiteral("Chord Library"),
                             zoza::libraryTooLargeMessage(QStringLiteral("chord library")));
    else if (outcome == zoza::LibraryWrite::Unreadable)
        QMessageBox::warning(parentWidget(), QStringLiteral("Chord Library"),
                             QStringLiteral("The chord library stored in the settings could no longer be "
                                            "read. It is left as it is, and the changes to the library made "
                                            "in this dialog are not saved."));
}

void ChordDiagramDialog::showEvent(QShowEvent* event)
{
    EffectDialogBase::showEvent(event);
    if (!libraryUnreadable || unreadableLibraryReported)
        return;
    unreadableLibraryReported = true;
    QTimer::singleShot(0, this, [this] {
        QMessageBox::warning(
            this, QStringLiteral("Chord Library"),
            QStringLiteral("The chord library stored in the settings could not be read. It is "
                           "left as it is, and changes to the library made in this dialog are "
                           "not saved."));
    });
}
