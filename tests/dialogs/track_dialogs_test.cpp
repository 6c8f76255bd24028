// The track dialogs: adding a track, the instrument tree, the track
// properties with their tuning rows, colour box and the user tuning library.

#include "add_track_dialog.h"
#include "document_access.h"
#include "instrument_dialog.h"
#include "new_score.h"
#include "settings_file.h"
#include "track_colour.h"
#include "track_properties_dialog.h"
#include "tuning_library.h"
#include "tuning_rows.h"

#include "shell/shell_test_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace doc = zoza::doc;
using zoza::Json;

// The six-string guitar track of a new score.
Json guitarTrack()
{
    // The at() calls throw when a key is missing, so a changed layout of the new score fails the
    // test here instead of handing on a null track. The track is returned by value, which lets
    // each test edit its own copy.
    return zoza::newScoreDocument().at(doc::document::song).at(doc::song::tracks).at(0);
}

// Takes the track by value, so the caller's stays as it was, and replaces its whole string list.
// Strings are numbered from 1 in the order of the pitches: {60, 55, 50} gives string 1 at 60 and
// string 3 at 50.
Json withStrings(Json track, const std::vector<int>& pitches)
{
    Json strings = Json::array();
    for (size_t i = 0; i < pitches.size(); ++i)
        strings.push_back({{doc::typeTag, "ZororoString"}, {doc::zororoString::number, int(i) + 1},
                           {doc::zororoString::value, pitches[i]}});
    track[doc::track::strings] = strings;
    return track;
}

// Handles every modal widget that opens while it lives with `act`, and
// keeps the titles and texts of message boxes.
class ModalDriver
{
public:
    // A dialog run with exec() holds up the line that opened it in a nested event loop. The driver
    // must therefore exist before the click that opens the dialog, as its timer then fires inside
    // that loop and can close the dialog again.
    explicit ModalDriver(std::function<void(QWidget*)> act) : act(std::move(act))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Gives the modal widget on top, so a message box opened over an editor is met before
            // the editor itself.
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == handled)
                return;
            // Marked before the action runs, so later ticks skip a widget that is still closing.
            // Just the latest widget is remembered: a first one that becomes active again after a
            // second is acted on once more.
            handled = modal;
            // The text is taken before the action, which usually closes the box.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                seen << box->windowTitle() + ": " + box->text();
            // Spelled with this-> because the constructor's parameter has the same name and has
            // been moved from.
            this->act(modal);
        });
        timer.start();
    }
    // Holds message boxes in the order they were met, each as "title: text". Other dialogs are
    // acted on but leave no entry.
    QStringList seen;

private:
    std::function<void(QWidget*)> act;
    // Dies with the driver, which ends the polling. This is why many tests give a driver its own
    // block: the next driver must not compete with it for the same widget.
    QTimer timer;
    // Guarded: a widget opened later may be given a freed one's address.
    QPointer<QWidget> handled;
};

// GoogleTest builds a new fixture for each test, so each one gets its own temporary directory and
// no saved tuning passes from one test to the next.
class TrackDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Widgets need a running QApplication, so this comes before a test builds its first
        // dialog.
        ensureTestApplication("Zoza Zororo");
        // This just forms the path. No file exists there until a test or a dialog writes settings.
        settings = home.path() + "/DazeRurodi.ini";
    }
    // Looks a child up by object name. The ASSERT macros work only in functions returning void, so
    // a missing widget is recorded with its name through EXPECT and null goes back to the caller.
    template <typename T> T* child(QWidget* parent, const char* name)
    {
        T* widget = parent->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Removes the directory and the settings file in it when the fixture is destroyed.
    QTemporaryDir home;
    QString settings;
};

TEST_F(TrackDialogs, AddTrackStartsWithAnInstrumentAtTheEnd)
{
    zoza::AddTrackDialog dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(270, 175));
    // The dialog's answer is read as button ids. Type 0 is the instrument and 1 percussion;
    // position 0 is first, 1 the end and 3 after.
    EXPECT_EQ(dialog.typeGroup->checkedId(), 0);
    EXPECT_EQ(dialog.positionGroup->checkedId(), 1);
    child<QAbstractButton>(&dialog, "AddTrackFirst")->click();
    child<QAbstractButton>(&dialog, "AddTrackPercussion")->click();
    EXPECT_EQ(dialog.positionGroup->checkedId(), 0);
    EXPECT_EQ(dialog.typeGroup->checkedId(), 1);
    // Type and position are separate button groups, so a click in one must leave the other alone:
    // the type stays 1 while the position goes from 0 to 3.
    child<QAbstractButton>(&dialog, "AddTrackAfter")->click();
    EXPECT_EQ(dialog.positionGroup->checkedId(), 3);
    EXPECT_EQ(dialog.typeGroup->checkedId(), 1);
}

TEST_F(TrackDialogs, ColourBoxNamesKnownColoursAndKeepsACustomOne)
{
    QWidget parent;
    // The colour matches a named entry exactly. The list has nine entries, the last of which,
    // index 8, is "Custom".
    QComboBox* green = makeColorCombo(&parent, QColor(64, 210, 110), "TrackColor");
    EXPECT_EQ(green->currentText(), "Green");
    EXPECT_EQ(green->count(), 9);
    // A colour that matches no name selects "Custom", and the item's data carries the colour
    // itself so that it is not lost.
    QComboBox* custom = makeColorCombo(&parent, QColor(10, 20, 30), "TrackColor");
    EXPECT_EQ(custom->currentText(), "Custom");
    EXPECT_EQ(custom->currentData().value<QColor>(), QColor(10, 20, 30));

    // Cancelling the colour chooser goes back to the colour the user had.
    green->setCurrentIndex(5);
    {
        // Rejecting the chooser stands for the user pressing Cancel.
        ModalDriver cancel([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the
        // user. The test emits it by hand to open the chooser, while index 5, "Blue", is still the
        // current one to go back to.
        emit green->activated(8);
    }
    EXPECT_EQ(green->currentText(), "Blue");
    // A chosen colour stays on "Custom" for the caller to read.
    green->setCurrentIndex(8);
    {
        ModalDriver choose([](QWidget* modal) {
            auto* chooser = static_cast<QColorDialog*>(modal);
            // The colour has to be set before accept(), since accepting takes the chooser's
            // current colour as the chosen one.
            chooser->setCurrentColor(QColor(1, 2, 3));
            chooser->accept();
        });
        emit green->activated(8);
    }
    EXPECT_EQ(green->currentText(), "Custom");
    EXPECT_EQ(green->currentData().value<QColor>(), QColor(1, 2, 3));
}

TEST_F(TrackDialogs, PitchBoxesReadNoteNamesAndNumbers)
{
    zoza::TuningPitchEdit edit(nullptr);
    edit.setRange(0, 127);
    // This is the value that unreadable text falls back to: "H2" below is no note name here and
    // yields 50.
    edit.setValue(50);
    // Octaves count so that C4 is 60, which makes C#4 61. Letter case and surrounding spaces do
    // not matter, and plain numbers are clamped to the range, so "200" gives 127 and "-5" gives 0.
    const std::pair<const char*, int> values[] = {{"c#4", 61}, {"C#4", 61}, {"  C#4 ", 61}, {"60", 60},
                                                  {"200", 127}, {"-5", 0},   {"H2", 50}};
    for (const auto& [text, value] : values)
        EXPECT_EQ(edit.valueFromText(text), value) << text;
    // The top of the range in the same octave count: G is 7 semitones above C, and (9 + 1) * 12 +
    // 7 = 127.
    EXPECT_EQ(edit.textFromValue(127), "G9");
    // Intermediate lets the user go on typing: "C#" still lacks its octave. A bare number such as
    // "40" is Intermediate as well, although valueFromText() reads numbers.
    const std::pair<const char*, QValidator::State> states[] = {
        {"c4", QValidator::Acceptable}, {"C#", QValidator::Intermediate}, {"40", QValidator::Intermediate},
        {"Hello", QValidator::Invalid}};
    for (const auto& [text, state] : states) {
        // validate() takes its text by non-const reference and may change it, so it needs a string
        // of its own.
        QString copy = text;
        int pos = 0;
        EXPECT_EQ(edit.validate(copy, pos), state) << text;
    }
    // Lower pitches get thicker strings: going down from 64 to 28 raises the thickness from 1.0 to
    // 4.0. The last two lines check pitches far below and above these.
    EXPECT_DOUBLE_EQ(zoza::tuningStringThickness(64), 1.0);
    EXPECT_DOUBLE_EQ(zoza::tuningStringThickness(28), 4.0);
    EXPECT_DOUBLE_EQ(zoza::tuningStringThickness(10), 6.0);
    EXPECT_DOUBLE_EQ(zoza::tuningStringThickness(100), 0.65);
}

TEST_F(TrackDialogs, InstrumentTreeSelectsTheTracksProgram)
{
    QStringList names;
    for (int i = 0; i < 128; ++i)
        names << QStringLiteral("Sound %1").arg(i);
    Json guitar = guitarTrack();
    guitar[doc::track::channel][doc::midiChannel::instrument] = 29;
    {
        zoza::InstrumentDialog dialog(guitar, names, nullptr, true);
        // The checks below read through the current item, so the test stops here if the dialog
        // selected nothing.
        ASSERT_NE(dialog.tree->currentItem(), nullptr);
        EXPECT_EQ(dialog.tree->currentItem()->text(0), "29 - Sound 29");
        EXPECT_EQ(dialog.tree->currentItem()->parent()->text(0), "Zororo");
        EXPECT_TRUE(dialog.tree->currentItem()->parent()->isExpanded());
    }
    {
        // Program 29 lies past the end of this list of twenty names, so the entry must be labelled
        // without one. Its group shows the range of eight programs that holds it, 24 to 31.
        zoza::InstrumentDialog dialog(guitar, names.mid(0, 20), nullptr, false);
        EXPECT_EQ(dialog.tree->currentItem()->parent()->text(0), QString::fromUtf8("Programs 24\u201331"));
        EXPECT_EQ(dialog.tree->currentItem()->text(0), "29 - Program 29");
        // A family group is no program: OK is off and accepting does nothing.
        dialog.tree->setCurrentItem(dialog.tree->topLevelItem(0));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
        // Called directly, as a disabled OK button could not be clicked. The null result is what
        // tells the caller that nothing was chosen.
        dialog.accept();
        EXPECT_TRUE(dialog.result.is_null());
    }
    Json drums = guitar;
    drums[doc::track::isPercussionTrack] = true;
    // A program with a known kit shows its number counted from 0. One without a kit name shows it
    // counted from 1, so program 5 reads "program 6".
    const std::pair<int, const char*> kits[] = {{25, "25 - TR-808"}, {5, "Drum kit (program 6)"}};
    for (const auto& [program, text] : kits) {
        drums[doc::track::channel][doc::midiChannel::instrument] = program;
        zoza::InstrumentDialog dialog(drums, names, nullptr, true);
        EXPECT_EQ(dialog.tree->currentItem()->text(0), text);
    }
    // No program: "Unassigned" is kept, and the bank is written even when
    // the track had none.
    guitar[doc::track::channel][doc::midiChannel::instrument] = -1;
    // With the key gone, the bank expected in the result can come only from the dialog's box and
    // not from the input track.
    guitar[doc::track::channel].erase(doc::midiChannel::bank);
    zoza::InstrumentDialog dialog(guitar, names, nullptr, true);
    EXPECT_EQ(dialog.tree->currentItem()->text(0), "Unassigned");
    dialog.bankBox->setValue(3);
    dialog.letRingBox->setChecked(true);
    dialog.accept();
    ASSERT_TRUE(dialog.result.is_object());
    // The missing program must come back as -1; selecting some real program instead would change
    // the track's sound.
    EXPECT_EQ(dialog.result[doc::track::channel][doc::midiChannel::instrument], -1);
    EXPECT_EQ(dialog.result[doc::track::channel][doc::midiChannel::bank], 3);
    EXPECT_EQ(dialog.result[doc::track::settings][doc::trackSettings::autoLetRing], true);
}

TEST_F(TrackDialogs, PropertiesRowsAndStringCountsFollowTheTrack)
{
    // The fields first and last are the smallest and largest string count on offer, and rows is
    // the number of pitch boxes built, hidden ones included.
    struct Case {
        std::vector<int> pitches;
        bool isNew;
        int height;
        int first, last, rows;
    };
    // The list runs from 4 to 7 and stretches to take in the track's own count: three strings give
    // 3 to 7, nine give 4 to 9. There is a row for the largest count, and the two rows beyond
    // seven add 40 pixels of height.
    const Case cases[] = {
        {{64, 59, 55, 50, 45, 40}, false, 396, 4, 7, 7},
        {{64, 59, 55, 50, 45, 40, 35, 30, 25}, false, 436, 4, 9, 9},
        {{60, 55, 50}, false, 396, 3, 7, 7},
        {{64, 59, 55, 50, 45, 40}, true, 396, 4, 7, 7},
    };
    for (const Case& c : cases) {
        zoza::AddTrackPropertiesDialog dialog(withStrings(guitarTrack(), c.pitches), nullptr, settings, c.isNew, {});
        SCOPED_TRACE(c.pitches.size());
        EXPECT_EQ(dialog.size(), QSize(710, c.height));
        EXPECT_EQ(dialog.stringCountBox->itemData(0).toInt(), c.first);
        EXPECT_EQ(dialog.stringCountBox->itemData(dialog.stringCountBox->count() - 1).toInt(), c.last);
        EXPECT_EQ(dialog.stringCountBox->currentData().toInt(), int(c.pitches.size()));
        ASSERT_EQ(dialog.pitchBoxes.size(), c.rows);
        // The dialog is never shown, so isVisible() would be false for all rows. isVisibleTo()
        // tells whether a row would appear if the dialog did.
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(dialog.pitchBoxes[i]->parentWidget()->isVisibleTo(&dialog), i < int(c.pitches.size()));
        // Hidden rows hold a pitch too: with six or three strings the seventh box waits at 35.
        // With nine strings the last box is in use and holds the track's own 25.
        if (!c.isNew) {
            EXPECT_EQ(dialog.pitchBoxes.back()->value(), c.pitches.size() == 9 ? 25 : 35);
        }
    }
    // A new track: the default tuning, the guitar program, only chord names.
    zoza::AddTrackPropertiesDialog fresh(guitarTrack(), nullptr, settings, true, {});
    EXPECT_EQ(fresh.program, 30);
    // The four keys left out are not checked here. Of the rest, just diagramsAreBelow may start
    // checked.
    for (const auto& [key, box] : fresh.options) {
        if (key != doc::track::is12StringedZororoTrack && key != doc::track::isBanjoTrack &&
            key != doc::trackSettings::notation && key != doc::trackSettings::tablature) {
            EXPECT_EQ(box->isChecked(), key == doc::trackSettings::diagramsAreBelow) << key;
        }
    }
    // The count is looked up by its data and not by its index, because the list starts at 4 here
    // but at 3 for the three-string track below.
    fresh.stringCountBox->setCurrentIndex(fresh.stringCountBox->findData(4));
    EXPECT_EQ(fresh.tuningValues(), Json({43, 38, 33, 28}));
    // On a new track the program follows the string count, from 30 to 34. An existing track keeps
    // its own, as checked further down.
    EXPECT_EQ(fresh.program, 34);
    EXPECT_EQ(fresh.colourBox->currentText(), "Yellow");

    // An existing three-string track chooses five strings: the bass default
    // and yellow; then six: the guitar default and red; banjo only with five.
    zoza::AddTrackPropertiesDialog three(withStrings(guitarTrack(), {60, 55, 50}), nullptr, settings, false, {});
    QCheckBox* banjo = three.options.at(doc::track::isBanjoTrack);
    three.stringCountBox->setCurrentIndex(three.stringCountBox->findData(5));
    EXPECT_EQ(three.tuningValues(), Json({43, 38, 33, 28, 23}));
    EXPECT_EQ(three.colourBox->currentText(), "Yellow");
    EXPECT_TRUE(banjo->isEnabled());
    // Checked while five strings allow it, so that the change to six has something to clear.
    // Disabling the box alone would leave the option set in the accepted track.
    banjo->setChecked(true);
    three.stringCountBox->setCurrentIndex(three.stringCountBox->findData(6));
    EXPECT_EQ(three.tuningValues(), Json({64, 59, 55, 50, 45, 40}));
    EXPECT_EQ(three.colourBox->currentText(), "Red");
    EXPECT_FALSE(banjo->isEnabled());
    EXPECT_FALSE(banjo->isChecked());
    EXPECT_EQ(three.program, guitarTrack()[doc::track::channel][doc::midiChannel::instrument].get<int>());

    // The whole tuning steps up, a string at the top staying there.
    three.pitchBoxes[0]->setValue(127);
    // One step up turns 59 into 60 and 40 into 41, while 127 is already the highest pitch and
    // stays.
    child<QToolButton>(&three, "TrackTuningUp")->click();
    EXPECT_EQ(three.tuningValues(), Json({127, 60, 56, 51, 46, 41}));
}

TEST_F(TrackDialogs, AcceptingBuildsTheEditedTrack)
{
    // Kept unedited, so the results below can be compared with the track the dialog was given.
    const Json guitar = guitarTrack();
    {
        zoza::AddTrackPropertiesDialog dialog(guitar, nullptr, settings, false, {});
        dialog.nameEdit->setText("   ");
        dialog.accept();
        EXPECT_TRUE(dialog.result.is_null()) << "a blank name is refused";
        dialog.nameEdit->setText(" Rhythm ");
        // With both notation and tablature off the track would have no staff to draw. Turning
        // tablature back on is enough for the next accept() to succeed.
        dialog.options.at(doc::trackSettings::notation)->setChecked(false);
        dialog.options.at(doc::trackSettings::tablature)->setChecked(false);
        dialog.accept();
        EXPECT_TRUE(dialog.result.is_null()) << "no staff is refused";
        dialog.options.at(doc::trackSettings::tablature)->setChecked(true);
        dialog.fretsBox->setValue(22);
        dialog.capoBox->setValue(2);
        dialog.accept();
        const Json& result = dialog.result;
        ASSERT_TRUE(result.is_object());
        // The blank check does not trim the name that is stored: the spaces around it are kept.
        EXPECT_EQ(result[doc::track::name], " Rhythm ");
        EXPECT_EQ(result[doc::track::fretCount], 22);
        // The capo box is stored under the track's offset key.
        EXPECT_EQ(result[doc::track::offset], 2);
        EXPECT_EQ(result[doc::track::strings], guitar[doc::track::strings]);
        EXPECT_EQ(result[doc::track::clefTranspose], guitar[doc::track::clefTranspose]) << "unchanged tuning";
        EXPECT_EQ(result[doc::track::settings][doc::trackSettings::notation], false);
        EXPECT_EQ(result[doc::track::settings][doc::trackSettings::forceChannels], false);
    }
    {
        zoza::AddTrackPropertiesDialog bass(guitar, nullptr, settings, false, {});
        // Choosing a string count replaces the tuning, so this dialog covers what the unchanged
        // tuning above does not: new strings, another clef transposition and another colour.
        bass.stringCountBox->setCurrentIndex(bass.stringCountBox->findData(4));
        bass.accept();
        EXPECT_EQ(bass.result[doc::track::strings].size(), 4u);
        // Index 3 is the fourth and lowest string of the bass default {43, 38, 33, 28}, numbered
        // from 1.
        EXPECT_EQ(bass.result[doc::track::strings][3][doc::zororoString::number], 4);
        EXPECT_EQ(bass.result[doc::track::strings][3][doc::zororoString::value], 28);
        EXPECT_EQ(bass.result[doc::track::clefTranspose], 12);
        EXPECT_EQ(bass.result[doc::track::color][doc::color::g], 255);
    }
    Json drums = guitar;
    drums[doc::track::isPercussionTrack] = true;
    zoza::AddTrackPropertiesDialog percussion(drums, nullptr, settings, false, {});
    EXPECT_EQ(percussion.objectName(), "AddPercussionPropertiesDialog");
    EXPECT_EQ(percussion.size(), QSize(415, 182));
    percussion.nameEdit->setText("Kit");
    percussion.accept();
    // Starting from the whole input and changing two fields makes the comparison strict: a
    // percussion track that lost or gained anything else would differ.
    Json expected = drums;
    expected[doc::track::name] = "Kit";
    expected[doc::track::settings][doc::trackSettings::forceChannels] = false;
    EXPECT_EQ(percussion.result, expected);
}

TEST_F(TrackDialogs, TuningLibraryRoundTrip)
{
    const Json guitar = withStrings(guitarTrack(), {62, 57, 53, 48, 43, 38});
    // Builds an action for ModalDriver. The name and label are captured by value because the
    // action runs later, from the timer, when the arguments passed here are gone.
    auto fillEditor = [](const QString& name, const QString& label) {
        return [name, label](QWidget* modal) {
            // Tested first, since a message box has none of the fields looked up below and
            // findChild() would return null for them.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->done(QMessageBox::Yes);
                return;
            }
            modal->findChild<QLineEdit*>("TuningName")->setText(name);
            modal->findChild<QLineEdit*>("TuningScoreLabel")->setText(label);
            modal->findChild<QComboBox*>("TuningDefaultMidiInstrument")->setCurrentIndex(26);
            static_cast<QDialog*>(modal)->accept();
        };
    };
    {
        zoza::AddTrackPropertiesDialog dialog(guitar, nullptr, settings, false, {});
        EXPECT_EQ(dialog.addButton->toolTip(), "Add this tuning to the library");
        int changed = 0;
        // The callback captures the counter by reference, so the counter has to outlive the clicks
        // that may call it.
        dialog.tuningLibraryChanged = [&changed] { ++changed; };
        {
            // The spaces around the name are there to be trimmed: the saved name is "Open D down".
            // The empty label has to be accepted and stored as an empty string.
            ModalDriver driver(fillEditor(" Open D down ", ""));
            dialog.addButton->click();
        }
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(dialog.presetBox->currentText(), "Open D down");
        // The same button adds or edits. Its tooltip changes once the tuning shown is one the
        // library holds.
        EXPECT_EQ(dialog.addButton->toolTip(), "Edit saved tuning");
        EXPECT_TRUE(dialog.removeButton->isEnabled());
    }
    // Read from the file after the dialog is gone, so this checks what was written and not the
    // dialog's own copy.
    Json library = zoza::loadTuningLibrary(settings);
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0][doc::tuningPreset::name], "Open D down");
    EXPECT_EQ(library[0][doc::tuningPreset::scoreLabel], "");
    EXPECT_EQ(library[0][doc::tuningPreset::instrument], 26);
    EXPECT_EQ(library[0][doc::tuningPreset::values], Json({62, 57, 53, 48, 43, 38}));
    EXPECT_EQ(library[0][doc::tuningPreset::simulate12], false);
    EXPECT_EQ(zoza::tuningScoreLabel({62, 57, 53, 48, 43, 38}, {}, library), "");

    // Another tuning may not take that name in another letter case.
    zoza::AddTrackPropertiesDialog other(guitarTrack(), nullptr, settings, false, {});
    ASSERT_EQ(other.library.size(), 1u);
    {
        ModalDriver driver([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->done(QMessageBox::Ok);
            else
                fillEditor("OPEN D DOWN", "x")(modal);
        });
        other.addButton->click();
        // Lets a message that opens after the click has returned appear and be handled before the
        // driver's record is read.
        QApplication::processEvents();
        EXPECT_EQ(driver.seen, QStringList{"Tuning Library: A saved tuning already has that name."});
    }
    EXPECT_EQ(zoza::loadTuningLibrary(settings).size(), 1u);

    // The saved tuning is offered to a six-string track and can be deleted.
    for (int i = 0; i < 6; ++i)
        other.pitchBoxes[i]->setValue(library[0][doc::tuningPreset::values][size_t(i)].get<int>());
    // The preset box follows the pitch boxes: once all six pitches equal the saved tuning, its
    // name is selected, and the remove button then acts on it.
    EXPECT_EQ(other.presetBox->currentText(), "Open D down");
    {
        ModalDriver driver(
            [](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
        other.removeButton->click();
    }
    // Deleting the last tuning stores an empty array and does not drop the key.
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("Tunings/Library").toString(), "[]");
    EXPECT_EQ(other.presetBox->currentIndex(), 0);
}

// Another window saves a tuning while this dialog is open. The tunings this
// dialog saves and deletes are changes made to the library as the file holds
// it then, so the other window's tuning stays.
TEST_F(TrackDialogs, ATuningAnotherWindowSavedMeanwhileStays)
{
    // These entries hold just a name and values, so they also show that the reader accepts a
    // tuning without a label or an instrument.
    const Json old = {{"name", "Old"}, {"values", {66, 59, 55, 50, 45, 40}}};
    const Json theirs = {{"name", "Theirs"}, {"values", {67, 59, 55, 50, 45, 40}}};
    auto store = [this](const Json& library) {
        return writeSettings(settings, [&library](IniSettings& stored) {
            stored.setValue("Tunings/Library", QString::fromStdString(library.dump()));
        });
    };
    auto names = [this] {
        QStringList list;
        for (const Json& entry : zoza::loadTuningLibrary(settings))
            list << QString::fromStdString(entry.at(doc::tuningPreset::name).get<std::string>());
        return list;
    };
    ASSERT_TRUE(store(Json::array({old})));
    zoza::AddTrackPropertiesDialog dialog(withStrings(guitarTrack(), {62, 57, 53, 48, 43, 38}), nullptr,
                                          settings, false, {});
    // The dialog has read the library by now. The store below has to come after this point, or the
    // dialog would know the other tuning from the start.
    ASSERT_EQ(dialog.library.size(), 1u);
    ASSERT_TRUE(store(Json::array({old, theirs}))); // the other window
    {
        ModalDriver driver([](QWidget* modal) {
            modal->findChild<QLineEdit*>("TuningName")->setText("Mine");
            static_cast<QDialog*>(modal)->accept();
        });
        dialog.addButton->click();
    }
    // The new tuning is appended to what the file held at the time of saving. Writing the dialog's
    // older copy would have given "Old", "Mine".
    EXPECT_EQ(names(), QStringList({"Old", "Theirs", "Mine"}));
    // Saving also brings the dialog's own copy up to date with the file.
    EXPECT_EQ(dialog.library.size(), 3u);

    // After the save the dialog still shows the pitches of "Mine". Entering those of "Old" makes
    // it the selected preset, and so the one the remove button deletes.
    for (int i = 0; i < 6; ++i)
        dialog.pitchBoxes[i]->setValue(old.at("values")[size_t(i)].get<int>());
    ASSERT_EQ(dialog.presetBox->currentText(), "Old");
    {
        ModalDriver driver(
            [](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
        dialog.removeButton->click();
    }
    EXPECT_EQ(names(), QStringList({"Theirs", "Mine"}));
}

// Two windows save one tuning name: both edited the same saved tuning, or
// both saved a new one under the same name. Both versions are kept, and the
// one saved last takes a name of its own that its editor accepts, the user
// told.
TEST_F(TrackDialogs, TwoWindowsSavingOneTuningNameKeepBothUnderNamesOfTheirOwn)
{
    const std::vector<int> dropD = {64, 59, 55, 50, 45, 38};
    const Json saved = {{"name", "Drop D"}, {"values", dropD}};
    struct Case {
        const char* name;
        bool editing; // the saved tuning, else a new one named "Open D"
        QStringList names;
    };
    const Case cases[] = {
        {"both edit the saved tuning", true, {"Drop D", "Drop D (2)"}},
        {"both save a new tuning", false, {"Drop D", "Open D", "Open D (2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the library anew, so the second does not start with the tunings the
        // first left behind.
        ASSERT_TRUE(writeSettings(settings, [&](IniSettings& stored) {
            stored.setValue("Tunings/Library", QString::fromStdString(Json::array({saved}).dump()));
        }));
        // The first window shows the saved tuning, the second (for a new
        // tuning) a tuning not saved yet.
        const std::vector<int> shown = c.editing ? dropD : std::vector<int>{62, 57, 53, 48, 43, 38};
        zoza::AddTrackPropertiesDialog first(withStrings(guitarTrack(), shown), nullptr, settings, false, {});
        // Both dialogs are built before either saves, so the second still holds the library
        // without the first one's change.
        zoza::AddTrackPropertiesDialog second(withStrings(guitarTrack(), shown), nullptr, settings, false,
                                              {});
        for (auto* dialog : {&first, &second}) {
            const QString label = dialog == &first ? "first" : "second";
            // A driver for each window, so the messages seen by the second do not include those of
            // the first.
            ModalDriver driver([&](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    box->accept();
                    return;
                }
                // When editing, the name field is left alone, so both windows save under "Drop D"
                // and differ only in their labels.
                if (!c.editing)
                    modal->findChild<QLineEdit*>("TuningName")->setText("Open D");
                modal->findChild<QLineEdit*>("TuningScoreLabel")->setText(label);
                static_cast<QDialog*>(modal)->accept();
            });
            dialog->addButton->click();
            QApplication::processEvents();
            // The clashing name is the last but one expected and the new name the last. For a new
            // tuning that is names[1], "Open D", and names[2], "Open D (2)".
            if (dialog == &first)
                EXPECT_TRUE(driver.seen.isEmpty()) << driver.seen.join('\n').toStdString();
            else
                EXPECT_EQ(driver.seen,
                          QStringList{"Tuning Library: Another window saved a tuning named \"" +
                                      c.names[c.names.size() - 2] + "\" meanwhile; this one is saved as \"" +
                                      c.names.back() + "\"."});
        }
        const Json library = zoza::loadTuningLibrary(settings);
        QStringList names;
        for (const Json& entry : library)
            names << QString::fromStdString(entry.at(doc::tuningPreset::name).get<std::string>());
        EXPECT_EQ(names, c.names);
        // Each window's version is kept, the second under the new name.
        ASSERT_EQ(library.size(), size_t(c.names.size()));
        EXPECT_EQ(library.back().at(doc::tuningPreset::scoreLabel), "second");
        EXPECT_EQ(library[library.size() - 2].at(doc::tuningPreset::scoreLabel), "first");
        // No two saved tunings share a name in any letter case.
        for (int i = 0; i < names.size(); ++i)
            for (int j = i + 1; j < names.size(); ++j)
                EXPECT_NE(names[i].compare(names[j], Qt::CaseInsensitive), 0) << i << " " << j;
    }
}

TEST_F(TrackDialogs, AnUnreadableTuningLibraryIsLeftAsItIs)
{
    // JSON cut off in the middle of the values, so no part of it parses as a library.
    const QString stored = "[{\"name\": \"Mine\", \"values\": [64, 59,";
    // The temporary QSettings writes its changes to the file when it is destroyed at the end of
    // the statement, before the next line reads the file.
    QSettings(settings, QSettings::IniFormat).setValue("Tunings/Library", stored);
    EXPECT_TRUE(zoza::tuningLibraryUnreadable(settings));
    zoza::AddTrackPropertiesDialog dialog(guitarTrack(), nullptr, settings, false, {});
    // The dialog still opens, with an empty library in place of the unreadable one. Saving that
    // would wipe out the stored text, hence the refusal below.
    EXPECT_TRUE(dialog.library.empty());
    ModalDriver driver([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->done(QMessageBox::Ok);
        else
            static_cast<QDialog*>(modal)->accept();
    });
    dialog.addButton->click();
    QApplication::processEvents();
    ASSERT_EQ(driver.seen.size(), 1);
    EXPECT_TRUE(driver.seen[0].startsWith("Tuning Library: The saved tunings in your settings file could not be read"));
    EXPECT_FALSE(dialog.addButton->isEnabled());
    // A save asked for anyway is refused without a second message.
    EXPECT_FALSE(dialog.saveTuningLibrary(zoza::LibraryChanges{}));
    QApplication::processEvents();
    EXPECT_EQ(driver.seen.size(), 1);
    // Compared as raw text, since a rewrite of any kind would lose what the user might still
    // recover by hand.
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("Tunings/Library").toString(), stored);
}

// A saved tuning that would take the library past the length its reader
// accepts is refused with the reason: written, the library would read back
// as unreadable at the next start. The stored library stays as it was.
TEST_F(TrackDialogs, ATuningThatWouldGrowTheLibraryPastItsReaderIsRefused)
{
    constexpr size_t limit = 4 * 1024 * 1024;
    Json full = Json::array();
    const std::string padding(1000, 'x');
    // The length is added up entry by entry, because dumping the whole library on each pass would
    // get slower as it grows.
    size_t length = 2; // "[]", and each entry with its comma
    // An entry takes a little over 1000 characters, so stopping 2000 short keeps the loop from
    // passing the limit and leaves room for the last entry.
    while (length < limit - 2000) {
        Json entry = {{"name", "Tuning " + std::to_string(full.size()) + padding},
                      {"values", {64, 59, 55, 50, 45, 40}}};
        length += entry.dump().size() + (full.empty() ? 0 : 1);
        full.push_back(std::move(entry));
    }
    // The last entry's name fills the library to a few bytes below the limit.
    const size_t left = limit - 10 - full.dump().size();
    // Without its name this entry is 40 characters long, and its comma adds one more. The library
    // thus ends at limit - 10 + 1, nine characters below the limit.
    full.push_back({{"name", std::string(left - 40, 'y')}, {"values", {64, 59, 55, 50, 45, 40}}});
    ASSERT_LE(full.dump().size(), limit);
    ASSERT_GT(full.dump().size(), limit - 40);
    const QString stored = QString::fromStdString(full.dump());
    QSettings(settings, QSettings::IniFormat).setValue("Tunings/Library", stored);
    // Shows that the library is still readable at this length, so a refusal below is due to the
    // added tuning alone.
    ASSERT_EQ(zoza::loadTuningLibrary(settings).size(), full.size());

    // The oracle: the same library one tuning longer, stored anyway, is read
    // back as unreadable.
    {
        QTemporaryDir scratch;
        Json grown = full;
        // This adds 47 characters with the comma, which takes the library from 9 below the limit
        // to 38 above it.
        grown.push_back({{"name", "Open D"}, {"values", {62, 57, 50, 45, 38, 26}}});
        QSettings(scratch.filePath("DazeRurodi.ini"), QSettings::IniFormat)
            .setValue("Tunings/Library", QString::fromStdString(grown.dump()));
        EXPECT_TRUE(zoza::tuningLibraryUnreadable(scratch.filePath("DazeRurodi.ini")));
    }

    zoza::AddTrackPropertiesDialog dialog(withStrings(guitarTrack(), {62, 57, 50, 45, 38, 26}), nullptr,
                                          settings, false, {});
    ModalDriver driver([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->done(QMessageBox::Ok);
            return;
        }
        modal->findChild<QLineEdit*>("TuningName")->setText("Open D");
        static_cast<QDialog*>(modal)->accept();
    });
    dialog.addButton->click();
    QApplication::processEvents();
    ASSERT_EQ(driver.seen.size(), 1);
    EXPECT_TRUE(driver.seen[0].startsWith("Tuning Library: The tuning library cannot grow larger than 4 MB"))
        << driver.seen[0].toStdString();
    // The full text is compared, so a library that was cut or rewritten to make room would fail
    // here.
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("Tunings/Library").toString(), stored);
    EXPECT_EQ(zoza::loadTuningLibrary(settings).size(), full.size());
    EXPECT_FALSE(zoza::tuningLibraryUnreadable(settings));
}

} // namespace
