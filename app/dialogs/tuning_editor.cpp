// The user tuning library from the track properties dialog: the editor that
// saves the current tuning under a name (or edits a saved one), the deletion
// of a saved tuning, and writing each such change to the library in the
// settings file.

#include "track_properties_dialog.h"

#include "document_access.h"
#include "settings_file.h"
#include "stored_library.h"
#include "track_colour.h"
#include "tuning_library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace zoza {

namespace {

const QString libraryTitle = QStringLiteral("Tuning Library");
const QString tuningLibraryKey = QStringLiteral("Tunings/Library");

QString entryText(const Json& entry, const char* key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                      : QString();
}

// The longest name the editor takes.
constexpr int maxTuningNameLength = 100;

// Whether an entry of `library` other than the one at `except` has `name`:
// the editor takes a name only when no other saved tuning has it, in any
// letter case.
bool nameTaken(const Json& library, const QString& name, size_t except)
{
    for (size_t i = 0; i < library.size(); ++i)
        if (i != except && library[i].is_object() &&
            entryText(library[i], doc::tuningPreset::name).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The entry at `at` of `library` under `name` with the first number that no
// other entry has ("Drop D (2)"), kept within the editor's length.
QString freeName(const Json& library, const QString& name, size_t at)
{
    for (int number = 2;; ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number);
        const QString candidate = name.left(maxTuningNameLength - int(suffix.size())).trimmed() + suffix;
        if (!nameTaken(library, candidate, at))
            return candidate;
    }
}

// The library item chosen in the preset box: -2 for none.
int currentLibraryIndex(const QComboBox* presets)
{
    if (presets->currentIndex() < 0)
        return -2;
    return presets->currentData(PresetLibraryIndexRole).toInt();
}

} // namespace

void AddTrackPropertiesDialog::editTuning()
{
    const int idx = currentLibraryIndex(presetBox);
    if (idx == -1 || idx >= int(library.size()))
        return;
    // The stored library did not parse: the editor would only lead to a save
    // that must not happen. Say so once, then keep the button off.
    if (refuseUnreadableLibrary())
        return;
    const bool creating = idx < -1;
    const Json entry = creating ? Json::object() : library.at(size_t(idx));
    const QString title = creating ? QStringLiteral("New Tuning") : QStringLiteral("Edit Tuning");

    QDialog editor(this);
    editor.setObjectName(QStringLiteral("TuningEditorDialog"));
    editor.setWindowTitle(title);
    setSmallDialogFont(&editor, QSize(468, 380));
    auto* group = new QGroupBox(title, &editor);
    group->setGeometry(16, 19, 436, 292);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(22, 27, 22, 18);
    layout->setSpacing(7);
    layout->addWidget(new QLabel(creating ? QStringLiteral("Choose a name for this new tuning:")
                                          : QStringLiteral("Choose a name for this tuning:")));
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("TuningName"));
    name->setMaxLength(maxTuningNameLength);
    if (!creating)
        name->setText(entryText(entry, doc::tuningPreset::name));
    layout->addWidget(name);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Label on the score:")));
    auto* label = new QLineEdit;
    label->setObjectName(QStringLiteral("TuningScoreLabel"));
    label->setMaxLength(100);
    if (!creating)
        label->setText(entry.contains(doc::tuningPreset::scoreLabel)
                           ? entryText(entry, doc::tuningPreset::scoreLabel)
                           : entryText(entry, doc::tuningPreset::name));
    layout->addWidget(label);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Default MIDI Instrument:")));
    auto* instrument = new QComboBox;
    instrument->setObjectName(QStringLiteral("TuningDefaultMidiInstrument"));
    for (int i = 0; i < 128; ++i)
        instrument->addItem(QStringLiteral("%1 - %2").arg(i).arg(i < programNames.size()
                                                                     ? programNames[i]
                                                                     : QStringLiteral("Program %1").arg(i)),
                            i);
    const auto stored = entry.find(doc::tuningPreset::instrument);
    const int chosen =
        !creating && stored != entry.end() && stored->is_number_integer() ? stored->get<int>() : program;
    instrument->setCurrentIndex(std::clamp(chosen, 0, 127));
    layout->addWidget(instrument);
    layout->addStretch();

    QDialogButtonBox* buttons = addFixedOkCancelButtons(&editor, QRect(160, 336, 292, 27), Qt::Horizontal);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    auto enable = [name, ok] { ok->setEnabled(!name->text().trimmed().isEmpty()); };
    QObject::connect(name, &QLineEdit::textChanged, &editor, enable);
    enable();
    name->selectAll();
    name->setFocus();

    if (editor.exec() != QDialog::Accepted)
        return;
    const QString chosenName = name->text().trimmed();
    if (chosenName.isEmpty())
        return;
    if (nameTaken(library, chosenName, creating ? library.size() : size_t(idx))) {
        QMessageBox::warning(this, libraryTitle, QStringLiteral("A saved tuning already has that name."));
        return;
    }

    Json edited = entry;
    edited[doc::tuningPreset::name] = chosenName.toStdString();
    edited[doc::tuningPreset::scoreLabel] = label->text().trimmed().toStdString();
    edited[doc::tuningPreset::instrument] = instrument->currentData().toInt();
    edited[doc::tuningPreset::values] = tuningValues();
    edited[doc::tuningPreset::simulate12] = is12StringChecked();
    const auto banjo = options.find(doc::track::isBanjoTrack);
    edited[doc::tuningPreset::banjo] = banjo != options.end() && banjo->second->isChecked();
    LibraryChanges changes;
    if (creating) {
        changes.entries.emplace_back(-1, std::move(edited));
    } else {
        changes.base.push_back(entry);
        changes.entries.emplace_back(0, std::move(edited));
    }
    if (!saveTuningLibrary(changes))
        return;
    if (isNew)
        program = instrument->currentData().toInt();
    fillTuningPresets();
    if (tuningLibraryChanged)
        tuningLibraryChanged();
}

bool AddTrackPropertiesDialog::refuseUnreadableLibrary()
{
    libraryUnreadable = libraryUnreadable || tuningLibraryUnreadable(settingsPath);
    if (!libraryUnreadable)
        return false;
    if (!libraryWarningShown) {
        libraryWarningShown = true;
        QMessageBox::warning(
            this, libraryTitle,
            QStringLiteral("The saved tunings in your settings file could not be read. They are "
                           "left as they are, and no tuning can be saved until they are "
                           "repaired."));
    }
    syncPresetToTuning();
    return true;
}

bool AddTrackPropertiesDialog::saveTuningLibrary(const LibraryChanges& changes)
{
    if (!settingsPath.isEmpty()) {
        // Never write over a stored library that could not be read.
        if (refuseUnreadableLibrary())
            return false;
        // The change is made to the library as the file holds it now:
        // another window may have saved or deleted tunings meanwhile. A
        // tuning saved here under a name another window gave a tuning
        // meanwhile (or that both edited, so that both versions are kept)
        // takes a name of its own, as the editor would ask for.
        LibraryWrite outcome = LibraryWrite::Written;
        QStringList renamed;
        const auto ownNames = [&](Json& merged, const std::vector<size_t>& placed) {
            for (size_t at : placed) {
                if (at >= merged.size() || !merged[at].is_object())
                    continue;
                const QString name = entryText(merged[at], doc::tuningPreset::name);
                if (!nameTaken(merged, name, at))
                    continue;
                const QString free = freeName(merged, name, at);
                merged[at][doc::tuningPreset::name] = free.toStdString();
                renamed << QStringLiteral("Another window saved a tuning named \"%1\" meanwhile; this one is "
                                          "saved as \"%2\".")
                               .arg(name, free);
            }
        };
        const zoza::FileWriteResult saved = writeSettings(
            settingsPath,
            [&](IniSettings& settings) {
                renamed.clear();
                outcome = writeLibraryChanges(settings, tuningLibraryKey, changes, ownNames);
            },
            SettingsFailureNotice::CallerTells);
        zoza::forgetStoredLibrary(settingsPath, tuningLibraryKey);
        if (saved && outcome == LibraryWrite::Written) {
            library = loadTuningLibrary(settingsPath);
            if (!renamed.isEmpty())
                QMessageBox::information(this, libraryTitle, renamed.join(QLatin1Char('\n')),
                                         QMessageBox::Ok);
            return true;
        }
        if (outcome == LibraryWrite::TooLarge)
            QMessageBox::warning(this, libraryTitle,
                                 zoza::libraryTooLargeMessage(QStringLiteral("tuning library")),
                                 QMessageBox::Ok);
        else if (outcome == LibraryWrite::Unreadable)
            refuseUnreadableLibrary();
        else
            QMessageBox::warning(this, libraryTitle,
                                 QStringLiteral("Could not save the tuning library to your settings file: ") +
                                     saved.reason,
                                 QMessageBox::Ok);
        return false;
    }
    QMessageBox::warning(this, libraryTitle,
                         QStringLiteral("Could not save the tuning library to your settings file."),
                         QMessageBox::Ok);
    return false;
}

void AddTrackPropertiesDialog::deleteSavedTuning()
{
    const int idx = currentLibraryIndex(presetBox);
    if (idx < 0 || idx >= int(library.size()))
        return;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QStringLiteral("Delete Tuning"),
                              QStringLiteral("Delete saved tuning \"%1\"?")
                                  .arg(entryText(library[size_t(idx)], doc::tuningPreset::name)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    LibraryChanges changes;
    changes.base.push_back(library[size_t(idx)]);
    if (!saveTuningLibrary(changes))
        return;
    fillTuningPresets();
    if (tuningLibraryChanged)
        tuningLibraryChanged();
}

} // namespace zoza
