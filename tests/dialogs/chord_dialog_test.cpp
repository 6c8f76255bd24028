// The chord dialog: the voicing search and its ranking, the spelling rules,
// the alternative names, the diagram's hit test and edits, Listen, and the
// user chord library with its stored form.

#include "chord_diagram_dialog.h"
#include "chord_diagram_preview.h"
#include "chords.h"
#include "document_access.h"
#include "shell/shell_test_app.h"
#include "support/running_copy.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <vector>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

const std::vector<int> standardTuning{64, 59, 55, 50, 45, 40};

std::vector<int> frets(const Json& chord)
{
    return chord.at(doc::chord::strings).get<std::vector<int>>();
}

class ChordDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication("chord_dialog_test"); }

    std::unique_ptr<ChordDiagramDialog> open(const Json& chord = nullptr, int strings = 6,
                                             std::vector<int> tuning = standardTuning, int transposition = 0,
                                             const QString& settings = QString(), const Json& used = Json::array())
    {
        return std::make_unique<ChordDiagramDialog>(chord, strings, nullptr, tuning, 0, used, settings, 24,
                                                    transposition);
    }

    // Picks a spelling through the controls and runs the pending search.
    static void spell(ChordDiagramDialog& dialog, int root, int quality)
    {
        dialog.rootList->setCurrentRow(root);
        dialog.qualityList->setCurrentRow(quality);
        dialog.searchTimer->stop();
        dialog.searchSolutions();
    }
};

TEST_F(ChordDialog, ANewChordOpensAsCMajorWithItsBestVoicingApplied)
{
    auto dialog = open();
    EXPECT_EQ(dialog->nameEdit->text(), "Cmaj");
    EXPECT_FALSE(dialog->modified);
    ASSERT_FALSE(dialog->solutions.empty());
    EXPECT_EQ(dialog->solutionsList->count(), int(dialog->solutions.size()));
    EXPECT_EQ(dialog->solutionCountLabel->text(), QStringLiteral("1/%1").arg(dialog->solutions.size()));
    // The open C shape ranks first.
    EXPECT_EQ(frets(dialog->chord), (std::vector<int>{0, 1, 0, 2, 3, -1}));
    dialog->accept();
    const Json& result = dialog->result;
    EXPECT_TRUE(result.at(doc::chord::newFormat).get<bool>());
    EXPECT_TRUE(result.at(doc::chord::show).get<bool>());
    EXPECT_EQ(result.at(doc::chord::name), "Cmaj");
    EXPECT_EQ(frets(result), (std::vector<int>{0, 1, 0, 2, 3, -1}));
}

TEST_F(ChordDialog, VoicingsOfCommonChordsRankTheFamiliarShapeFirst)
{
    struct Case {
        int root, quality;
        const char* name;
        std::vector<int> first;
    };
    const Case cases[] = {
        {7, 0, "Gmaj", {3, 0, 0, 0, 2, 3}},
        {9, 4, "Amin", {0, 1, 2, 2, 0, -1}},
        {4, 4, "Emin", {0, 0, 0, 2, 2, 0}},
        {2, 1, "D7", {2, 1, 2, 0, -1, -1}},
    };
    auto dialog = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spell(*dialog, c.root, c.quality);
        EXPECT_EQ(dialog->nameEdit->text(), QString::fromLatin1(c.name));
        ASSERT_FALSE(dialog->solutions.empty());
        EXPECT_EQ(frets(dialog->solutions.front()), c.first);
        EXPECT_EQ(frets(dialog->chord), c.first);
        // Every solution is spelled as shown and named after the edit.
        for (const Json& solution : dialog->solutions)
            EXPECT_EQ(zoza::chords::readDefinition(solution).root, c.root);
    }
}

TEST_F(ChordDialog, TheSearchLooksForSoundingShapesOfTheDisplayedSpelling)
{
    // Shown two semitones up: a D spelling finds the C shapes.
    auto dialog = open(nullptr, 6, standardTuning, 2);
    spell(*dialog, 2, 0);
    ASSERT_FALSE(dialog->solutions.empty());
    EXPECT_EQ(frets(dialog->chord), (std::vector<int>{0, 1, 0, 2, 3, -1}));
    EXPECT_EQ(zoza::chords::readDefinition(dialog->chord).root, 2);
    EXPECT_EQ(dialog->alternativeNamesList->item(0)->text(), "Dmaj");
}

TEST_F(ChordDialog, SpellingRulesFollowTheQuality)
{
    auto dialog = open();
    dialog->qualityList->setCurrentRow(12); // dim
    EXPECT_FALSE(dialog->extensionList->isEnabled());
    EXPECT_FALSE(dialog->fifthList->isEnabled());
    EXPECT_EQ(dialog->nameEdit->text(), "Cdim");
    EXPECT_TRUE(dialog->modified);

    dialog->qualityList->setCurrentRow(3); // 6
    dialog->extensionList->setCurrentRow(1);
    EXPECT_TRUE(dialog->addBox->isChecked());
    EXPECT_FALSE(dialog->addBox->isEnabled());
    dialog->qualityList->setCurrentRow(1); // 7
    EXPECT_FALSE(dialog->addBox->isChecked());
    EXPECT_EQ(dialog->nameEdit->text(), "C9");

    // "Inversion #5" on a triad takes the last tone, the fifth.
    dialog->qualityList->setCurrentRow(0);
    dialog->extensionList->setCurrentRow(0);
    dialog->inversionCombo->setCurrentIndex(5);
    EXPECT_EQ(dialog->bassCombo->currentIndex(), 7);
    EXPECT_EQ(dialog->nameEdit->text(), "Cmaj/G");

    // The "User" root stops the search; a root again brings the bass back.
    dialog->rootList->setCurrentRow(12);
    EXPECT_EQ(dialog->solutionCountLabel->text(), "0/0");
    EXPECT_EQ(dialog->solutionsList->count(), 0);
    EXPECT_FALSE(dialog->searchTimer->isActive());
    EXPECT_FALSE(dialog->qualityList->isEnabled());
    dialog->rootList->setCurrentRow(5);
    EXPECT_TRUE(dialog->qualityList->isEnabled());
    EXPECT_EQ(dialog->bassCombo->currentIndex(), 5);
    EXPECT_TRUE(dialog->searchTimer->isActive());

    // OK right after a change applies the new spelling's first voicing.
    dialog->accept();
    EXPECT_EQ(dialog->result.at(doc::chord::name), "Fmaj");
    EXPECT_EQ(zoza::chords::readDefinition(dialog->result).root, 5);
    EXPECT_NE(frets(dialog->result), (std::vector<int>{0, 1, 0, 2, 3, -1}));
}

TEST_F(ChordDialog, TooManyTonesForTheStringsAskForOmissions)
{
    auto dialog = open(nullptr, 4, {67, 62, 57, 52});
    dialog->qualityList->setCurrentRow(1);
    dialog->extensionList->setCurrentRow(3); // C13: seven tones
    dialog->searchTimer->stop();
    dialog->searchSolutions();
    EXPECT_FALSE(dialog->omissionsHint->isHidden());
    EXPECT_TRUE(dialog->solutions.empty());
    for (int degree : {2, 4, 5})
        dialog->degreeBoxes[size_t(degree)]->click();
    dialog->searchTimer->stop();
    dialog->searchSolutions();
    EXPECT_TRUE(dialog->omissionsHint->isHidden());
}

TEST_F(ChordDialog, AlternativeNamesListEverySpellingOfTheSoundingTones)
{
    Json chord = zoza::chords::newChordObject(6);
    auto dialog = open(chord);
    auto names = [&] {
        QStringList list;
        for (int i = 0; i < dialog->alternativeNamesList->count(); ++i)
            list << dialog->alternativeNamesList->item(i)->text();
        return list;
    };
    EXPECT_TRUE(names().isEmpty()); // nothing sounds

    // C major over E: the C spelling comes first, then E minor with a raised fifth.
    Json shape = chord;
    shape[doc::chord::strings] = Json::array({0, 1, 0, 2, -1, 0});
    dialog->loadChord(shape, false);
    ASSERT_GE(names().size(), 2);
    EXPECT_EQ(names().first(), "Cmaj/E");
    EXPECT_TRUE(names().contains("Emin/5+"));

    // One note: only the root-and-fifth chord without its fifth.
    shape[doc::chord::strings] = Json::array({-1, -1, -1, -1, 3, -1});
    dialog->loadChord(shape, false);
    EXPECT_EQ(names(), QStringList{"C5 (no5)"});

    // Picking a name respells the chord and keeps its diagram.
    shape[doc::chord::strings] = Json::array({0, 1, 0, 2, 3, -1});
    dialog->loadChord(shape, false);
    const int row = names().indexOf("Emin/5+/C");
    ASSERT_GE(row, 0);
    emit dialog->alternativeNamesList->itemClicked(dialog->alternativeNamesList->item(row));
    EXPECT_EQ(dialog->rootList->currentRow(), 4);
    EXPECT_EQ(dialog->qualityList->currentRow(), 4);
    EXPECT_EQ(dialog->fifthList->currentRow(), 2);
    EXPECT_EQ(dialog->bassCombo->currentIndex(), 0);
    EXPECT_EQ(dialog->nameEdit->text(), "Emin/5+/C");
    EXPECT_EQ(frets(dialog->chord), (std::vector<int>{0, 1, 0, 2, 3, -1}));
}

TEST_F(ChordDialog, HitTestFollowsThePaintedLayout)
{
    ChordDiagramPreview preview;
    preview.resize(200, 200);
    // cell = min((200 - 26 - 36) / 5, (200 - 32) / 5) = 27.6; strings from x = 173 (1) to 35 (6).
    struct Case {
        QPointF at;
        int string, fret;
    };
    const Case cases[] = {
        {{173, 30}, 0, 0},   {{35, 36 + 27.6 * 2 + 5}, 5, 3}, {{173 - 27.6 * 2.4, 40}, 2, 1},
        {{173, 10}, -1, -1}, {{173, 36 + 27.6 * 5 + 1}, -1, -1}, {{173 + 27.6 * 0.6, 60}, -1, -1},
        {{35 - 27.6 * 0.6, 60}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x());
        EXPECT_EQ(preview.hitTest(c.at), std::make_pair(c.string, c.fret));
    }
    // Rows count from the first fret; without fingering or tuning the bottom
    // band shrinks to 10 and the cells grow.
    preview.chord[doc::chord::firstFret] = 5;
    preview.showFingering = false;
    // cell = (200 - 10 - 36) / 5 = 30.8; strings from x = 181 to 27.
    EXPECT_EQ(preview.hitTest({181, 36 + 30.8 * 4.5}), std::make_pair(0, 9));
    EXPECT_EQ(preview.hitTest({27, 36 + 30.8 * 0.5}), std::make_pair(5, 5));
    // One string: the band's width is one cell, and only its right edge is a string.
    preview.chord[doc::chord::strings] = Json::array({-1});
    EXPECT_EQ(preview.hitTest({119, 60}).first, 0);
    EXPECT_EQ(preview.hitTest({89, 60}).first, -1);
    EXPECT_EQ(preview.hitTest({150, 60}).first, -1);
}

TEST_F(ChordDialog, ClicksAndDragsOnTheDiagramEditTheShape)
{
    Json chord = zoza::chords::newChordObject(6);
    auto dialog = open(chord);
    ChordDiagramPreview* preview = dialog->diagramPreview;
    preview->resize(200, 200);
    auto stringX = [](int index) { return int(173 - 27.6 * index); };
    auto fretY = [](int row) { return int(36 + 27.6 * (row + 0.5)); };
    auto click = [&](QPoint at) {
        QTest::mousePress(preview, Qt::LeftButton, {}, at);
        QTest::mouseRelease(preview, Qt::LeftButton, {}, at);
    };
    // Above the nut a muted string opens, and mutes again.
    click({stringX(4), 28});
    EXPECT_EQ(frets(dialog->chord)[4], 0);
    EXPECT_TRUE(dialog->modified);
    click({stringX(4), 28});
    EXPECT_EQ(frets(dialog->chord)[4], -1);
    // A click sets a dot, another fret moves it, a click on the dot mutes.
    click({stringX(1), fretY(0)});
    EXPECT_EQ(frets(dialog->chord)[1], 1);
    click({stringX(1), fretY(2)});
    EXPECT_EQ(frets(dialog->chord)[1], 3);
    EXPECT_EQ(dialog->stringSpins[1]->value(), 3);
    click({stringX(1), fretY(2)});
    EXPECT_EQ(frets(dialog->chord)[1], -1);
    // A drag along fret 3 from string 6 to string 1 bars the fret.
    QTest::mousePress(preview, Qt::LeftButton, {}, {stringX(5), fretY(2)});
    QTest::mouseRelease(preview, Qt::LeftButton, {}, {stringX(0), fretY(2)});
    EXPECT_EQ(frets(dialog->chord), (std::vector<int>(6, 3)));
    const Json& barres = dialog->chord.at(doc::chord::barres);
    ASSERT_EQ(barres.size(), 1u);
    EXPECT_EQ(barres[0].at(doc::barre::fret), 3);
    EXPECT_TRUE(dialog->barreBoxes[2]->isChecked());
    // A drag to another fret is a click on the pressed string.
    QTest::mousePress(preview, Qt::LeftButton, {}, {stringX(5), fretY(2)});
    QTest::mouseRelease(preview, Qt::LeftButton, {}, {stringX(0), fretY(4)});
    EXPECT_EQ(frets(dialog->chord), (std::vector<int>{3, 3, 3, 3, 3, -1}));
}

TEST_F(ChordDialog, BarreBoxesAndTheFingeringMenu)
{
    Json chord = zoza::chords::newChordObject(6);
    chord[doc::chord::strings] = Json::array({1, 1, 2, 3, -1, -1});
    chord[doc::chord::fingerings] = Json::array({zoza::chords::enumObject("Fingering", 1)});
    auto dialog = open(chord);
    // Fret 3 is reached by one string only: no barre there.
    dialog->barreBoxes[2]->click();
    EXPECT_TRUE(dialog->chord.at(doc::chord::barres).empty());
    EXPECT_FALSE(dialog->barreBoxes[2]->isChecked());
    dialog->barreBoxes[0]->click();
    ASSERT_EQ(dialog->chord.at(doc::chord::barres).size(), 1u);
    EXPECT_EQ(dialog->chord.at(doc::chord::barres)[0],
              (Json{{"$type", "Barre"}, {"fret", 1}, {"start", 4}, {"end", 1}}));
    dialog->barreBoxes[0]->click();
    EXPECT_TRUE(dialog->chord.at(doc::chord::barres).empty());

    // The menu pads the fingers to seven and sets the chosen one.
    auto choose = [](const QString& text) {
        QTimer::singleShot(0, [text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (action->text() == text)
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
    };
    choose("T");
    dialog->fingerButtons[3]->click();
    const Json& fingers = dialog->chord.at(doc::chord::fingerings);
    ASSERT_EQ(fingers.size(), 7u);
    EXPECT_EQ(fingers[3].at("value"), 0);
    EXPECT_EQ(dialog->fingerButtons[3]->text(), "T");
    choose("None");
    dialog->fingerButtons[0]->click();
    EXPECT_EQ(dialog->chord.at(doc::chord::fingerings)[0].at("value"), -2);
    EXPECT_EQ(dialog->fingerButtons[0]->text(), QStringLiteral("\u00B7"));
}

TEST_F(ChordDialog, ListenSoundsEachStringAtItsOwnPitch)
{
    // Seven strings, the lowest one played: each fret sits on its own string.
    const std::vector<int> sevenStrings{64, 59, 55, 50, 45, 40, 35};
    Json chord = zoza::chords::newChordObject(7);
    chord[doc::chord::strings] = Json::array({0, 1, 0, 2, 3, -1, 3});
    auto dialog = std::make_unique<ChordDiagramDialog>(chord, 7, nullptr, sevenStrings, 2, Json::array(),
                                                       QString(), 24, 0);
    std::vector<int> heard;
    dialog->findChild<QPushButton*>("ChordAudition")->click(); // unbound: nothing
    dialog->audition = [&](const std::vector<int>& pitches) { heard = pitches; };
    dialog->findChild<QPushButton*>("ChordAudition")->click();
    EXPECT_EQ(heard, (std::vector<int>{66, 62, 57, 54, 50, 40}));
}

TEST_F(ChordDialog, StringCountsAndTuningsTheDiagramCannotShow)
{
    // An eight-string track keeps its own tuning for the seven shown strings.
    const std::vector<int> eight{64, 59, 55, 50, 45, 40, 35, 30};
    auto wide = open(nullptr, 8, eight);
    EXPECT_EQ(wide->stringCount, 7);
    EXPECT_EQ(wide->tuning, (std::vector<int>{64, 59, 55, 50, 45, 40, 35}));
    const std::vector<int> lowered{62, 57, 53, 48, 43, 38, 33, 28};
    auto drop = open(nullptr, 8, lowered);
    EXPECT_EQ(drop->tuning, (std::vector<int>(lowered.begin(), lowered.begin() + 7)));
    EXPECT_EQ(frets(drop->chord).size(), 7u);
    // A tuning shorter than the strings falls back to a guitar's.
    auto shortTuning = open(nullptr, 0, {});
    EXPECT_EQ(shortTuning->stringCount, 1);
    EXPECT_EQ(shortTuning->tuning, std::vector<int>{64});
}

TEST_F(ChordDialog, UnchangedOldNamedAndClearedResults)
{
    Json old = zoza::chords::namedChordObject("Am", 6);
    auto unchanged = open(old);
    EXPECT_TRUE(unchanged->chord.at(doc::chord::newFormat).get<bool>());
    EXPECT_FALSE(unchanged->useDiagramBox->isChecked());
    unchanged->accept();
    EXPECT_EQ(unchanged->result, old);

    auto named = open();
    named->useDiagramBox->click();
    named->nameEdit->setText(QString(30, QLatin1Char('x')));
    named->accept();
    EXPECT_EQ(named->result, zoza::chords::namedChordObject(std::string(22, 'x'), 6));

    auto cleared = open(old);
    cleared->findChild<QPushButton*>("ChordClear")->click();
    EXPECT_EQ(cleared->QDialog::result(), QDialog::Accepted);
    EXPECT_TRUE(cleared->result.is_null());
}

class ChordLibrary : public ChordDialog
{
protected:
    QString settingsPath() const { return home.path() + QStringLiteral("/settings.ini"); }
    QString stored() const
    {
        return QSettings(settingsPath(), QSettings::IniFormat).value("Chords/Library").toString();
    }
    QTemporaryDir home;
};

TEST_F(ChordLibrary, ChordsKeptInTheLibraryComeBackInTheNextDialog)
{
    // An entry of a seven-string track is not shown here but survives.
    const Json sevenString = zoza::chords::newChordObject(7);
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Chords/Library", QString::fromStdString(Json::array({sevenString}).dump()));
    }
    auto first = open(nullptr, 6, standardTuning, 0, settingsPath());
    EXPECT_EQ(first->libraryList->count(), 0);
    auto button = [&](ChordDiagramDialog& dialog, const QString& tip) {
        for (auto* b : dialog.findChildren<QToolButton*>())
            if (b->toolTip() == tip)
                return b;
        return static_cast<QToolButton*>(nullptr);
    };
    button(*first, "Add chord to library")->click();
    spell(*first, 9, 4);
    first->useDiagramBox->click(); // name only
    button(*first, "Add chord to library")->click();
    ASSERT_EQ(first->libraryList->count(), 2);
    EXPECT_EQ(first->libraryList->currentRow(), 1);
    button(*first, "Move library chord down")->click(); // on the last row: nothing
    button(*first, "Move library chord up")->click();
    EXPECT_EQ(first->libraryList->item(0)->text(), "Amin");
    EXPECT_EQ(first->libraryList->currentRow(), 0);
    first->reject();
    EXPECT_EQ(stored(), QString::fromStdString(Json::array({sevenString}).dump())); // Cancel saves nothing
    first->accept();

    auto second = open(nullptr, 6, standardTuning, 0, settingsPath());
    ASSERT_EQ(second->libraryList->count(), 2);
    EXPECT_EQ(second->library[0], zoza::chords::namedChordObject("Amin", 6));
    EXPECT_EQ(second->library[1].at(doc::chord::name), "Cmaj");
    // Picking the name-only chord unchecks "Use diagram".
    emit second->libraryList->itemClicked(second->libraryList->item(0));
    EXPECT_FALSE(second->useDiagramBox->isChecked());
    emit second->libraryList->itemClicked(second->libraryList->item(1));
    EXPECT_TRUE(second->useDiagramBox->isChecked());
    EXPECT_EQ(frets(second->chord), (std::vector<int>{0, 1, 0, 2, 3, -1}));
    second->libraryList->setCurrentRow(1);
    button(*second, "Remove library chord")->click();
    EXPECT_EQ(second->libraryList->currentRow(), 0);
    second->accept();
    // The seven-string entry, which neither dialog showed, keeps its place.
    const Json saved = Json::parse(stored().toStdString());
    EXPECT_EQ(saved, Json::array({sevenString, zoza::chords::namedChordObject("Amin", 6)}));

    auto seven = open(nullptr, 7, {64, 59, 55, 50, 45, 40, 35}, 0, settingsPath());
    EXPECT_EQ(seven->libraryList->count(), 1);
}

// The user adds a chord and moves it above a stored one: opened again, the
// dialog shows them in that order. Another window that adds a chord of its
// own meanwhile, and moves it up too, keeps its order as well.
TEST_F(ChordLibrary, AnAddedChordMovedAboveAStoredOneKeepsItsPlace)
{
    const Json stored = zoza::chords::namedChordObject("Stored", 6);
    const Json sevenString = zoza::chords::newChordObject(7); // not shown, kept in its place
    const auto clickTool = [](ChordDiagramDialog& dialog, const QString& tip) {
        for (auto* button : dialog.findChildren<QToolButton*>())
            if (button->toolTip() == tip)
                return button->click();
        FAIL() << "no button " << tip.toStdString();
    };
    // Adds a chord under `name`, moves it to the top of the list and presses OK.
    const auto addOnTop = [&](ChordDiagramDialog& dialog, const QString& name) {
        dialog.nameEdit->setText(name);
        clickTool(dialog, "Add chord to library");
        while (dialog.libraryList->currentRow() > 0)
            clickTool(dialog, "Move library chord up");
        ASSERT_EQ(dialog.libraryList->item(0)->text(), name);
        dialog.findChild<QDialogButtonBox*>("EffectButtons")->button(QDialogButtonBox::Ok)->click();
        ASSERT_EQ(dialog.QDialog::result(), QDialog::Accepted);
    };
    struct Case {
        const char* name;
        bool otherWindow;
        QStringList shown;
    };
    const Case cases[] = {
        {"no other window", false, {"Mine", "Stored"}},
        // Each window's chord stays above "Stored"; the other window's chord,
        // stored first, keeps its place.
        {"another window adds a chord meanwhile", true, {"Theirs", "Mine", "Stored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings(settingsPath(), QSettings::IniFormat)
            .setValue("Chords/Library", QString::fromStdString(Json::array({sevenString, stored}).dump()));
        auto mine = open(nullptr, 6, standardTuning, 0, settingsPath());
        if (c.otherWindow) {
            auto theirs = open(nullptr, 6, standardTuning, 0, settingsPath());
            addOnTop(*theirs, "Theirs");
        }
        addOnTop(*mine, "Mine");

        auto again = open(nullptr, 6, standardTuning, 0, settingsPath());
        QStringList shown;
        for (int row = 0; row < again->libraryList->count(); ++row)
            shown << again->libraryList->item(row)->text();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(Json::parse(this->stored().toStdString()).at(0), sevenString);
    }
}

// Runs only in a copy of this program that the test below starts: the chord
// dialog of one window, which adds a chord named as the test says once the
// test tells it to, and is closed with OK.
TEST_F(ChordLibrary, DISABLED_TheDialogOfOneWindowAddsAChord)
{
    const QString path = qEnvironmentVariable("ZOZA_CHORD_COPY_SETTINGS");
    ASSERT_FALSE(path.isEmpty());
    auto dialog = open(nullptr, 6, standardTuning, 0, path);
    ASSERT_EQ(tellAndWait("open"), "add");
    dialog->nameEdit->setText(qEnvironmentVariable("ZOZA_CHORD_COPY_NAME"));
    for (auto* button : dialog->findChildren<QToolButton*>())
        if (button->toolTip() == "Add chord to library")
            button->click();
    dialog->findChild<QDialogButtonBox*>("EffectButtons")->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog->QDialog::result(), QDialog::Accepted);
}

// Two windows (two running copies of the program) have the chord dialog
// open on the same library, and each adds a chord: the library keeps both,
// and what it held before.
TEST_F(ChordLibrary, ChordsAddedInTwoWindowsAreBothKept)
{
    const Json before = zoza::chords::namedChordObject("Before", 6);
    QSettings(settingsPath(), QSettings::IniFormat)
        .setValue("Chords/Library", QString::fromStdString(Json::array({before}).dump()));
    std::vector<std::unique_ptr<RunningCopy>> windows;
    for (const char* name : {"Alpha", "Beta"})
        windows.push_back(std::make_unique<RunningCopy>(
            "ChordLibrary.DISABLED_TheDialogOfOneWindowAddsAChord",
            std::vector<std::pair<QString, QString>>{{"ZOZA_CHORD_COPY_SETTINGS", settingsPath()},
                                                     {"ZOZA_CHORD_COPY_NAME", name}}));
    for (const auto& window : windows)
        ASSERT_TRUE(window->waitForLine("open")) << window->report();
    // Beta first, then Alpha, whose dialog read the library before Beta was added.
    for (const size_t window : {1, 0}) {
        windows[window]->send("add");
        EXPECT_TRUE(windows[window]->finished()) << windows[window]->report();
    }
    QStringList names;
    for (const Json& chord : Json::parse(stored().toStdString()))
        names << QString::fromStdString(chord.at(doc::chord::name).get<std::string>());
    EXPECT_EQ(names, QStringList({"Before", "Beta", "Alpha"}));
}

TEST_F(ChordLibrary, AnUnreadableLibraryIsLeftAsItIsAndReportedOnce)
{
    const QString broken = QStringLiteral("[{\"name\": \"Am\", ");
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Chords/Library", broken);
    }
    QStringList warnings;
    for (int run = 0; run < 2; ++run) {
        auto dialog = open(nullptr, 6, standardTuning, 0, settingsPath());
        EXPECT_TRUE(dialog->libraryUnreadable);
        EXPECT_EQ(dialog->libraryList->count(), 0);
        // Closes the warning when it shows; accepts the dialog once the first
        // run has seen its warning (a second warning would show first).
        auto* timer = new QTimer(dialog.get());
        QObject::connect(timer, &QTimer::timeout, [&, run] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                warnings << box->text();
                box->accept();
            } else if (modal == dialog.get() && (run == 1 || !warnings.isEmpty())) {
                dialog->accept();
            }
        });
        timer->start(5);
        dialog->exec();
        EXPECT_EQ(stored(), broken);
    }
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("could not be read"));
}

TEST_F(ChordLibrary, ALibraryNestingWithoutBoundIsUnreadableNotACrash)
{
    // One entry carries a member nested 100,000 levels deep: reading it must
    // neither exhaust the stack nor lose the stored text.
    const QString deep = QStringLiteral("[{\"strings\":[0,0,0,0,0,0],\"x\":") + QString(100000, u'[') +
                         QString(100000, u']') + QStringLiteral("}]");
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Chords/Library", deep);
    }
    auto dialog = open(nullptr, 6, standardTuning, 0, settingsPath());
    EXPECT_TRUE(dialog->libraryUnreadable);
    EXPECT_EQ(dialog->libraryList->count(), 0);
    dialog->accept();
    EXPECT_EQ(stored(), deep);
}

TEST_F(ChordLibrary, AStoredChordThatCannotBeReadIsMarkedAndLeavesTheChordShown)
{
    // Members of the wrong type, and values beyond any fret: choosing them
    // must neither crash the dialog nor replace the chord shown.
    const QString stored = QStringLiteral(
        R"([{"name":"Types","strings":[0,"x",null,-5,99,{}],"firstFret":"a","barres":7,"root":{}},)"
        R"({"name":"Values","strings":[1,2,3,4,5,6],"firstFret":-100000,"barres":[{"fret":1e300}]}])");
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Chords/Library", stored);
    }
    auto dialog = open(nullptr, 6, standardTuning, 0, settingsPath());
    spell(*dialog, 9, 4);
    const Json before = dialog->chord;
    ASSERT_EQ(dialog->libraryList->count(), 2);
    for (int row = 0; row < 2; ++row) {
        QListWidgetItem* item = dialog->libraryList->item(row);
        emit dialog->libraryList->itemClicked(item);
        EXPECT_EQ(dialog->chord, before) << row;
        EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled) << row;
    }
    dialog->accept();
    EXPECT_EQ(Json::parse(this->stored().toStdString()), Json::parse(stored.toStdString()));
}

TEST_F(ChordLibrary, UsedChordsAppearOnceEach)
{
    Json c = zoza::chords::newChordObject(6);
    Json other = c;
    other[doc::chord::firstFret] = 3;
    auto dialog = open(nullptr, 6, standardTuning, 0, QString(), Json::array({c, nullptr, c, other}));
    ASSERT_EQ(dialog->usedList->count(), 2);
    EXPECT_EQ(dialog->usedList->item(0)->text(), "C");
    EXPECT_EQ(dialog->usedList->item(1)->text(), "C");
}

} // namespace
