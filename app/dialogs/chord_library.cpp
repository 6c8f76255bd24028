// The user's chord library of the chord dialog: read from the settings when
// the dialog opens, written back when it is accepted.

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
        (fits ? library : otherLibraryEntries).push_back(entry);
    }
}

void ChordDiagramDialog::saveLibrary() const
{
    if (settingsPath.isEmpty() || libraryUnreadable)
        return;
    Json stored = library;
    for (const Json& entry : otherLibraryEntries)
        stored.push_back(entry);
    const std::string text = stored.dump();
    if (!zoza::libraryTextFits(text)) {
        QMessageBox::warning(parentWidget(), QStringLiteral("Chord Library"),
                             zoza::libraryTooLargeMessage(QStringLiteral("chord library")));
        return;
    }
    (void)writeSettings(settingsPath, [&](QSettings& settings) {
        settings.setValue(libraryKey, QString::fromStdString(text));
    });
    zoza::forgetStoredLibrary(settingsPath, libraryKey);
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
