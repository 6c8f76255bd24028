#pragma once

// Reading Standard MIDI Files (formats 0 and 1, ticks-per-quarter-note timing)
// into per-track note lists timed at 960 ticks per quarter note.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace zoza::midiImport {

// One imported note; `index` is its position in its track's sorted note list
// and identifies it for the conversion and the fret placement.
struct Note {
    int32_t start = 0;
    int32_t end = 0;
    int32_t pitch = 0;
    int32_t velocity = 0;
    int32_t channel = 0;
    int32_t index = 0;
};

struct MidiTrack {
    QString name;
    int channel = 0;
    int program = 0;
    std::vector<Note> notes;
};

struct TempoChange {
    int tick = 0;
    int bpm = 120;
};

struct TimeSignatureChange {
    int tick = 0;
    int numerator = 4;
    int denominator = 4;
};

// The time signatures files are read with, and so the only ones the export
// writes: 1 to 128 beats (the score's limit) of a whole note down to a 32nd
// (denominator exponents 0 to 5).
inline constexpr int kMaxTimeSignatureNumerator = 128;
inline constexpr int kMaxTimeSignatureExponent = 5;

struct MidiFile {
    std::vector<MidiTrack> tracks;
    std::vector<TimeSignatureChange> timeSignatures;
    std::vector<TempoChange> tempos;
    int length = 0;
};

// Reads a whole file image. Throws a zoza::ReadFailure with a message for the
// user and the kind of failure; nothing of a failed file is returned.
MidiFile readMidiFile(const QByteArray& bytes);

// The reading position helpers: the next byte (or n bytes) at `pos`, which
// advances. They never read past the end of `data`.
uint8_t readByte(const QByteArray& data, qsizetype& pos);
QByteArray readBytes(const QByteArray& data, qsizetype& pos, qsizetype count);

} // namespace zoza::midiImport
