#pragma once

// The user's settings: score fonts, view and colours, playback devices and
// patches, MIDI input, metronome clicks, the piano-roll options and the undo
// memory budget. A plain value: loaded (and validated) from the settings
// file, copied freely, saved back. Whatever the file holds, a loaded record
// is inside the bounds documented on each field, so readers never check
// them again.
//
// Settings that other code reads and writes directly (toolbar layouts,
// shortcuts, page-setup defaults, recent files, "View/Multitrack",
// "Playback/Metronome", ...) are not part of this record.

#include "score_font_slots.h"
#include "settings_file.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <utility>

// The wheel gesture that drives one piano-roll action. The four gesture
// fields of a loaded record always hold four different gestures.
enum WheelGesture : int {
    PlainWheel = 0,     // "Scroll"
    CtrlWheel = 1,      // "Ctrl + Scroll"
    ShiftWheel = 2,     // "Shift + Scroll"
    CtrlShiftWheel = 3, // "Ctrl + Shift + Scroll"
};

class QSettings;

struct Preferences {
    // Every value at its default (the state of a missing settings file).
    Preferences() = default;

    // Reads and validates the INI settings file. Builds the patch library
    // (assetsPath() and the settings file) to check the ports' patch names,
    // and so throws its std::runtime_error "General MIDI patch file is
    // missing." when the built-in patch is not installed. Nothing else
    // fails: absent, empty or malformed values load as defaults or clamped.
    static Preferences load(const QString& settingsFile);

    // Writes every key of the record, removes the legacy keys
    // ("View/AlwaysConcertPitch", "PianoRoll/KeyStripeContrast",
    // "PianoRoll/ScaleStripeContrast", "MacAudio/ClassicWindowsMidi",
    // "Startup/ShowSplash", "Tools/EnableChordfinder") and leaves unknown keys
    // alone. A failure (with its reason) when the file could not be written,
    // which leaves it as it was (settings_file.h says who tells the user).
    zoza::FileWriteResult save(const QString& settingsFile) const;

    // What save() writes, into the caller's write of the settings file.
    void write(IniSettings& settings) const;

    // The keys whose values differ from `base`, with this record's values,
    // in save order. A window writes only these (writeChanges), so that
    // another window's change of any other key stays.
    QList<std::pair<QString, QVariant>> changesFrom(const Preferences& base) const;

    // Writes `changes` into the caller's write of the settings file. A legacy
    // key still in the file is removed; its value goes to its successor
    // first when the file has none, so the file loads as before.
    static void writeChanges(IniSettings& settings, const QList<std::pair<QString, QVariant>>& changes);

    // Takes the fields no page of the preferences dialog edits (the last
    // file, the view layout, the piano-roll zooms) from `window`: the main
    // window keeps those itself, also while the dialog is open.
    void keepWindowFields(const Preferences& window);

    // Every key of the record with the value save() writes, in save order.
    QList<std::pair<QString, QVariant>> entries() const;

    // The output device of a port: 1 gives playbackDevice, 2..4 the entry of
    // portDevices; other numbers are clamped to 2..4 first.
    QString outputDevice(int port) const;

    // "50%", "60%", ... "300%": the choices of the zoom selectors.
    static QStringList zoomLevels();

    bool operator==(const Preferences&) const = default;

    // "Fonts/<slot key>" (family), and the same followed by "Size" (0..72),
    // "Bold" and "Italic" (-1 caller's default, 0, 1) and "Color" (invalid:
    // the renderer's colour; stored as "" then).
    ScoreFontSettings fonts = zoza::theme::defaultScoreFontSettings();
    int playheadThickness = 1;   // "View/PlayheadThickness", 1..5 pixels
    bool reopenLastFile = false; // "Startup/ReopenLastFile"
    bool checkUpdates = true;    // "Startup/CheckUpdates"
    bool followPlayback = true;  // "Playback/Follow": autoscroll during playback
    bool screenScroll = true;    // "Playback/ScreenScroll": screen by screen, else staff by staff
    bool previewNotes = true;    // "Playback/Preview": play notes while editing
    QString appearance = QStringLiteral("System"); // "View/Appearance": "Light", "Dark" or "System"
    // "View/Layout": "Page", "Parchment", "Vertical", "Horizontal" or "PianoRoll".
    QString layout = QStringLiteral("Page");
    // "Playback/Device": the output device of port 1: a device name, empty
    // for the system default, "@none" for no device.
    QString playbackDevice;
    QString lastFile;                    // "Startup/LastFile": the score to reopen at start-up
    QString midiInputDevice;             // "MIDIInput/Device"
    QColor paperColor{0xff, 0xff, 0xff}; // "View/PaperColor", always valid
    QColor textColor{0, 0, 0};           // "View/TextColor", always valid
    QColor staffColor{0x80, 0x80, 0x80}; // "View/StaffColor", always valid
    QColor playheadColor{0, 180, 0};     // "View/PlayheadColor", always valid
    bool midiInputEnabled = false;       // "MIDIInput/Enabled"
    int midiInputSensitivity = 50;       // "MIDIInput/Sensitivity", 0..300 ms chord window
    // "MIDIInput/Channels", 0..2: 0 first channel for the highest string,
    // 1 first channel for the lowest string, 2 automatic fingering.
    int midiInputChannels = 2;
    // "Playback/Patch1".."Patch4": always the name of a patch of the library.
    std::array<QString, 4> patches{QStringLiteral("General MIDI"), QStringLiteral("General MIDI"),
                                   QStringLiteral("General MIDI"), QStringLiteral("General MIDI")};
    std::array<QString, 3> portDevices; // "Playback/Device2".."Device4", like playbackDevice
    std::array<int, 4> delays{};        // "Playback/Delay1".."Delay4", -500..500 ms (negative: earlier)
    bool automaticBackup = false;       // "Files/AutomaticBackup"
    bool autoMultitrack = false;        // "View/AutoMultitrack"
    bool showHorizontalSidebar = true;  // "View/ShowHorizontalSidebar"
    bool showDynamics = false;          // "View/ShowDynamics"
    bool fixedTransposition = false;    // "View/ScoreTranspositionMode": "Fixed" or "Automatic"
    bool hideStandardNotation = false;  // "View/HideStandardNotation"
    bool hideTab = false;               // "View/HideTab"; never true with hideStandardNotation
    int transpositionSemitones = 0;     // "View/ScoreTranspositionSemitones", -6..6
    // "Metronome/Note0", "Note1" (0..127) and "Velocity0", "Velocity1"
    // (1..127); index 0 is the accented click.
    std::array<int, 2> metronomeNotes{37, 37};
    std::array<int, 2> metronomeVelocities{127, 90};
    int zoom = 100;                                  // "View/Zoom", 50..300 in steps of 10 (percent)
    int noteSpacing = 100;                           // "View/NoteSpacing", 50..200 percent
    int progressiveScaling = 100;                    // "View/ProgressiveScaling", 0..300 percent
    int iconSize = 20;                               // "View/IconSize": 16, 20 or 25
    int timelineSize = 1;                            // "View/TimelineSize", 0..2
    int undoCacheMiB = 256;                          // "Editor/UndoCacheMiB", 1..2048
    int pianoRollHorizontalZoom = 100;               // "PianoRoll/HorizontalZoom", 25..400 percent
    int pianoRollVerticalZoom = 100;                 // "PianoRoll/VerticalZoom", 50..250 percent
    int alternateTrackOpacity = 15;                  // "PianoRoll/AlternateTrackOpacity", 0..100 percent
    int keyStripeOpacity = 15;                       // "PianoRoll/KeyStripeOpacity", 0..100 percent
    int scaleStripeOpacity = 25;                     // "PianoRoll/ScaleStripeOpacity", 0..100 percent
    QColor keyStripeColor{0, 0, 0};                  // "PianoRoll/KeyStripeColor", always valid
    QColor scaleStripeColor{0x00, 0x55, 0xff};       // "PianoRoll/ScaleStripeColor", always valid
    WheelGesture horizontalZoomWheel = CtrlWheel;    // "PianoRoll/HorizontalWheel"
    WheelGesture verticalZoomWheel = CtrlShiftWheel; // "PianoRoll/VerticalWheel"
    WheelGesture horizontalScrollWheel = ShiftWheel; // "PianoRoll/HorizontalScroll"
    WheelGesture verticalScrollWheel = PlainWheel;   // "PianoRoll/VerticalScroll"
    bool invertHorizontalScroll = false;             // "PianoRoll/InvertHorizontalScroll"
    bool invertVerticalScroll = false;               // "PianoRoll/InvertVerticalScroll"
    bool invertHorizontalZoom = false;               // "PianoRoll/InvertHorizontalZoom"
    bool invertVerticalZoom = false;                 // "PianoRoll/InvertVerticalZoom"
};
