#pragma once

// MIDI chord input: note-ons from the MIDI input device are gathered by a
// 10 ms poll into a chord; when "MIDIInput/Sensitivity" ms pass without a new
// one, the chord is written into the cursor beat as one undo step and the
// cursor moves on.

#include "midi_input.h"
#include "score_session.h"
#include "window_types.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

struct Preferences;
class ScorePage;

namespace zoza::window {

class MidiChordInput
{
public:
    // What the input reads and the window's paths it writes through.
    struct Context
    {
        const ScoreSession& session;
        const Preferences& preferences; // the "MIDIInput/" settings
        ScorePage& scoreView;           // cursor, selection and playhead
        const zoza::Json& inputDuration; // the rest a chord past the last beat fills
        std::function<bool()> playbackRunning;
        std::function<Selection()> cursor;
        std::function<void(const QString& text, int milliseconds)> showMessage;
        // The commit path: a one-measure step, or a new bar with the measure
        // the chord went into.
        std::function<void(MeasureStep step)> pushMeasureStep;
        std::function<void(const QString& label, int index, int templateBar, Selection after,
                           std::tuple<int, int, zoza::Json> replacement)>
            commitInsertBar;
        // Scrolls to the cursor after it moved to the next bar.
        std::function<void()> followCursor;
        // One beat to the right, as the Right key in the score does.
        std::function<void()> stepCursorRight;
    };

    explicit MidiChordInput(Context context);
    ~MidiChordInput();

    // Opens the device the preferences name (closes it when the input is off
    // or the name changed); a failure is shown in the status bar.
    void open();
    // Stops the timers and closes the device (shutdown).
    void close();
    // The open device; empty when none.
    const QString& deviceName() const { return openDevice; }

private:
    void poll();
    // The chord timer: places the collected chord, reporting a refusal in the
    // status bar.
    void onChordTimer();
    void flush();
    // After a chord inside a bar: one beat to the right, when the cursor
    // still stands where the chord went.
    void advanceCursor(const Selection& chordAt);
    bool blocked() const;

    struct ChordNote
    {
        int pitch = 0;
        int velocity = 0;
        int channel = 0;
    };
    struct ChordStart
    {
        Selection at;
        qint64 tick = 0;
    };

    Context context;
    zoza::midi::InputConnection input;
    QString openDevice;
    std::vector<ChordNote> notes;
    bool overflow = false;
    ChordStart start;
    QTimer pollTimer;
    QTimer chordTimer;
};

} // namespace zoza::window
