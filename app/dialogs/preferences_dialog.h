#pragma once

// The preferences dialog: the user's Preferences on pages chosen from a
// category list, a search that filters every page, live preview of each
// change through the owner's callbacks, and OK and Cancel.
//
// Every change is collected into editedPreferences and handed at once to
// onApply; Cancel calls onRevert when anything was applied and deletes the
// patch files imported meanwhile. OK writes the keys of the settings the
// pages changed from what the dialog opened with, and no other (so what the
// window or another window wrote meanwhile stays), and the "Shortcuts/" keys
// of the embedded shortcuts page.
//
// Widgets carry fixed object names; the search turns them into words
// ("CheckUpdatesOnStartup" reads "Check Updates On Startup"), so a setting is
// found by its name as well as by its visible texts.

#include "patch_library.h"
#include "preferences.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class DefaultScoreInformationEditor;

namespace zoza::dialogs {
class Shortcuts;
}

class PreferencesDialog : public QDialog
{
public:
    PreferencesDialog(const Preferences& preferences, const QString& settingsFile,
                      const QList<QString>& midiOutputDevices, const QString& assetsFolder, QWidget* parent);
    ~PreferencesDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

    // Registers a page: a category item (under `parent` or top level) and the
    // page in the stack, in a scroll area when `scrollable`.
    QTreeWidgetItem* addPage(const QString& title, QWidget* page, QTreeWidgetItem* parent, bool scrollable);
    // Adds the keyboard shortcuts editor as the page "Shortcuts".
    void addShortcuts(const QHash<QString, QAction*>& actions);
    // Applies the search text to every page and the category list.
    void findSetting();
    void selectPage(QTreeWidgetItem* item);
    // Writes a record into the widgets (only those visible relative to the
    // dialog when `visibleOnly`).
    void setValues(const Preferences& values, bool visibleOnly);
    // The built-in defaults into every widget (`all`) or the visible ones.
    void restoreDefaults(bool all);
    // editedPreferences from the widgets.
    void collectValues();
    // The OK step: false (dialog stays open) on a conflict or a failed save.
    bool saveAndAccept();

    // The owner's callbacks; each may stay unset.
    std::function<void()> onCheckForUpdates;
    std::function<void()> onApply;
    std::function<void()> onRevert;
    std::function<void(const QString& device)> onListenDevice;
    std::function<void(int note, int velocity)> onListenMetronome;

    struct PageEntry {
        QTreeWidgetItem* item = nullptr;
        QWidget* page = nullptr;
        QWidget* stacked = nullptr;
        QScrollArea* scrollArea = nullptr;
    };

    struct ScoreFontRow {
        QComboBox* family = nullptr;
        QSpinBox* size = nullptr;
        QComboBox* bold = nullptr;
        QComboBox* italic = nullptr;
        QPushButton* color = nullptr;
        QColor value;
    };

    struct ColorButton {
        QPushButton* button = nullptr;
        QColor value;
    };

    Preferences initialPreferences;
    QString settingsFile;
    QList<QString> outputDeviceNames; // the devices the output lists offer
    PatchLibrary patchLibrary;
    QSet<QString> existingPatchFiles;
    QSet<QString> importedPatchFiles;
    bool modified = false;
    bool updating = false;
    std::function<void()> changed;
    Preferences editedPreferences;
    // The keys OK wrote, with their values.
    QList<std::pair<QString, QVariant>> savedChanges;
    zoza::dialogs::Shortcuts* shortcuts = nullptr;
    DefaultScoreInformationEditor* scoreInformationDefaults = nullptr;

    // The frame.
    QTreeWidget* categoryTree = nullptr;
    QLabel* categoryTitle = nullptr;
    QStackedWidget* pageStack = nullptr;
    QWidget* noMatchPage = nullptr;
    QLineEdit* searchEdit = nullptr;
    QLabel* matchLabel = nullptr;
    QList<PageEntry> pages;
    QSet<QTreeWidgetItem*> visibleItems;

    // "General"
    QCheckBox* reopenLastFile = nullptr;
    QCheckBox* automaticBackup = nullptr;
    QSpinBox* undoCache = nullptr;
    QCheckBox* checkUpdates = nullptr;
    // "Appearance"
    QButtonGroup* appearanceGroup = nullptr;
    QButtonGroup* iconSizeGroup = nullptr;
    QButtonGroup* timelineGroup = nullptr;
    // "Fonts"
    std::array<ScoreFontRow, 8> fontRows;
    // "Score"
    QButtonGroup* notationGroup = nullptr;
    QButtonGroup* transpositionGroup = nullptr;
    QComboBox* fixedTransposition = nullptr;
    QComboBox* zoom = nullptr;
    QSpinBox* noteSpacing = nullptr;
    QSpinBox* progressiveScaling = nullptr;
    QCheckBox* autoMultitrack = nullptr;
    QCheckBox* showSidebar = nullptr;
    QCheckBox* showDynamics = nullptr;
    // "Autoscroll"
    QCheckBox* followPlayback = nullptr;
    QButtonGroup* scrollModeGroup = nullptr;
    // "Colors and playhead"
    ColorButton paperColor, textColor, staffColor, playheadColor;
    QComboBox* playheadThickness = nullptr;
    // "Audio"
    QCheckBox* previewNotes = nullptr;
    // "MIDI Outputs", ports 1 to 4
    std::array<QComboBox*, 4> outputDevices{};
    std::array<QComboBox*, 4> patchLists{};
    std::array<QSpinBox*, 4> delays{};
    std::array<QPushButton*, 4> listenButtons{};
    std::array<QString, 4> lastPatches;
    // "MIDI Inputs"
    QCheckBox* midiInputEnabled = nullptr;
    QComboBox* midiInputDevice = nullptr;
    QSpinBox* midiInputSensitivity = nullptr;
    QComboBox* midiInputChannels = nullptr;
    // "Metronome", index 0 the accented click
    std::array<QSpinBox*, 2> metronomeNotes{};
    std::array<QSpinBox*, 2> metronomeVelocities{};
    // "Piano Roll"
    QSpinBox* alternateTrackOpacity = nullptr;
    ColorButton keyStripeColor, scaleStripeColor;
    QSpinBox* keyStripeOpacity = nullptr;
    QSpinBox* scaleStripeOpacity = nullptr;
    // "Mouse wheel shortcuts": horizontal zoom, vertical zoom, horizontal
    // scroll, vertical scroll; the four gestures shown are always different.
    std::array<QComboBox*, 4> wheelLists{};
    std::array<QCheckBox*, 4> wheelInverts{};
    std::array<int, 4> wheelGestures{};

private:
    // The live apply, installed as `changed`.
    void liveApply();
    bool valuesComplete() const;
    void importPatch(int port);

    // Page builders.
    std::pair<QTreeWidgetItem*, QVBoxLayout*> addPreferencesPage(const QString& title);
    QCheckBox* makeCheckBox(const QString& text, const char* objectName, QVBoxLayout* layout);
    QVBoxLayout* addGroup(const QString& title, QVBoxLayout* parent);
    QButtonGroup* addChoiceGroup(const QString& title, const QString& objectName, const QStringList& options,
                                 QVBoxLayout* parent);
    void buildGeneralPages();
    void buildFontsPage();
    void buildPlaybackPages();
    void buildPianoRollPages();

    // Value helpers honouring the `visibleOnly` of the running setValues.
    void selectData(QComboBox* combo, const QVariant& value, bool addMissing);
    void showColor(ColorButton& color, const QColor& value);
    void pickColor(ColorButton& color);
    void setWheelGestures(const Preferences& values);
    bool writes(const QWidget* widget) const;
    bool limitToVisible = false;
};
