/*
 * Checks how a Preferences record is loaded from an INI file, how bad values are corrected, and
 * how the record or single changed keys are written back. The fixture gives a test its own
 * settings path; store() plants raw values there, load() turns them into a record, and stored()
 * and has() look at the raw keys after a write. Loading also needs the built-in patch, so the
 * assets folder, which is state shared by the whole process, must be set before any load. A test
 * that changes that folder has to put it back. The last test works on a record in memory and uses
 * no file.
 */
#include "preferences.h"
#include "settings_paths.h"
#include "shell_test_app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

namespace {

class PreferencesTest : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The assets folder points into the source tree,
    // because load() throws when the built-in patch file is not found.
    static void SetUpTestSuite()
    {
        ensureTestApplication("zoza-shell-preferences-test");
        setAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets"));
    }

    void SetUp() override
    {
        // Test cases may run in parallel processes: each has its own folder.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name has to be set before settingsFilePath() is called, so that the path falls into
        // this test's own folder.
        QCoreApplication::setApplicationName(QStringLiteral("zoza-shell-preferences-test-") + test->name());
        path = settingsFilePath();
        // Remains of an earlier run would change the result: old keys through the settings file,
        // and old patches through the gpp folder beside it.
        QFile::remove(path);
        QDir(QFileInfo(path).absolutePath() + "/gpp").removeRecursively();
    }

    // QSettings writes its changes when it is destroyed, so the value is in the file once this
    // returns.
    void store(const QString& key, const QVariant& value) const
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
    }

    // A missing key gives an invalid QVariant, which toInt() turns into 0; has() tells that apart
    // from a stored 0.
    QVariant stored(const QString& key) const { return QSettings(path, QSettings::IniFormat).value(key); }
    bool has(const QString& key) const { return QSettings(path, QSettings::IniFormat).contains(key); }

    QString path;
};

TEST_F(PreferencesTest, AMissingFileLoadsExactlyTheDefaults)
{
    EXPECT_TRUE(path.endsWith("/DazeRurodi.ini"));
    EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath()).isDir());
    const Preferences p = Preferences::load(path);
    // Comparing whole records catches a field whose fallback in load() differs from the record's
    // own default. The lines below pin some of the values themselves.
    EXPECT_EQ(p, Preferences());
    EXPECT_FALSE(p.fixedTransposition);
    EXPECT_FALSE(p.hideTab);
    EXPECT_EQ(p.horizontalZoomWheel, 1);
    EXPECT_EQ(p.verticalZoomWheel, 3);
    EXPECT_EQ(p.horizontalScrollWheel, 2);
    EXPECT_EQ(p.verticalScrollWheel, 0);
    EXPECT_EQ(p.fonts[6].bold, 1); // section markers are bold unless the user says otherwise
    // -1 is a third state beside 0 and 1, and these two fields start in it.
    EXPECT_EQ(p.fonts[7].bold, -1);
    EXPECT_EQ(p.fonts[7].italic, -1);
    EXPECT_EQ(p.playheadColor, QColor(0, 180, 0));
    EXPECT_EQ(p.scaleStripeColor, QColor("#0055ff"));
}

TEST_F(PreferencesTest, StoredValuesAreValidatedOnLoad)
{
    using Field = std::function<QVariant(const Preferences&)>;
    // Accessors return a QVariant so that numbers, texts and flags fit in one table.
    const Field zoom = [](const Preferences& p) { return p.zoom; };
    struct Case {
        const char* key;
        QVariant value;
        Field field;
        QVariant expected;
    };
    // Zoom is rounded to tens and held within 50 to 300: 104 gives 100, 105 gives 110, 20 gives
    // 50, and "big" ends at 50 as well. Words must match in case, so "dark" falls back to
    // "System". Unreadable colours fall back to a default, but an empty lyrics colour stays
    // invalid. Some keys count from 1 and others from 0: Delay3 is delays[2], while Velocity0 is
    // metronomeVelocities[0]. A text of 32768 characters is kept and one of 32769 is dropped.
    const Case cases[] = {
        {"View/Zoom", 104, zoom, 100},
        {"View/Zoom", 105, zoom, 110},
        {"View/Zoom", 20, zoom, 50},
        {"View/Zoom", 1000, zoom, 300},
        {"View/Zoom", "big", zoom, 50},
        {"View/IconSize", 24, [](const Preferences& p) { return p.iconSize; }, 20},
        {"View/IconSize", 25, [](const Preferences& p) { return p.iconSize; }, 25},
        {"View/Layout", "page", [](const Preferences& p) { return p.layout; }, "Page"},
        {"View/Layout", "PianoRoll", [](const Preferences& p) { return p.layout; }, "PianoRoll"},
        {"View/Appearance", "dark", [](const Preferences& p) { return p.appearance; }, "System"},
        {"View/Appearance", "Dark", [](const Preferences& p) { return p.appearance; }, "Dark"},
        {"Fonts/TitleSize", 100, [](const Preferences& p) { return p.fonts[0].size; }, 72},
        {"Fonts/TitleBold", 5, [](const Preferences& p) { return p.fonts[0].bold; }, 1},
        {"Fonts/TitleBold", -3, [](const Preferences& p) { return p.fonts[0].bold; }, -1},
        {"Fonts/LyricsColor", "", [](const Preferences& p) { return p.fonts[4].color.isValid(); }, false},
        {"Fonts/LyricsColor", "#123456", [](const Preferences& p) { return p.fonts[4].color.name(); },
         "#123456"},
        {"View/PlayheadThickness", 0, [](const Preferences& p) { return p.playheadThickness; }, 1},
        {"View/PlayheadThickness", 9, [](const Preferences& p) { return p.playheadThickness; }, 5},
        {"Playback/Delay3", -900, [](const Preferences& p) { return p.delays[2]; }, -500},
        {"Editor/UndoCacheMiB", 0, [](const Preferences& p) { return p.undoCacheMiB; }, 1},
        {"Editor/UndoCacheMiB", 5000, [](const Preferences& p) { return p.undoCacheMiB; }, 2048},
        {"MIDIInput/Channels", 7, [](const Preferences& p) { return p.midiInputChannels; }, 2},
        {"MIDIInput/Sensitivity", 301, [](const Preferences& p) { return p.midiInputSensitivity; }, 300},
        {"Metronome/Velocity0", 0, [](const Preferences& p) { return p.metronomeVelocities[0]; }, 1},
        {"Metronome/Note1", 200, [](const Preferences& p) { return p.metronomeNotes[1]; }, 127},
        {"View/ScoreTranspositionSemitones", -9,
         [](const Preferences& p) { return p.transpositionSemitones; }, -6},
        {"View/ScoreTranspositionMode", "fixed", [](const Preferences& p) { return p.fixedTransposition; },
         false},
        {"View/TimelineSize", -1, [](const Preferences& p) { return p.timelineSize; }, 0},
        {"PianoRoll/VerticalZoom", 10, [](const Preferences& p) { return p.pianoRollVerticalZoom; }, 50},
        {"View/PaperColor", "paper", [](const Preferences& p) { return p.paperColor.name(); }, "#ffffff"},
        {"View/StaffColor", "", [](const Preferences& p) { return p.staffColor.name(); }, "#808080"},
        {"View/PlayheadColor", "#zz0000", [](const Preferences& p) { return p.playheadColor.name(); },
         "#00b400"},
        {"PianoRoll/ScaleStripeColor", "none", [](const Preferences& p) { return p.scaleStripeColor.name(); },
         "#0055ff"},
        {"PianoRoll/HorizontalWheel", 9, [](const Preferences& p) { return int(p.horizontalZoomWheel); }, 3},
        // Texts longer than anything the program writes are refused.
        {"Startup/LastFile", QString(32768, u'a'), [](const Preferences& p) { return p.lastFile.size(); }, 32768},
        {"Startup/LastFile", QString(32769, u'a'), [](const Preferences& p) { return p.lastFile; }, ""},
        {"View/Layout", QString(40000, u'P'), [](const Preferences& p) { return p.layout; }, "Page"},
    };
    for (const Case& c : cases) {
        // The file is removed so that the value of the case before cannot affect this one.
        QFile::remove(path);
        store(QString::fromLatin1(c.key), c.value);
        // QVariant compares numbers by value, so the size of lastFile matches the plain int in the
        // table although their types differ.
        EXPECT_EQ(c.field(Preferences::load(path)), c.expected)
            << c.key << " = " << c.value.toString().toStdString();
    }
}

TEST_F(PreferencesTest, HidingStandardNotationNeverAlsoHidesTheTablature)
{
    // With both flags stored, the tablature flag gives way, so one of the two stays visible.
    store("View/HideStandardNotation", true);
    store("View/HideTab", true);
    const Preferences p = Preferences::load(path);
    EXPECT_TRUE(p.hideStandardNotation);
    EXPECT_FALSE(p.hideTab);
}

TEST_F(PreferencesTest, WheelGesturesAreMadeDistinctInFieldOrder)
{
    struct Case {
        std::array<int, 4> stored;
        std::array<int, 4> loaded;
    };
    // A field keeps its stored value if no earlier field has it, and otherwise takes the lowest
    // value still free. For {3, 3, 0, 0} the first keeps 3 and the second takes 0; the third finds
    // 0 taken and gets 1, and the fourth gets 2.
    for (const Case& c : {Case{{1, 1, 1, 1}, {1, 0, 2, 3}}, Case{{3, 3, 0, 0}, {3, 0, 1, 2}},
                          Case{{0, 1, 2, 3}, {0, 1, 2, 3}}}) {
        QFile::remove(path);
        store("PianoRoll/HorizontalWheel", c.stored[0]);
        store("PianoRoll/VerticalWheel", c.stored[1]);
        store("PianoRoll/HorizontalScroll", c.stored[2]);
        store("PianoRoll/VerticalScroll", c.stored[3]);
        const Preferences p = Preferences::load(path);
        // The outer parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((std::array<int, 4>{p.horizontalZoomWheel, p.verticalZoomWheel, p.horizontalScrollWheel,
                                      p.verticalScrollWheel}),
                  c.loaded);
    }
}

// Removed by a save of the whole record, and by a window's write of the
// keys it changed, which first moves a legacy value to its missing successor.
TEST_F(PreferencesTest, LegacyKeysSeedTheirSuccessorsAndAreRemovedBySaving)
{
    // Both ways of writing must pass the same checks. The second hands over only the zoom, so the
    // moved and removed legacy keys below come from writeChanges() or writeSettings(), not from
    // the list of changes.
    const std::pair<const char*, std::function<bool(const Preferences&)>> writes[] = {
        {"the whole record", [this](const Preferences& p) { return bool(p.save(path)); }},
        {"one changed key",
         [this](const Preferences& p) {
             return bool(writeSettings(path, [&p](IniSettings& settings) {
                 Preferences::writeChanges(settings, {{QStringLiteral("View/Zoom"), p.zoom}});
             }));
         }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        // These are legacy keys. The first two have successors that take their values over; for
        // the other three only the removal is checked.
        store("PianoRoll/KeyStripeContrast", 40);
        store("View/AlwaysConcertPitch", true);
        store("Startup/ShowSplash", true);
        store("Tools/EnableChordfinder", true);
        store("MacAudio/ClassicWindowsMidi", true);
        // Not a field of the record checked here, so it stands for data that a write must leave
        // alone.
        store("Toolbars/UnifiedLayout", QByteArray("kept"));
        const Preferences p = Preferences::load(path);
        EXPECT_EQ(p.keyStripeOpacity, 40);
        // No scale stripe key was stored, so this shows that the legacy key stripe value does not
        // spill into its neighbour.
        EXPECT_EQ(p.scaleStripeOpacity, 25);
        EXPECT_TRUE(p.fixedTransposition);

        ASSERT_TRUE(write(p));
        for (const char* key :
             {"PianoRoll/KeyStripeContrast", "View/AlwaysConcertPitch", "Startup/ShowSplash",
              "Tools/EnableChordfinder", "MacAudio/ClassicWindowsMidi"})
            EXPECT_FALSE(has(key)) << key;
        EXPECT_EQ(stored("PianoRoll/KeyStripeOpacity").toInt(), 40);
        EXPECT_EQ(stored("View/ScoreTranspositionMode").toString(), "Fixed");
        EXPECT_EQ(stored("Toolbars/UnifiedLayout").toByteArray(), QByteArray("kept"));
        // After the write the values come from the successor keys, and they must load as the
        // legacy ones did.
        EXPECT_EQ(Preferences::load(path), p);
        // Without this the second way would start with the successors already present, and nothing
        // would be left to move.
        QFile::remove(path);
    }

    // An explicit successor wins over the legacy default.
    store("PianoRoll/ScaleStripeContrast", 70);
    store("PianoRoll/ScaleStripeOpacity", 5);
    EXPECT_EQ(Preferences::load(path).scaleStripeOpacity, 5);
}

TEST_F(PreferencesTest, PortPatchesMustNameAnInstalledPatch)
{
    const QString userFolder = QFileInfo(path).absolutePath() + "/gpp";
    QDir().mkpath(userFolder);
    QFile bass(userFolder + "/Bass.gpp");
    ASSERT_TRUE(bass.open(QIODevice::WriteOnly));
    // A patch file needs exactly 128 lines. With any other count the library would skip it, and
    // "Bass" would not count as installed.
    for (int i = 0; i < 128; ++i)
        bass.write("Bass\n");
    // Closing flushes the buffer, so load() finds the whole file.
    bass.close();

    // Patch1 to Patch4 fill patches[0] to patches[3]. A name that is not installed becomes the
    // built-in one, a name in the wrong case comes back in its proper spelling, and the fourth,
    // never stored, gets the default.
    store("Playback/Patch1", "Bass");
    store("Playback/Patch2", "Removed Synth");
    store("Playback/Patch3", "general midi");
    const Preferences p = Preferences::load(path);
    EXPECT_EQ(p.patches[0], "Bass");
    EXPECT_EQ(p.patches[1], "General MIDI");
    EXPECT_EQ(p.patches[2], "General MIDI");
    EXPECT_EQ(p.patches[3], "General MIDI");
}

TEST_F(PreferencesTest, EveryFieldRoundTripsThroughTheFile)
{
    Preferences p;
    // Sizes differ by index, so fonts written under each other's keys would show up. Index 4, the
    // lyrics font, keeps an invalid colour to show that "unset" survives the file.
    for (size_t i = 0; i < p.fonts.size(); ++i) {
        p.fonts[i].family = QStringLiteral("Family %1").arg(i);
        p.fonts[i].size = int(10 + i);
        p.fonts[i].bold = i % 2 ? 1 : 0;
        p.fonts[i].italic = i % 3 ? -1 : 1;
        p.fonts[i].color = i == 4 ? QColor() : QColor(int(i) * 30, 20, 10);
    }
    // Values here must be ones that load() accepts unchanged, or the comparison at the end would
    // fail on a correction. Some sit on a limit on purpose, such as the delays of -500 and 500.
    p.playheadThickness = 4;
    p.reopenLastFile = true;
    p.checkUpdates = false;
    p.followPlayback = false;
    p.screenScroll = false;
    p.previewNotes = false;
    p.appearance = "Dark";
    p.layout = "Horizontal";
    p.playbackDevice = "@none";
    // Letters outside Latin-1 check that the file keeps Unicode text.
    p.lastFile = "/scores/Песня.gp5";
    p.midiInputDevice = "Keyboard In";
    p.paperColor = QColor("#fffff0");
    p.textColor = QColor("#101010");
    p.staffColor = QColor("#202020");
    p.playheadColor = QColor("#ff0000");
    p.midiInputEnabled = true;
    p.midiInputSensitivity = 120;
    p.midiInputChannels = 0;
    // SetUp() removed the user patches, so the test installs none of its own, and another name
    // would be replaced on load.
    p.patches = {"General MIDI", "General MIDI", "General MIDI", "General MIDI"};
    p.portDevices = {"Synth A", "", "@none"};
    p.delays = {-500, 12, 0, 500};
    p.automaticBackup = true;
    p.autoMultitrack = true;
    p.showHorizontalSidebar = false;
    p.showDynamics = true;
    p.fixedTransposition = true;
    // Has to be false while hideTab is true, because load() clears hideTab when both are set.
    p.hideStandardNotation = false;
    p.hideTab = true;
    p.transpositionSemitones = -3;
    p.metronomeNotes = {76, 77};
    p.metronomeVelocities = {100, 1};
    p.zoom = 250;
    p.noteSpacing = 150;
    p.progressiveScaling = 0;
    p.iconSize = 16;
    p.timelineSize = 2;
    p.undoCacheMiB = 1024;
    p.pianoRollHorizontalZoom = 400;
    p.pianoRollVerticalZoom = 60;
    p.alternateTrackOpacity = 90;
    p.keyStripeOpacity = 0;
    p.scaleStripeOpacity = 100;
    p.keyStripeColor = QColor("#334455");
    p.scaleStripeColor = QColor("#aabbcc");
    // The four gestures must differ from one another, or load() would reassign the repeated ones.
    p.horizontalZoomWheel = PlainWheel;
    p.verticalZoomWheel = CtrlWheel;
    p.horizontalScrollWheel = CtrlShiftWheel;
    p.verticalScrollWheel = ShiftWheel;
    p.invertHorizontalScroll = true;
    p.invertVerticalScroll = true;
    p.invertHorizontalZoom = true;
    p.invertVerticalZoom = true;

    ASSERT_TRUE(p.save(path));
    EXPECT_EQ(Preferences::load(path), p);
    EXPECT_EQ(stored("Fonts/LyricsColor").toString(), ""); // an unset colour stays unset
    EXPECT_EQ(stored("View/PaperColor").toString(), "#fffff0");
}

TEST_F(PreferencesTest, SavingWhereNothingCanBeWrittenReportsFailure)
{
    QTemporaryDir dir;
    // A plain file stands where the path needs a folder. This stops the write even for an
    // administrator, whom folder permissions would not.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(Preferences().save(dir.path() + "/file/DazeRurodi.ini"));
}

TEST_F(PreferencesTest, WithoutTheBuiltInPatchLoadingFails)
{
    QTemporaryDir emptyAssets;
    // The folder holds no patch file, so load() must throw instead of returning defaults.
    setAssetsFolder(emptyAssets.path());
    try {
        Preferences::load(path);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "General MIDI patch file is missing.");
    }
    // Tests that run later in this process load from this folder too.
    setAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets"));
}

TEST(PreferencesRecord, OutputDevicesAndZoomLevels)
{
    Preferences p;
    p.playbackDevice = "one";
    p.portDevices = {"two", "three", "four"};
    // Port 1 is playbackDevice; ports 2 to 4 are portDevices[0] to [2], so port 3 gives "three".
    // Numbers below 1 end at the first of those three and numbers above 4 at the last.
    EXPECT_EQ(p.outputDevice(1), "one");
    EXPECT_EQ(p.outputDevice(3), "three");
    EXPECT_EQ(p.outputDevice(0), "two");
    EXPECT_EQ(p.outputDevice(-4), "two");
    EXPECT_EQ(p.outputDevice(7), "four");

    const QStringList levels = Preferences::zoomLevels();
    // 50 to 300 in steps of 10 makes 250 / 10 + 1 = 26 levels, and index 5 is 50 + 5 * 10 = 100.
    ASSERT_EQ(levels.size(), 26);
    EXPECT_EQ(levels.first(), "50%");
    EXPECT_EQ(levels[5], "100%");
    EXPECT_EQ(levels.last(), "300%");
}

} // namespace
