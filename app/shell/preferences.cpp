/*
 * Turns the settings file into a validated record and back. Reading passes through a small typed
 * reader that clamps numbers, limits text length and replaces unknown choices, and port patch
 * names are checked against a patch library built for that purpose. Writing is driven by one
 * ordered list of key and value pairs, which full saves write whole and which two records compare
 * to find their differences. Keys of retired settings serve as defaults while reading and are
 * removed by both ways of writing; the partial write first moves their values to the successors. A
 * new setting therefore needs a line in both the reading and the listing code.
 */
#include "preferences.h"

#include "patch_library.h"
#include "settings_paths.h"

#include <QSettings>

#include <algorithm>
#include <climits>

namespace {

// The exact, case-sensitive spellings that load() accepts; any other stored text falls back to
// "Page" for the layout and "System" for the appearance.
const QStringList layouts = {QStringLiteral("Page"), QStringLiteral("Parchment"), QStringLiteral("Vertical"),
                             QStringLiteral("Horizontal"), QStringLiteral("PianoRoll")};
const QStringList appearances = {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")};
const QString fixedMode = QStringLiteral("Fixed");
const QString automaticMode = QStringLiteral("Automatic");

// Read only as the defaults of their successors, and removed by every save.
constexpr const char* concertPitchKey = "View/AlwaysConcertPitch";
constexpr const char* keyStripeContrastKey = "PianoRoll/KeyStripeContrast";
constexpr const char* scaleStripeContrastKey = "PianoRoll/ScaleStripeContrast";
// The three keys spelled out here are not read in this code and are simply dropped. The three
// named constants still carry a value, which load() uses and writeChanges() hands on before the
// removal.
constexpr const char* legacyKeys[] = {"MacAudio/ClassicWindowsMidi", "Startup/ShowSplash",
                                      "Tools/EnableChordfinder",     concertPitchKey,
                                      keyStripeContrastKey,          scaleStripeContrastKey};

// Gives "Playback/Patch3" for 3. Ports count from 1 in the keys but from 0 in the arrays, while
// the metronome keys count from 0 in both.
QString numbered(const char* key, int number)
{
    return QLatin1String(key) + QString::number(number);
}

// An empty attribute gives the key of the font family itself. The slot indexes scoreFontSlots
// without a check, so it must be within that table.
QString fontKey(size_t slot, const char* attribute = "")
{
    return QStringLiteral("Fonts/") + QLatin1String(scoreFontSlots[slot].key) + QLatin1String(attribute);
}

// Typed reads. A value that is not a number reads as 0 before clamping.
class Reader {
  public:
    // Keeps only a reference, so the QSettings object must outlive the reader.
    explicit Reader(QSettings& settings) : settings(settings) {}

    int integer(const QString& key, int fallback, int low, int high) const
    {
        // The fallback serves a missing key, not a malformed one: "abc" for the undo cache reads
        // as 0 and is clamped to 1, not to the default 256.
        return std::clamp(settings.value(key, fallback).toInt(), low, high);
    }
    int integer(const char* key, int fallback, int low, int high) const
    {
        return integer(QLatin1String(key), fallback, low, high);
    }
    bool flag(const char* key, bool fallback) const
    {
        return settings.value(QLatin1String(key), fallback).toBool();
    }
    // A text longer than any name, path or colour the program writes is
    // refused like a missing one.
    QString text(const QString& key, const QString& fallback = {}) const
    {
        // The length limit applies to the stored value only; the fallback is returned without a
        // check.
        const QString value = settings.value(key, fallback).toString();
        return value.size() <= maxTextLength ? value : fallback;
    }
    QString text(const char* key, const QString& fallback = {}) const
    {
        return text(QLatin1String(key), fallback);
    }
    // The text of `key` when it is one of `choices` (case-sensitive), else the fallback.
    QString choice(const char* key, const QStringList& choices, const QString& fallback) const
    {
        const QString value = text(key, fallback);
        return choices.contains(value) ? value : fallback;
    }
    QColor color(const QString& key, const QString& fallback = {}) const
    {
        // Empty or unreadable text gives an invalid colour, which the score fonts use to mean the
        // renderer's own colour.
        return QColor::fromString(text(key, fallback));
    }
    // A colour that must stay valid: the fallback when the stored text is not a colour.
    QColor color(const char* key, const QColor& fallback) const
    {
        // The fallback travels as "#rrggbb" text for a missing key, and is used again directly
        // when the stored text does not parse.
        const QColor value = color(QLatin1String(key), fallback.name());
        return value.isValid() ? value : fallback;
    }

  private:
    static constexpr qsizetype maxTextLength = 32768;
    QSettings& settings;
};

// Reduces a stored number to the three states of bold and italic: -7 becomes -1, 0 stays 0 and 5
// becomes 1.
int signOf(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// To the nearest multiple of ten, halves away from zero.
int roundToTen(int value)
{
    // The wider type keeps adding 5 and negating INT_MIN from overflowing. 104 gives 109 / 10 = 10
    // and so 100; 105 gives 110; -105 gives -110. Near INT_MAX the rounded value can exceed an
    // int, hence the final clamp.
    const long long v = value;
    const long long tens = v >= 0 ? (v + 5) / 10 : -((-v + 5) / 10);
    return int(std::clamp<long long>(tens * 10, INT_MIN, INT_MAX));
}

// Each gesture that an earlier field already uses becomes the smallest
// gesture no earlier field uses.
void makeDistinct(std::array<WheelGesture*, 4> gestures)
{
    // Earlier fields win and are final once passed. Codes 1, 1, 2, 0 become 1, 0, 2, 3: the second
    // takes the free 0, so the fourth, which held 0, must move on to 3.
    for (size_t i = 0; i < gestures.size(); ++i) {
        auto usedBefore = [&](int code) {
            return std::any_of(gestures.begin(), gestures.begin() + i,
                               [code](const WheelGesture* g) { return *g == code; });
        };
        if (!usedBefore(*gestures[i]))
            continue;
        // At most three fields come earlier, so the search ends at 3 or below and the result is
        // still a WheelGesture.
        int code = 0;
        while (usedBefore(code))
            ++code;
        *gestures[i] = WheelGesture(code);
    }
}

} // namespace

// Starts from a default record and overwrites it field by field. Apart from the fonts, the
// fallbacks repeat the member initialisers in the header, so change both together or a missing key
// will load differently from a default record.
Preferences Preferences::load(const QString& settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    const Reader read(settings);
    Preferences p;

    for (size_t slot = 0; slot < p.fonts.size(); ++slot) {
        ScoreFontSetting& font = p.fonts[slot];
        font.family = read.text(fontKey(slot));
        font.size = read.integer(fontKey(slot, "Size"), 0, 0, 72);
        // The slot's own default applies only when the key is missing; text that is not a number
        // reads as 0, which means off.
        font.bold =
            signOf(read.integer(fontKey(slot, "Bold"), scoreFontSlots[slot].defaultBold, INT_MIN, INT_MAX));
        font.italic = signOf(
            read.integer(fontKey(slot, "Italic"), scoreFontSlots[slot].defaultItalic, INT_MIN, INT_MAX));
        font.color = read.color(fontKey(slot, "Color"));
    }

    p.undoCacheMiB = read.integer("Editor/UndoCacheMiB", 256, 1, 2048);
    p.midiInputEnabled = read.flag("MIDIInput/Enabled", false);
    p.midiInputDevice = read.text("MIDIInput/Device");
    p.midiInputSensitivity = read.integer("MIDIInput/Sensitivity", 50, 0, 300);
    p.midiInputChannels = read.integer("MIDIInput/Channels", 2, 0, 2);
    p.reopenLastFile = read.flag("Startup/ReopenLastFile", false);
    p.checkUpdates = read.flag("Startup/CheckUpdates", true);
    p.lastFile = read.text("Startup/LastFile");
    p.followPlayback = read.flag("Playback/Follow", true);
    p.screenScroll = read.flag("Playback/ScreenScroll", true);
    p.previewNotes = read.flag("Playback/Preview", true);
    p.playbackDevice = read.text("Playback/Device");

    // The library is read from disk on each load. A port whose patch file has gone or no longer
    // parses gets "General MIDI", and a later save() stores that name in place of the old one.
    const PatchLibrary library(assetsPath(), settingsFile);
    for (int port = 1; port <= 4; ++port) {
        const QString name = read.text(numbered("Playback/Patch", port), generalMidiPatch);
        const bool known = std::any_of(library.patches().begin(), library.patches().end(),
                                       [&](const InstrumentPatch& patch) { return patch.name == name; });
        p.patches[size_t(port - 1)] = known ? name : generalMidiPatch;
    }
    // Port 1 has no number in its key and lives in playbackDevice, so ports 2 to 4 fill elements 0
    // to 2.
    for (int port = 2; port <= 4; ++port)
        p.portDevices[size_t(port - 2)] = read.text(numbered("Playback/Device", port));
    for (int port = 1; port <= 4; ++port)
        p.delays[size_t(port - 1)] = read.integer(numbered("Playback/Delay", port), 0, -500, 500);

    p.layout = read.choice("View/Layout", layouts, QStringLiteral("Page"));
    p.appearance = read.choice("View/Appearance", appearances, QStringLiteral("System"));

    p.pianoRollHorizontalZoom = read.integer("PianoRoll/HorizontalZoom", 100, 25, 400);
    p.pianoRollVerticalZoom = read.integer("PianoRoll/VerticalZoom", 100, 50, 250);
    p.alternateTrackOpacity = read.integer("PianoRoll/AlternateTrackOpacity", 15, 0, 100);
    // The retired contrast value is only the default of the opacity, and the outer call clamps
    // whichever is taken: a contrast of 140 with no opacity stored loads as 100.
    p.keyStripeOpacity = read.integer("PianoRoll/KeyStripeOpacity",
                                      read.integer(keyStripeContrastKey, 15, INT_MIN, INT_MAX), 0, 100);
    p.scaleStripeOpacity = read.integer("PianoRoll/ScaleStripeOpacity",
                                        read.integer(scaleStripeContrastKey, 25, INT_MIN, INT_MAX), 0, 100);
    p.keyStripeColor = read.color("PianoRoll/KeyStripeColor", QColor(0, 0, 0));
    p.scaleStripeColor = read.color("PianoRoll/ScaleStripeColor", QColor(0x00, 0x55, 0xff));
    // The clamp to 0..3 comes before the cast, so each number is a real enumerator.
    p.horizontalZoomWheel = WheelGesture(read.integer("PianoRoll/HorizontalWheel", CtrlWheel, 0, 3));
    p.verticalZoomWheel = WheelGesture(read.integer("PianoRoll/VerticalWheel", CtrlShiftWheel, 0, 3));
    p.horizontalScrollWheel = WheelGesture(read.integer("PianoRoll/HorizontalScroll", ShiftWheel, 0, 3));
    p.verticalScrollWheel = WheelGesture(read.integer("PianoRoll/VerticalScroll", PlainWheel, 0, 3));
    p.invertHorizontalScroll = read.flag("PianoRoll/InvertHorizontalScroll", false);
    p.invertVerticalScroll = read.flag("PianoRoll/InvertVerticalScroll", false);
    p.invertHorizontalZoom = read.flag("PianoRoll/InvertHorizontalZoom", false);
    p.invertVerticalZoom = read.flag("PianoRoll/InvertVerticalZoom", false);
    // Must follow all four reads. The order of the pointers sets the priority: with only
    // "PianoRoll/HorizontalWheel" stored, as 0, the codes 0, 3, 2, 0 become 0, 3, 2, 1 and
    // vertical scrolling gives way.
    makeDistinct(
        {&p.horizontalZoomWheel, &p.verticalZoomWheel, &p.horizontalScrollWheel, &p.verticalScrollWheel});

    // Rounds first and clamps second; both bounds are multiples of ten, so the result is one of
    // the zoomLevels() steps. 44 rounds to 40 and loads as 50, while 296 loads as 300.
    p.zoom = std::clamp(roundToTen(read.integer("View/Zoom", 100, INT_MIN, INT_MAX)), 50, 300);
    p.noteSpacing = read.integer("View/NoteSpacing", 100, 50, 200);
    p.progressiveScaling = read.integer("View/ProgressiveScaling", 100, 0, 300);
    p.paperColor = read.color("View/PaperColor", QColor(0xff, 0xff, 0xff));
    p.textColor = read.color("View/TextColor", QColor(0, 0, 0));
    p.staffColor = read.color("View/StaffColor", QColor(0x80, 0x80, 0x80));
    p.playheadThickness = read.integer("View/PlayheadThickness", 1, 1, 5);
    p.playheadColor = read.color("View/PlayheadColor", QColor(0, 180, 0));

    p.hideStandardNotation = read.flag("View/HideStandardNotation", false);
    // Standard notation wins when the file hides both, so that the tab stays visible.
    p.hideTab = p.hideStandardNotation ? false : read.flag("View/HideTab", false);

    p.automaticBackup = read.flag("Files/AutomaticBackup", false);
    p.autoMultitrack = read.flag("View/AutoMultitrack", false);
    p.showHorizontalSidebar = read.flag("View/ShowHorizontalSidebar", true);

    // The old switch only picks the default mode. Once a mode is stored it decides alone, and any
    // text other than "Fixed" means automatic.
    const bool concertPitch = read.flag(concertPitchKey, false);
    p.fixedTransposition =
        read.text("View/ScoreTranspositionMode", concertPitch ? fixedMode : automaticMode) == fixedMode;
    p.transpositionSemitones = read.integer("View/ScoreTranspositionSemitones", 0, -6, 6);
    p.showDynamics = read.flag("View/ShowDynamics", false);

    const int defaultVelocities[] = {127, 90};
    for (int i = 0; i < 2; ++i) {
        p.metronomeNotes[size_t(i)] = read.integer(numbered("Metronome/Note", i), 37, 0, 127);
        // A stored 0 loads as 1; a MIDI note-on with velocity 0 would count as a note-off.
        p.metronomeVelocities[size_t(i)] =
            read.integer(numbered("Metronome/Velocity", i), defaultVelocities[i], 1, 127);
    }

    // Sizes are matched, not moved to the nearest one: 24 loads as 20, not 25.
    const int icon = read.integer("View/IconSize", 20, INT_MIN, INT_MAX);
    p.iconSize = (icon == 16 || icon == 20 || icon == 25) ? icon : 20;
    p.timelineSize = read.integer("View/TimelineSize", 1, 0, 2);
    return p;
}

// No entry is left out because of its value, and changesFrom() relies on this to compare two lists
// by position. Skipping an entry under some condition would pair different keys.
QList<std::pair<QString, QVariant>> Preferences::entries() const
{
    QList<std::pair<QString, QVariant>> list;
    // The generic key parameter lets the same helper take plain literals and the QString keys
    // built by fontKey() and numbered().
    auto set = [&list](const auto& key, const QVariant& value) { list.append({QString(key), value}); };

    for (size_t slot = 0; slot < fonts.size(); ++slot) {
        // An invalid colour is stored as empty text because its name() would be "#000000", which
        // would load as real black.
        const ScoreFontSetting& font = fonts[slot];
        set(fontKey(slot), font.family);
        set(fontKey(slot, "Size"), font.size);
        set(fontKey(slot, "Bold"), font.bold);
        set(fontKey(slot, "Italic"), font.italic);
        set(fontKey(slot, "Color"), font.color.isValid() ? font.color.name() : QString());
    }

    set("Editor/UndoCacheMiB", undoCacheMiB);
    set("MIDIInput/Enabled", midiInputEnabled);
    set("MIDIInput/Device", midiInputDevice);
    set("MIDIInput/Sensitivity", midiInputSensitivity);
    set("MIDIInput/Channels", midiInputChannels);
    set("Startup/ReopenLastFile", reopenLastFile);
    set("Startup/CheckUpdates", checkUpdates);
    set("Startup/LastFile", lastFile);
    set("Playback/Follow", followPlayback);
    set("Playback/ScreenScroll", screenScroll);
    set("Playback/Preview", previewNotes);
    set("Playback/Device", playbackDevice);
    for (int port = 1; port <= 4; ++port)
        set(numbered("Playback/Patch", port), patches[size_t(port - 1)]);
    for (int port = 2; port <= 4; ++port)
        set(numbered("Playback/Device", port), portDevices[size_t(port - 2)]);
    for (int port = 1; port <= 4; ++port)
        set(numbered("Playback/Delay", port), delays[size_t(port - 1)]);
    set("View/Layout", layout);
    set("View/Appearance", appearance);

    set("PianoRoll/HorizontalZoom", pianoRollHorizontalZoom);
    set("PianoRoll/VerticalZoom", pianoRollVerticalZoom);
    set("PianoRoll/AlternateTrackOpacity", alternateTrackOpacity);
    set("PianoRoll/KeyStripeOpacity", keyStripeOpacity);
    set("PianoRoll/ScaleStripeOpacity", scaleStripeOpacity);
    set("PianoRoll/KeyStripeColor", keyStripeColor.name());
    set("PianoRoll/ScaleStripeColor", scaleStripeColor.name());
    set("PianoRoll/HorizontalWheel", int(horizontalZoomWheel));
    set("PianoRoll/VerticalWheel", int(verticalZoomWheel));
    set("PianoRoll/HorizontalScroll", int(horizontalScrollWheel));
    set("PianoRoll/VerticalScroll", int(verticalScrollWheel));
    set("PianoRoll/InvertHorizontalScroll", invertHorizontalScroll);
    set("PianoRoll/InvertVerticalScroll", invertVerticalScroll);
    set("PianoRoll/InvertHorizontalZoom", invertHorizontalZoom);
    set("PianoRoll/InvertVerticalZoom", invertVerticalZoom);

    set("View/Zoom", zoom);
    set("View/NoteSpacing", noteSpacing);
    set("View/ProgressiveScaling", progressiveScaling);
    set("View/PaperColor", paperColor.name());
    set("View/TextColor", textColor.name());
    set("View/StaffColor", staffColor.name());
    set("View/PlayheadThickness", playheadThickness);
    set("View/PlayheadColor", playheadColor.name());
    set("View/HideStandardNotation", hideStandardNotation);
    set("View/HideTab", hideTab);
    set("Files/AutomaticBackup", automaticBackup);
    set("View/AutoMultitrack", autoMultitrack);
    set("View/ShowHorizontalSidebar", showHorizontalSidebar);
    set("View/ScoreTranspositionMode", fixedTransposition ? fixedMode : automaticMode);
    set("View/ScoreTranspositionSemitones", transpositionSemitones);
    set("View/ShowDynamics", showDynamics);
    for (int i = 0; i < 2; ++i) {
        set(numbered("Metronome/Note", i), metronomeNotes[size_t(i)]);
        set(numbered("Metronome/Velocity", i), metronomeVelocities[size_t(i)]);
    }
    set("View/IconSize", iconSize);
    set("View/TimelineSize", timelineSize);
    return list;
}

// Writes every key, so it also overwrites values that another window stored after this record was
// loaded; changesFrom() with writeChanges() avoids that.
zoza::FileWriteResult Preferences::save(const QString& settingsFile) const
{
    return writeSettings(settingsFile, [this](IniSettings& settings) { write(settings); });
}

void Preferences::write(IniSettings& settings) const
{
    for (const auto& [key, value] : entries())
        settings.setValue(key, value);
    // Nothing needs moving here, since the loop above has just written every successor.
    for (const char* key : legacyKeys)
        settings.remove(QLatin1String(key));
}

QList<std::pair<QString, QVariant>> Preferences::changesFrom(const Preferences& base) const
{
    QList<std::pair<QString, QVariant>> changes;
    const auto mine = entries();
    const auto theirs = base.entries();
    // Both lists come from entries(), so equal positions hold the same key and only the values
    // need comparing. Equal records give an empty list.
    for (qsizetype i = 0; i < mine.size(); ++i)
        if (mine[i].second != theirs[i].second)
            changes.append(mine[i]);
    return changes;
}

void Preferences::writeChanges(IniSettings& settings, const QList<std::pair<QString, QVariant>>& changes)
{
    // The new values go in first, so a successor among them counts as present below and is not
    // replaced by the old key's value.
    for (const auto& [key, value] : changes)
        settings.setValue(key, value);
    // What load() reads from a legacy key when its successor is missing.
    const QString modeKey = QStringLiteral("View/ScoreTranspositionMode");
    if (settings.contains(QLatin1String(concertPitchKey)) && !settings.contains(modeKey))
        settings.setValue(modeKey, settings.value(QLatin1String(concertPitchKey)).toBool() ? fixedMode
                                                                                           : automaticMode);
    const std::pair<const char*, const char*> stripes[] = {
        {keyStripeContrastKey, "PianoRoll/KeyStripeOpacity"},
        {scaleStripeContrastKey, "PianoRoll/ScaleStripeOpacity"}};
    // Uses the same 0..100 clamp as load(), so moving the value does not change what is loaded. A
    // successor already in the file is kept.
    for (const auto& [legacy, successor] : stripes)
        if (settings.contains(QLatin1String(legacy)) && !settings.contains(QLatin1String(successor)))
            settings.setValue(QLatin1String(successor),
                              std::clamp(settings.value(QLatin1String(legacy)).toInt(), 0, 100));
    // Has to come last: removing the old keys earlier would lose the values read from them above.
    for (const char* key : legacyKeys)
        settings.remove(QLatin1String(key));
}

// Copies without checking, so the fields are within their bounds only if those of the given record
// are.
void Preferences::keepWindowFields(const Preferences& window)
{
    lastFile = window.lastFile;
    layout = window.layout;
    pianoRollHorizontalZoom = window.pianoRollHorizontalZoom;
    pianoRollVerticalZoom = window.pianoRollVerticalZoom;
}

QString Preferences::outputDevice(int port) const
{
    if (port == 1)
        return playbackDevice;
    // The clamp keeps the index within 0..2: port 3 gives element 1, port 0 gives element 0 and
    // port 9 gives element 2.
    return portDevices[size_t(std::clamp(port, 2, 4) - 2)];
}

// Both ends are included, which makes 26 entries; entry i stands for 50 + 10 * i percent, so
// "100%" is entry 5. The range and step must match the rounding and clamp of the zoom in load().
QStringList Preferences::zoomLevels()
{
    QStringList levels;
    for (int percent = 50; percent <= 300; percent += 10)
        levels << QString::number(percent) + QLatin1Char('%');
    return levels;
}
