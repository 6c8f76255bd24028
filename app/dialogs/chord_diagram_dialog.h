#pragma once

// The chord of a beat: its spelling (root, quality, extension, alterations,
// omitted degrees, bass and inversion), its name and its diagram, with the
// voicings of the spelling, the other names of the diagram, the chords used
// in the score and the user's chord library. The result is one Chord object
// of the score document, or null to remove the chord.

#include "effect_dialog_base.h"

#include "chords.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class ChordDiagramPreview;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QTimer;
class QToolButton;

class ChordDiagramDialog : public EffectDialogBase
{
public:
    // `stringCount` is limited to 1..7 and `fretCount` to 5..99. A tuning
    // longer than the shown strings is cut to them; a shorter one is replaced
    // by the first strings of a seven-string guitar. `usedChords` is an array
    // of the score's Chord objects; an empty `settingsPath` keeps the library
    // in memory only.
    ChordDiagramDialog(const zoza::Json& chordValue, int stringCount, QWidget* parent,
                       const std::vector<int>& tuning, int offset, const zoza::Json& usedChords,
                       QString settingsPath, int fretCount, int displayTransposition);
    ~ChordDiagramDialog() override;

    // Runs a pending voicing search first, then the base's rule; saves the
    // library unless the stored one could not be read.
    void accept() override;
    zoza::Json effect() const override;

    // The spelling the controls show, with "sharp" and the omissions of the
    // working chord.
    zoza::chords::Definition definitionFromControls() const;
    // The handler of every spelling control: applies the spelling rules,
    // writes the spelling into the chord, renames it and starts the search.
    void spellingChanged(bool keepOmissions);
    // Takes over a chosen chord (solution, alternative name, used or library
    // chord); with `syncSpelling` the spelling controls follow it.
    void loadChord(const zoza::Json& source, bool syncSpelling);
    void setChordName(const QString& text);
    // Fills the solutions with the voicings of the current spelling and
    // applies the first one.
    void searchSolutions();
    // Lists every spelling whose tones are exactly those the diagram sounds.
    void findAlternativeNames();
    // Brings the diagram, its string, barre and finger controls in line with
    // the working chord.
    void refreshDiagramControls();
    void refreshLibraryList();
    void toggleBarre(int index, bool checked);
    void showFingeringMenu(int string, QPoint globalPos);
    void setFretFromPreview(int string, int fret);
    void setBarreFromPreview(int fromString, int toString, int fret);
    // The MIDI pitches the diagram sounds, string 1 first.
    std::vector<int> soundingPitches() const;
    // The Listen button.
    void listen();

    // The working chord; every control edits it.
    zoza::Json chord;
    zoza::Json library = zoza::Json::array();
    std::vector<zoza::Json> solutions;
    std::vector<int> tuning;
    int stringCount = 6;
    int offset = 0;
    int fretCount = 24;
    int displayTransposition = 0;
    QString settingsPath;
    bool updating = true;
    bool cleared = false;
    // Set when the stored library could not be read: it is then neither
    // shown nor overwritten, and the user is told once.
    bool libraryUnreadable = false;
    QTimer* searchTimer = nullptr;
    std::function<void(const std::vector<int>&)> audition;

    QListWidget* rootList = nullptr;
    QListWidget* qualityList = nullptr;
    QListWidget* extensionList = nullptr;
    QListWidget* tonalityList = nullptr;
    QListWidget* fifthList = nullptr;
    QListWidget* ninthList = nullptr;
    QListWidget* eleventhList = nullptr;
    QCheckBox* addBox = nullptr;
    QToolButton* sharpButton = nullptr;
    QToolButton* flatButton = nullptr;
    QButtonGroup* complexityGroup = nullptr;
    QComboBox* inversionCombo = nullptr;
    QComboBox* bassCombo = nullptr;
    std::array<QCheckBox*, 7> degreeBoxes{};
    std::array<QLabel*, 7> degreeLabels{};
    QLineEdit* nameEdit = nullptr;
    QLabel* solutionCountLabel = nullptr;
    QListWidget* solutionsList = nullptr;
    QLabel* omissionsHint = nullptr;
    QListWidget* alternativeNamesList = nullptr;
    QListWidget* usedList = nullptr;
    QListWidget* libraryList = nullptr;
    QCheckBox* useDiagramBox = nullptr;
    QCheckBox* fingeringBox = nullptr;
    ChordDiagramPreview* diagramPreview = nullptr;
    QList<QSpinBox*> stringSpins;
    QList<QToolButton*> fingerButtons;
    std::array<QCheckBox*, 5> barreBoxes{};
    QSpinBox* firstFretSpin = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void markEdit();
    void syncSpellingControls();
    void updateDegreeControls(const zoza::chords::Definition& definition, bool blockSignals);
    void rootChanged(int row);
    void inversionChanged(int index);
    void setSharpNames(bool sharp);
    void chooseItem(QListWidgetItem* item);
    void writeFret(int string, int fret);
    void buildControls();
    void loadLibrary();
    void saveLibrary() const;
    void fillUsedList(const zoza::Json& usedChords);

    // The stored entries the dialog shows (those for its string count) as
    // read, and for each entry of `library` its index there (-1: added).
    // OK applies what the dialog did with them to the library as it is
    // stored then: what another window stored meanwhile stays, and so do
    // the entries for other string counts.
    zoza::Json libraryBase = zoza::Json::array();
    std::vector<int> libraryOrigins;
};
