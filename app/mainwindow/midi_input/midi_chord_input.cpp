/*
 * Turns notes played on a MIDI device into chords written at the cursor. One timer polls the input
 * and gathers note-on messages. Each of them restarts a second, single-shot timer, and when that
 * runs out the gathered notes are handled as one chord. The chord is dropped if the cursor has
 * left the place it had at the first note. Otherwise its notes are given strings and frets, the
 * edited measure is compiled as a check, and the result goes out as one undoable step before the
 * cursor moves on.
 */
#include "midi_chord_input.h"

#include "compile_bar.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "midi_chord.h"
#include "preferences.h"
#include "rests.h"
#include "score_page.h"

#include <QApplication>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zoza::window {

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// A note's velocity from a MIDI velocity: the dynamic level it falls in.
int noteVelocity(int midiVelocity)
{
    // Gives one of eight levels from 15 to 127 in steps of 16. Velocity 64 gives (64 - 7) / 16 = 3
    // and so 63, 127 gives 127, and anything below 23 gives 15.
    return 15 + 16 * std::min(7, std::max(0, (midiVelocity - 7) / 16));
}

} // namespace

MidiChordInput::MidiChordInput(Context context)
    : context(std::move(context))
{
    // Polling starts at once, whether or not a device is open, and open() does not start it.
    pollTimer.setInterval(10);
    QObject::connect(&pollTimer, &QTimer::timeout, [this] { poll(); });
    pollTimer.start();
    chordTimer.setSingleShot(true);
    QObject::connect(&chordTimer, &QTimer::timeout, [this] { onChordTimer(); });
}

MidiChordInput::~MidiChordInput()
{
    close();
}

// The score is tested first, so a caller that gets false may dereference it.
bool MidiChordInput::blocked() const
{
    const ScoreSession& session = context.session;
    return !session.score || session.busy() || context.playbackRunning()
           || context.scoreView.playheadTick >= 0;
}

// Brings the connection in line with the preferences and can be called repeatedly. A half-gathered
// chord is dropped even when the device stays the same.
void MidiChordInput::open()
{
    chordTimer.stop();
    notes.clear();
    overflow = false;
    const Preferences& preferences = context.preferences;
    const QString wanted = preferences.midiInputEnabled ? preferences.midiInputDevice : QString();
    // An empty name stands for no device, so disabling the input takes the same path as choosing
    // another one.
    if (wanted == openDevice)
        return;
    input.close();
    openDevice.clear();
    if (wanted.isEmpty())
        return;
    const QString failure = zoza::midi::connectInput(input, wanted);
    if (!failure.isEmpty()) {
        context.showMessage(failure, 10000);
        return;
    }
    // Set only after a successful connection. After a failure it stays empty, so the next call
    // tries the device again.
    openDevice = wanted;
}

void MidiChordInput::close()
{
    // Stops the polling for good, as open() does not start this timer again.
    pollTimer.stop();
    chordTimer.stop();
    input.close();
    openDevice.clear();
}

void MidiChordInput::poll()
{
    // The queue is emptied before any check, so notes played while input is not accepted are
    // dropped and do not turn up later.
    const std::vector<std::uint32_t> messages = input.takeMessages();
    const ScoreSession& session = context.session;
    const Preferences& preferences = context.preferences;
    try {
        for (const std::uint32_t message : messages) {
            if (!preferences.midiInputEnabled)
                break;
            if (!session.score || session.busy() || context.playbackRunning()
                || context.scoreView.selectionActive)
                continue;
            // The bytes are packed with the status lowest: 0x403C90 is status 0x90, pitch 60 and
            // velocity 64.
            const int status = int(message & 0xFF);
            const int pitch = int((message >> 8) & 0x7F);
            const int velocity = int((message >> 16) & 0x7F);
            // Only note-on messages pass, on any channel. By MIDI convention a note-on with
            // velocity 0 is a note-off.
            if (QApplication::activeModalWidget() || (status & 0xF0) != 0x90 || velocity == 0)
                continue;
            // The longest pause within a chord, in milliseconds. At 50, notes arriving at 0, 40
            // and 80 make one chord, which is handled at about 130.
            const int interval = std::clamp(preferences.midiInputSensitivity, 0, 300);
            // Only the first note records the position, and flush() compares the cursor with it.
            if (notes.empty() && !overflow)
                start = {context.cursor(), context.scoreView.cursorTick()};
            // The 17th note marks the chord as overflowing. Later notes only restart the timer, so
            // a long burst is rejected once, as a whole.
            if (overflow || notes.size() >= 16) {
                overflow = true;
                chordTimer.start(interval);
                continue;
            }
            notes.push_back({pitch, velocity, status & 0x0F});
            chordTimer.start(interval);
        }
    } catch (const std::exception& error) {
        // Drops the partial chord, so the next note starts a new one with a fresh position.
        notes.clear();
        overflow = false;
        chordTimer.stop();
        context.showMessage(QStringLiteral("MIDI input error: ") + QString::fromUtf8(error.what()), 6000);
    }
}

// Exceptions end here because they must not pass through Qt's event loop.
void MidiChordInput::onChordTimer()
{
    try {
        flush();
    } catch (const std::exception& error) {
        context.showMessage(QStringLiteral("MIDI input rejected: ") + QString::fromUtf8(error.what()), 6000);
    } catch (...) {
        context.showMessage(QStringLiteral("MIDI input rejected: invalid chord."), 6000);
    }
}

void MidiChordInput::flush()
{
    std::vector<ChordNote> notes;
    // The gathered state is moved into locals first, so every early return below leaves the
    // members ready for the next chord.
    notes.swap(this->notes);
    const bool overflow = std::exchange(this->overflow, false);
    const ChordStart start = this->start;
    const Selection at = context.cursor();
    const zoza::Score* score = context.session.score.get();
    // blocked() stands first because it rules out a null score before the tracks are read. The
    // beat is compared through its tick, and a changed string does not matter.
    if (blocked() || QApplication::activeModalWidget() || start.at.track < 0
        || size_t(start.at.track) >= score->tracks.size() || at.track != start.at.track || at.bar != start.at.bar
        || at.voice != start.at.voice || context.scoreView.cursorTick() != start.tick)
        return;
    const Json& song = score->document.at(doc::document::song);
    const Json& trackDocument = song.at(doc::song::tracks).at(size_t(start.at.track));
    const Json& strings = trackDocument.at(doc::track::strings);
    const int stringCount = int(strings.size());
    const int fretCount = trackDocument.value(doc::track::fretCount, 24);
    const auto report = [this](const QString& text) { context.showMessage(text, 5000); };
    if (overflow) {
        report(QStringLiteral("MIDI chord rejected: too many simultaneous note-on messages."));
        return;
    }
    if (stringCount < 1 || notes.empty())
        return;
    // Mode 0 maps channel 0 to string 1 and counts up. Mode 1 counts down from the last string, so
    // channel 0 is string 6 of 6. Mode 2 ignores channels and places the pitches itself.
    const int mode = std::clamp(context.preferences.midiInputChannels, 0, 2);
    const bool automatic = mode == 2;
    std::vector<ChordNote> unique;
    for (const ChordNote& note : notes) {
        // With automatic placement a repeated pitch counts once. In the channel modes the same
        // pitch on another channel belongs to another string and is kept.
        const bool repeated = std::any_of(unique.begin(), unique.end(), [&](const ChordNote& kept) {
            return kept.pitch == note.pitch && (automatic || kept.channel == note.channel);
        });
        if (!repeated)
            unique.push_back(note);
    }
    const int maximum = std::min(stringCount, 16);
    if (int(unique.size()) > maximum) {
        report(QStringLiteral("MIDI chord rejected: %1 notes exceed %2 available strings.")
                   .arg(unique.size())
                   .arg(maximum));
        return;
    }

    const Json before = context.session.currentMeasure(start.at.track, start.at.bar);
    Json after = before;
    Json& beats = after[doc::measure::voices][size_t(start.at.voice)][doc::voice::beats];
    if (start.at.beat < 0 || start.at.beat > int(beats.size()))
        return;
    // The cursor may stand just after the last beat. A rest of the current input duration is
    // appended there and then receives the notes.
    if (start.at.beat == int(beats.size())) {
        Json beat = zoza::newRestBeat(context.inputDuration);
        beat[doc::beat::start] = start.tick;
        beats.push_back(std::move(beat));
    }
    // Taken only after the possible push_back, which can move the beats in memory.
    Json& target = beats[size_t(start.at.beat)];

    // Highest pitch first. For percussion with automatic placement this order decides the strings,
    // starting at 1.
    std::stable_sort(unique.begin(), unique.end(),
                     [](const ChordNote& a, const ChordNote& b) { return a.pitch > b.pitch; });
    const bool percussion = trackDocument.value(doc::track::isPercussionTrack, false);
    const int offset = zoza::valueOffset(trackDocument, 0);
    std::vector<Json> built;
    std::vector<int> builtPitches;
    // Strings count from 1, so index 0 is unused.
    std::vector<bool> taken(size_t(stringCount) + 1, false);
    for (const ChordNote& played : unique) {
        int string = 1;
        if (mode == 0)
            string = played.channel + 1;
        else if (mode == 1)
            string = stringCount - played.channel;
        if (!automatic && (string < 1 || string > stringCount))
            continue;
        // Takes the next free string upwards, and a note that finds none is left out. Three notes
        // with automatic placement get strings 1, 2 and 3.
        if (percussion) {
            while (string <= stringCount && taken[size_t(string)])
                ++string;
            if (string > stringCount)
                continue;
        }
        Json note = zoza::templateFor("Note");
        note[doc::note::type][doc::enumeration::value] = 1;
        note[doc::note::string] = string;
        int fret = played.pitch;
        // With offset 0, pitch 64 on a string tuned to 59 gives fret 5. With automatic placement
        // this is only provisional, measured against string 1, and may be negative until the
        // placement below replaces it.
        if (!percussion)
            fret = played.pitch - strings.at(size_t(string - 1)).at(doc::zororoString::value).get<int>() - offset;
        if (!automatic && fret < 0)
            continue;
        note[doc::note::value] = fret;
        note[doc::note::velocity] = noteVelocity(played.velocity);
        built.push_back(std::move(note));
        builtPitches.push_back(played.pitch);
        taken[size_t(string)] = true;
    }
    if (built.empty())
        return;

    if (!percussion) {
        const int highestFret = std::clamp(fretCount, 0, 255);
        if (automatic) {
            std::vector<int> tuning;
            for (const Json& s : strings)
                tuning.push_back(s.at(doc::zororoString::value).get<int>());
            // Marks the strings that already hold a note in the destination beat, for the
            // placement to take into account.
            std::vector<bool> flagged(size_t(stringCount) + 1, false);
            for (const Json& existing : target.at(doc::beat::notes)) {
                const int s = zoza::valueString(existing, 0);
                if (s >= 1 && s <= stringCount)
                    flagged[size_t(s)] = true;
            }
            std::vector<zoza::midiChord::Fingering> fingering;
            // The result is matched to the built notes by index, so both lists must have the same
            // length.
            if (!zoza::midiChord::place(builtPitches, tuning, offset, highestFret, flagged, fingering)
                || fingering.size() != built.size()) {
                report(QStringLiteral("MIDI chord cannot fit these pitches onto distinct strings."));
                return;
            }
            for (size_t i = 0; i < built.size(); ++i) {
                built[i][doc::note::string] = fingering[i].string;
                built[i][doc::note::value] = fingering[i].fret;
            }
        }
        // One note above the limit rejects the whole chord, and nothing has been written to the
        // score yet.
        for (const Json& note : built)
            if (note.at(doc::note::value).get<int>() > highestFret) {
                report(QStringLiteral("MIDI note is outside the track's fret range."));
                return;
            }
    }

    Json& targetNotes = target[doc::beat::notes];
    for (Json& note : built) {
        const int string = note.at(doc::note::string).get<int>();
        // A string holds one note per beat, so a new note replaces the one already on its string
        // and is appended otherwise.
        const auto same = std::find_if(targetNotes.begin(), targetNotes.end(), [string](const Json& existing) {
            return zoza::valueString(existing, 0) == string;
        });
        if (same != targetNotes.end())
            *same = std::move(note);
        else
            targetNotes.push_back(std::move(note));
    }
    if (int(targetNotes.size()) > maximum) {
        report(QStringLiteral("MIDI chord rejected: the destination beat is full."));
        return;
    }
    zoza::sortNotesByString(targetNotes);
    target[doc::beat::status][doc::enumeration::value] = 1;
    // Needed for the length check below. It is also a test: a measure that does not compile throws
    // here, before the score or the history is touched.
    const zoza::Bar compiled =
        zoza::compileBar(after, song.at(doc::song::measureHeaders), stringCount, score->barCount);

    // Does the chord fill the bar?
    int count = 0;
    qint64 filled = 0;
    for (const zoza::Beat& beat : compiled.beats) {
        if (beat.voice != start.at.voice)
            continue;
        ++count;
        if (beat.status != zoza::BeatStatus::Empty)
            filled += beat.durationTicks;
    }
    // True when the chord is on the last beat of its voice and the non-empty beats reach the bar's
    // length. With 4 beats, only beat 3 passes the first test.
    const bool nextBar = start.at.beat + 1 >= count && filled >= compiled.length;

    context.scoreView.selectionActive = false;
    context.scoreView.update();
    // No bar follows the last one, so the new bar and the edited measure go out together in one
    // commit.
    if (nextBar && start.at.bar == score->barCount - 1) {
        Selection afterwards = start.at;
        afterwards.bar = start.at.bar + 1;
        afterwards.beat = 0;
        context.commitInsertBar(QStringLiteral("MIDI note input and next bar"), start.at.bar + 1, start.at.bar,
                                afterwards, std::make_tuple(start.at.track, start.at.bar, std::move(after)));
        return;
    }
    MeasureStep step;
    step.label = QStringLiteral("MIDI note input");
    step.track = start.at.track;
    step.bar = start.at.bar;
    step.before = before;
    step.after = std::move(after);
    step.voice = start.at.voice;
    step.beatBefore = start.at.beat;
    step.beatAfter = start.at.beat;
    step.stringBefore = start.at.string;
    step.stringAfter = start.at.string;
    context.pushMeasureStep(std::move(step));
    // A following bar is certain here, because the last bar was handled above.
    if (nextBar) {
        context.scoreView.cursorBar = start.at.bar + 1;
        context.scoreView.cursorBeat = 0;
        context.scoreView.insertionTick = -1;
        context.followCursor();
    } else {
        const Selection carried = start.at;
        // Delayed until control is back in the event loop. With the poll timer as context, the
        // call is cancelled if this object is destroyed first.
        QTimer::singleShot(0, &pollTimer, [this, carried] { advanceCursor(carried); });
    }
}

// Moves on only if the cursor is still on the chord's beat, since the user may have moved it in
// the meantime. A failure here is only reported, and the chord stays in the score.
void MidiChordInput::advanceCursor(const Selection& chordAt)
{
    if (blocked())
        return;
    const Selection at = context.cursor();
    if (at.track != chordAt.track || at.bar != chordAt.bar || at.voice != chordAt.voice
        || at.beat != chordAt.beat)
        return;
    try {
        context.stepCursorRight();
    } catch (const std::exception& error) {
        context.showMessage(QStringLiteral("MIDI cursor advance skipped: ") + QString::fromUtf8(error.what()),
                            5000);
    }
}

} // namespace zoza::window
