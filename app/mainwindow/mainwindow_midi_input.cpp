// MIDI chord input: the input device, the 10 ms poll that gathers note-ons
// into a chord, and the chord written into the cursor beat.

#include "mainwindow.h"

#include "compile_bar.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "midi_chord.h"
#include "rests.h"
#include "score_page.h"

#include <QApplication>
#include <QStatusBar>

#include <algorithm>
#include <stdexcept>

namespace doc = zoza::doc;
using zoza::Json;

void MainWindow::createMidiInputTimers()
{
    midiInputPollTimer = new QTimer(this);
    midiInputPollTimer->setInterval(10);
    QObject::connect(midiInputPollTimer, &QTimer::timeout, this, [this] { pollMidiInput(); });
    midiInputPollTimer->start();
    midiChordTimer = new QTimer(this);
    midiChordTimer->setSingleShot(true);
    QObject::connect(midiChordTimer, &QTimer::timeout, this, [this] { onMidiChordTimer(); });
}

void MainWindow::openMidiInput()
{
    if (midiChordTimer)
        midiChordTimer->stop();
    midiChordNotes.clear();
    midiChordOverflow = false;
    const QString wanted = preferences.midiInputEnabled ? preferences.midiInputDevice : QString();
    if (wanted == midiInputDeviceName)
        return;
    midiInput.close();
    midiInputDeviceName.clear();
    if (wanted.isEmpty())
        return;
    const QString failure = zoza::midi::connectInput(midiInput, wanted);
    if (!failure.isEmpty()) {
        statusBar()->showMessage(failure, 10000);
        return;
    }
    midiInputDeviceName = wanted;
}

void MainWindow::closeMidiInput()
{
    if (midiInputPollTimer)
        midiInputPollTimer->stop();
    if (midiChordTimer)
        midiChordTimer->stop();
    midiInput.close();
    midiInputDeviceName.clear();
}

void MainWindow::pollMidiInput()
{
    const std::vector<std::uint32_t> messages = midiInput.takeMessages();
    try {
        for (const std::uint32_t message : messages) {
            if (!preferences.midiInputEnabled)
                break;
            if (!score || loading || saving || playbackRunning() || scorePage->selectionActive)
                continue;
            const int status = int(message & 0xFF);
            const int pitch = int((message >> 8) & 0x7F);
            const int velocity = int((message >> 16) & 0x7F);
            if (QApplication::activeModalWidget() || (status & 0xF0) != 0x90 || velocity == 0)
                continue;
            const int interval = std::clamp(preferences.midiInputSensitivity, 0, 300);
            if (midiChordNotes.empty() && !midiChordOverflow)
                midiChordStart = {cursor(), scorePage->cursorTick()};
            if (midiChordOverflow || midiChordNotes.size() >= 16) {
                midiChordOverflow = true;
                midiChordTimer->start(interval);
                continue;
            }
            midiChordNotes.push_back({pitch, velocity, status & 0x0F});
            midiChordTimer->start(interval);
        }
    } catch (const std::exception& error) {
        midiChordNotes.clear();
        midiChordOverflow = false;
        midiChordTimer->stop();
        statusBar()->showMessage(QStringLiteral("MIDI input error: ") + QString::fromUtf8(error.what()), 6000);
    }
}

void MainWindow::onMidiChordTimer()
{
    try {
        flushMidiInput();
    } catch (const std::exception& error) {
        statusBar()->showMessage(QStringLiteral("MIDI input rejected: ") + QString::fromUtf8(error.what()), 6000);
    } catch (...) {
        statusBar()->showMessage(QStringLiteral("MIDI input rejected: invalid chord."), 6000);
    }
}

namespace {

// A note's velocity from a MIDI velocity: the dynamic level it falls in.
int noteVelocity(int midiVelocity)
{
    return 15 + 16 * std::min(7, std::max(0, (midiVelocity - 7) / 16));
}

} // namespace

void MainWindow::flushMidiInput()
{
    std::vector<MidiChordNote> notes;
    notes.swap(midiChordNotes);
    const bool overflow = std::exchange(midiChordOverflow, false);
    const MidiChordStart start = midiChordStart;
    const Selection at = cursor();
    if (!score || loading || saving || playbackRunning() || scorePage->playheadTick >= 0
        || QApplication::activeModalWidget() || start.at.track < 0 || size_t(start.at.track) >= score->tracks.size()
        || at.track != start.at.track || at.bar != start.at.bar || at.voice != start.at.voice
        || scorePage->cursorTick() != start.tick)
        return;
    const Json& song = score->document.at(doc::document::song);
    const Json& trackDocument = song.at(doc::song::tracks).at(size_t(start.at.track));
    const Json& strings = trackDocument.at(doc::track::strings);
    const int stringCount = int(strings.size());
    const int fretCount = trackDocument.value(doc::track::fretCount, 24);
    const auto report = [this](const QString& text) { statusBar()->showMessage(text, 5000); };
    if (overflow) {
        report(QStringLiteral("MIDI chord rejected: too many simultaneous note-on messages."));
        return;
    }
    if (stringCount < 1 || notes.empty())
        return;
    const int mode = std::clamp(preferences.midiInputChannels, 0, 2);
    const bool automatic = mode == 2;
    std::vector<MidiChordNote> unique;
    for (const MidiChordNote& note : notes) {
        const bool repeated = std::any_of(unique.begin(), unique.end(), [&](const MidiChordNote& kept) {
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

    const Json before = currentMeasure(start.at.track, start.at.bar);
    Json after = before;
    Json& beats = after[doc::measure::voices][size_t(start.at.voice)][doc::voice::beats];
    if (start.at.beat < 0 || start.at.beat > int(beats.size()))
        return;
    if (start.at.beat == int(beats.size())) {
        Json beat = zoza::newRestBeat(inputDuration);
        beat[doc::beat::start] = start.tick;
        beats.push_back(std::move(beat));
    }
    Json& target = beats[size_t(start.at.beat)];

    std::stable_sort(unique.begin(), unique.end(),
                     [](const MidiChordNote& a, const MidiChordNote& b) { return a.pitch > b.pitch; });
    const bool percussion = trackDocument.value(doc::track::isPercussionTrack, false);
    const int offset = zoza::valueOffset(trackDocument, 0);
    std::vector<Json> built;
    std::vector<int> builtPitches;
    std::vector<bool> taken(size_t(stringCount) + 1, false);
    for (const MidiChordNote& played : unique) {
        int string = 1;
        if (mode == 0)
            string = played.channel + 1;
        else if (mode == 1)
            string = stringCount - played.channel;
        if (!automatic && (string < 1 || string > stringCount))
            continue;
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
            std::vector<bool> flagged(size_t(stringCount) + 1, false);
            for (const Json& existing : target.at(doc::beat::notes)) {
                const int s = zoza::valueString(existing, 0);
                if (s >= 1 && s <= stringCount)
                    flagged[size_t(s)] = true;
            }
            std::vector<zoza::midiChord::Fingering> fingering;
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
        for (const Json& note : built)
            if (note.at(doc::note::value).get<int>() > highestFret) {
                report(QStringLiteral("MIDI note is outside the track's fret range."));
                return;
            }
    }

    Json& targetNotes = target[doc::beat::notes];
    for (Json& note : built) {
        const int string = note.at(doc::note::string).get<int>();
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
    const bool nextBar = start.at.beat + 1 >= count && filled >= compiled.length;

    scorePage->selectionActive = false;
    scorePage->update();
    if (nextBar && start.at.bar == score->barCount - 1) {
        Selection afterwards = start.at;
        afterwards.bar = start.at.bar + 1;
        afterwards.beat = 0;
        commitInsertBar(QStringLiteral("MIDI note input and next bar"), start.at.bar + 1, start.at.bar, afterwards,
                        std::make_tuple(start.at.track, start.at.bar, std::move(after)));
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
    pushMeasureStep(std::move(step));
    if (nextBar) {
        scorePage->cursorBar = start.at.bar + 1;
        scorePage->cursorBeat = 0;
        scorePage->insertionTick = -1;
        followCursor(true);
    } else {
        const Selection carried = start.at;
        QTimer::singleShot(0, this, [this, carried] {
            onMidiInputAdvanceCursor(carried.track, carried.bar, carried.voice, carried.beat);
        });
    }
}

void MainWindow::onMidiInputAdvanceCursor(int track, int bar, int voice, int beat)
{
    if (!score || loading || saving || playbackRunning() || scorePage->playheadTick >= 0)
        return;
    const Selection at = cursor();
    if (at.track != track || at.bar != bar || at.voice != voice || at.beat != beat)
        return;
    try {
        editSelection(Qt::Key_Right, Qt::NoModifier);
    } catch (const std::exception& error) {
        statusBar()->showMessage(QStringLiteral("MIDI cursor advance skipped: ") + QString::fromUtf8(error.what()),
                                 5000);
    }
}
