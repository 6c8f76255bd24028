// The preferences dialog on its own: loading and collecting values, the
// search, restoring defaults, the wheel gestures, OK and Cancel.

#include "preferences_dialog.h"

#include "shortcuts_dialog.h"

#include "shell/shell_test_app.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

// Joined to the path by the compiler, so ZOZA_BUILD_DIR has to be defined as a string literal.
const QString assets = QStringLiteral(ZOZA_BUILD_DIR "/assets/");

// gtest builds a new fixture for each test, so every test starts with an empty temporary
// directory, no settings file and both counters at 0.
class PreferencesPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureTestApplication("Zoza Zororo");
        for (const auto& [id, text, keys] : {std::tuple{"File_Open", "Open...", "Ctrl+O"}, {"File_Save", "Save", "Ctrl+S"}}) {
            auto* action = new QAction(text, &actionOwner);
            // The object name is the action's identity: it becomes the key under "Shortcuts/" in
            // the settings file.
            action->setObjectName(id);
            action->setShortcut(QKeySequence(keys));
            actionsById.insert(id, action);
        }
    }

    // Opens the dialog as the application would, with two MIDI devices to offer. The callbacks
    // only count, so a test can tell how often a change was applied or taken back. They are set
    // after the construction, and what the constructor does is not counted. The dialog must not
    // outlive the fixture they refer to.
    std::unique_ptr<PreferencesDialog> open(const Preferences& values = Preferences())
    {
        auto dialog = std::make_unique<PreferencesDialog>(values, settingsFile, QList<QString>{"Synth A", "Synth B"},
                                                          assets, nullptr);
        dialog->addShortcuts(actionsById);
        dialog->onApply = [this] { ++applied; };
        dialog->onRevert = [this] { ++reverted; };
        dialog->show();
        return dialog;
    }

    template <typename T> static T* child(const QWidget* dialog, const char* name)
    {
        T* widget = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The titles of the pages whose tree entries are not hidden, in the dialog's order: what the
    // search has left over.
    QStringList pageTitles(const PreferencesDialog& dialog) const
    {
        QStringList titles;
        for (const PreferencesDialog::PageEntry& entry : dialog.pages)
            if (!entry.item->isHidden())
                titles << entry.item->text(0);
        return titles;
    }

    QTemporaryDir home;
    // Initialized from home, so it has to stay declared after it.
    QString settingsFile = home.path() + "/DazeRurodi.ini";
    // Parent of the actions, which deletes them with the fixture; the hash holds plain pointers.
    QObject actionOwner;
    QHash<QString, QAction*> actionsById;
    int applied = 0;
    int reverted = 0;
};

TEST_F(PreferencesPages, ThePagesInOrderAndTheDefaultsShown)
{
    auto dialog = open();
    EXPECT_EQ(pageTitles(*dialog),
              (QStringList{"General", "Appearance", "Fonts", "Score", "Autoscroll", "Colors and playhead", "Audio",
                           "MIDI Outputs", "MIDI Inputs", "Metronome", "Piano Roll", "Mouse wheel shortcuts",
                           "Default Score Information", "Shortcuts"}));
    EXPECT_TRUE(child<QRadioButton>(dialog.get(), "Appearance_2")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog.get(), "IconSize_1")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog.get(), "TimelineSize_1")->isChecked());
    // The size box shows a word instead of a number while no size is set.
    EXPECT_EQ(child<QSpinBox>(dialog.get(), "FontSizeTitle")->text(), "Default");
    EXPECT_EQ(child<QComboBox>(dialog.get(), "FontBoldScoreText")->currentText(), "Default");
    EXPECT_EQ(child<QComboBox>(dialog.get(), "FixedScoreTransposition")->currentText(), "Concert Pitch");
    EXPECT_FALSE(child<QComboBox>(dialog.get(), "MidiInputDevice")->isEnabled());
    // Families with the application's own name in them must not be offered as text fonts, in
    // whatever case they are written.
    for (int i = 0; i < dialog->fontRows[0].family->count(); ++i)
        EXPECT_FALSE(dialog->fontRows[0].family->itemText(i).contains("zoza", Qt::CaseInsensitive));

    // Reads the widgets back into the record. A widget that cannot show its default exactly would
    // make the comparison fail.
    dialog->collectValues();
    EXPECT_EQ(dialog->editedPreferences, Preferences()) << "the defaults come back unchanged";
    ASSERT_TRUE(dialog->saveAndAccept());
    // Nothing was changed: OK writes none of the record's keys, so that what
    // another window stored stays.
    QSettings settings(settingsFile, QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("View/Appearance"));
    EXPECT_FALSE(settings.contains("View/IconSize"));
    EXPECT_FALSE(settings.contains("View/TimelineSize"));
    // The shortcuts are written even when nothing was changed, unlike the keys of the record
    // above.
    EXPECT_EQ(settings.value("Shortcuts/File_Open").toString(), "Ctrl+O");
    EXPECT_EQ(settings.value("Shortcuts/File_Save").toString(), "Ctrl+S");
}

TEST_F(PreferencesPages, StoredValuesThatAreNotAvailableStaySelectedAndAreSavedUnchanged)
{
    Preferences values;
    values.fonts[0].family = "No Such Family";
    values.playbackDevice = "Unplugged Synth";
    // The first element belongs to the second device box, since playbackDevice has the first. That
    // is why AudioSample2 is the button expected to be disabled.
    values.portDevices[0] = "@none";
    values.midiInputDevice = "Gone Keyboard";
    // With the fixed transposition off its box is disabled, but the 3 semitones must survive the
    // round trip through it.
    values.fixedTransposition = false;
    values.transpositionSemitones = 3;
    values.followPlayback = false;
    // The same for the scroll mode: its button is disabled while following is off, yet still shows
    // the stored choice.
    values.screenScroll = false;
    auto dialog = open(values);
    EXPECT_EQ(dialog->fontRows[0].family->currentText(), "No Such Family (unavailable)");
    EXPECT_EQ(child<QComboBox>(dialog.get(), "MidiDevice")->currentText(), "Unplugged Synth (unavailable)");
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "AudioSample")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog.get(), "AudioSample2")->isEnabled()) << "None: nothing to listen to";
    EXPECT_FALSE(child<QComboBox>(dialog.get(), "FixedScoreTransposition")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(dialog.get(), "ScrollMode_1")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(dialog.get(), "ScrollMode_1")->isChecked());
    dialog->collectValues();
    // The "(unavailable)" suffix is for display alone; if it got into the collected names, saving
    // would damage the stored ones.
    EXPECT_EQ(dialog->editedPreferences, values);

    child<QComboBox>(dialog.get(), "MidiDevice2")->setCurrentIndex(2);
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "AudioSample2")->isEnabled());
}

TEST_F(PreferencesPages, EveryChangeIsAppliedLiveAndCancelRevertsOnce)
{
    auto dialog = open();
    child<QCheckBox>(dialog.get(), "ShowDynamicNotes")->setChecked(true);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(dialog->editedPreferences.showDynamics);
    // Box 1 belongs to delays[0]. The velocity change below collects all the widgets, and that is
    // when this 120 reaches the record.
    child<QSpinBox>(dialog.get(), "MidiDelay1")->setValue(120);
    EXPECT_EQ(applied, 1) << "a delay is not applied live";
    child<QSpinBox>(dialog.get(), "MetronomeVelocity0")->setValue(100);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(dialog->editedPreferences.delays[0], 120) << "taken at the next collection";
    dialog->reject();
    // Two changes were applied, but one call takes both back.
    EXPECT_EQ(reverted, 1);
    EXPECT_FALSE(QFile::exists(settingsFile)) << "Cancel writes nothing";

    // Nothing applied: Cancel calls no revert.
    reverted = 0;
    auto untouched = open();
    untouched->reject();
    EXPECT_EQ(reverted, 0);
}

TEST_F(PreferencesPages, SearchFiltersRowsAndPages)
{
    auto dialog = open();
    QLineEdit* search = dialog->searchEdit;

    // Also checks the label's wording, which keeps the plural for a single page.
    search->setText("keyboard");
    EXPECT_EQ(pageTitles(*dialog), QStringList{"Shortcuts"});
    EXPECT_EQ(dialog->matchLabel->text(), "1 categories");

    // Neither case nor the number of spaces between the words matters.
    for (const char* words : {"paper color", "PAPER   COLOR"}) {
        search->setText(words);
        EXPECT_EQ(pageTitles(*dialog), QStringList{"Colors and playhead"}) << words;
        EXPECT_TRUE(dialog->paperColor.button->isVisibleTo(dialog.get()));
        EXPECT_FALSE(dialog->textColor.button->isVisibleTo(dialog.get()));
        // The page shown before is hidden now, so the dialog has to move on to one that matches.
        EXPECT_EQ(dialog->categoryTitle->text(), "Colors and playhead");
    }

    search->setText("accented");
    EXPECT_EQ(pageTitles(*dialog), QStringList{"Metronome"});
    EXPECT_TRUE(dialog->metronomeNotes[0]->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->metronomeNotes[1]->isVisibleTo(dialog.get())) << "\"Unaccented\" contains the word";

    // A word of a row label in a table-like grid keeps that row and its headers.
    search->setText("unaccented");
    EXPECT_FALSE(dialog->metronomeNotes[0]->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->metronomeVelocities[1]->isVisibleTo(dialog.get()));

    // A page title keeps the whole page; object names count as words.
    search->setText("autoscroll");
    // Only contained in the list, as other pages may have rows that match the word too.
    EXPECT_TRUE(pageTitles(*dialog).contains("Autoscroll"));
    EXPECT_TRUE(dialog->followPlayback->isVisibleTo(dialog.get()));
    search->setText("updates on startup");
    EXPECT_EQ(pageTitles(*dialog), QStringList{"General"});
    EXPECT_TRUE(dialog->checkUpdates->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->reopenLastFile->isVisibleTo(dialog.get()));

    search->setText("qwertyuiop");
    EXPECT_TRUE(pageTitles(*dialog).isEmpty());
    EXPECT_EQ(dialog->matchLabel->text(), "No matches");
    // With no page left to name, the heading falls back to a general title.
    EXPECT_EQ(dialog->categoryTitle->text(), "Settings");

    search->clear();
    EXPECT_EQ(pageTitles(*dialog).size(), dialog->pages.size());
    EXPECT_TRUE(dialog->matchLabel->text().isEmpty());
    // A row counts as visible only while its page is the current one, and the search may have left
    // another page selected; the second half allows for that.
    EXPECT_TRUE(dialog->reopenLastFile->isVisibleTo(dialog.get()) ||
                dialog->categoryTree->currentItem()->text(0) != "General");

    // Return in the search field searches and never presses OK.
    search->setText("metronome");
    // Sent to the field itself. In a QDialog an unhandled Return presses the default button, so
    // the field has to consume it. A result of 0 and a visible window show that the dialog was not
    // closed.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(search, &enter);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
}

TEST_F(PreferencesPages, DefaultRestoresWhatTheSearchShowsAndResetAllEverything)
{
    Preferences values;
    values.paperColor = QColor("#123456");
    values.textColor = QColor("#654321");
    values.reopenLastFile = true;
    auto dialog = open(values);
    dialog->searchEdit->setText("paper color");
    // Counts from here, so that only the click on the button is measured.
    applied = 0;
    child<QPushButton>(dialog.get(), "RestoreDefaults")->click();
    EXPECT_EQ(applied, 1) << "one notification";
    EXPECT_EQ(dialog->editedPreferences.paperColor, Preferences().paperColor);
    EXPECT_EQ(dialog->editedPreferences.textColor, QColor("#654321")) << "hidden by the search";
    EXPECT_TRUE(dialog->editedPreferences.reopenLastFile) << "on another page";

    dialog->searchEdit->clear();
    // The filter is gone by now; this has to reach the text color and the General page, which the
    // first button left alone.
    child<QPushButton>(dialog.get(), "ResetAllSettings")->click();
    EXPECT_EQ(dialog->editedPreferences, Preferences());
}

TEST_F(PreferencesPages, WheelGesturesSwapAndResetTogether)
{
    auto dialog = open();
    QComboBox* horizontalZoom = child<QComboBox>(dialog.get(), "PianoRollHorizontalZoomWheel");
    QComboBox* horizontalScroll = child<QComboBox>(dialog.get(), "PianoRollHorizontalScrollWheel");
    // The entry is looked up by its gesture, so the test does not depend on the order of the list.
    horizontalZoom->setCurrentIndex(horizontalZoom->findData(int(ShiftWheel)));
    // A gesture belongs to one action at a time. Zoom goes from Ctrl to Shift, and scroll, which
    // had Shift, gets the Ctrl that zoom gave up.
    EXPECT_EQ(horizontalScroll->currentData().toInt(), int(CtrlWheel)) << "took the old gesture of the zoom";
    EXPECT_EQ(dialog->editedPreferences.horizontalScrollWheel, CtrlWheel);
    EXPECT_EQ(dialog->editedPreferences.horizontalZoomWheel, ShiftWheel);

    // Both rows visible: their gestures only swap, so "Default" resets both.
    const auto showWheelPage = [&dialog] {
        for (const PreferencesDialog::PageEntry& entry : dialog->pages)
            if (entry.item->text(0) == "Mouse wheel shortcuts")
                dialog->categoryTree->setCurrentItem(entry.item);
    };
    dialog->searchEdit->setText("horizontal");
    showWheelPage();
    child<QPushButton>(dialog.get(), "RestoreDefaults")->click();
    EXPECT_EQ(dialog->editedPreferences.horizontalZoomWheel, CtrlWheel);
    EXPECT_EQ(dialog->editedPreferences.horizontalScrollWheel, ShiftWheel);

    // A default held by a hidden row: nothing changes and the user is told.
    dialog->searchEdit->clear();
    QComboBox* verticalZoom = child<QComboBox>(dialog.get(), "PianoRollVerticalZoomWheel");
    // Zoom takes Ctrl+Shift from the vertical zoom, which gets Ctrl in return. Ctrl is the
    // horizontal zoom's default, so resetting that row alone would need a swap with a row the
    // filter hides.
    horizontalZoom->setCurrentIndex(horizontalZoom->findData(int(CtrlShiftWheel)));
    EXPECT_EQ(verticalZoom->currentData().toInt(), int(CtrlWheel));
    dialog->searchEdit->setText("horizontal zoom");
    showWheelPage();
    QStringList boxes;
    // Queued before the click because the message box blocks it; the callback runs in the box's
    // own event loop, notes its text and closes it.
    QTimer::singleShot(0, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle() + ": " + box->text();
            box->accept();
        }
    });
    child<QPushButton>(dialog.get(), "RestoreDefaults")->click();
    EXPECT_EQ(boxes, QStringList{"Default: Clear the filter to reset conflicting mouse wheel shortcuts together."});
    EXPECT_EQ(dialog->editedPreferences.horizontalZoomWheel, CtrlShiftWheel);
    EXPECT_EQ(dialog->editedPreferences.verticalZoomWheel, CtrlWheel);
}

TEST_F(PreferencesPages, AShortcutConflictBlocksApplyAndOk)
{
    auto dialog = open();
    zoza::dialogs::Shortcuts* editors = dialog->shortcuts;
    // The actions come out of a QHash, whose order is not fixed, so the row of File_Save has to be
    // found first.
    const int saveRow = editors->actions[0]->objectName() == "File_Save" ? 0 : 1;
    applied = 0;
    editors->editor(saveRow)->setKeySequence(QKeySequence("Ctrl+O"));
    // A conflicting set of shortcuts is not applied live, and OK refuses it without writing the
    // file.
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(dialog->saveAndAccept());
    EXPECT_FALSE(QFile::exists(settingsFile));
    // Removing the other action's shortcut ends the conflict, and the change held back until now
    // is applied.
    editors->editor(1 - saveRow)->clear();
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(dialog->saveAndAccept());
    QSettings settings(settingsFile, QSettings::IniFormat);
    EXPECT_EQ(settings.value("Shortcuts/File_Save").toString(), "Ctrl+O");
    // The cleared shortcut reads back as an empty text, not as the Ctrl+O the action started with.
    EXPECT_EQ(settings.value("Shortcuts/File_Open").toString(), "");
}

} // namespace

