#pragma once

// Writing a playback sequence as a Standard MIDI File: format 0 without track
// names, else format 1 with a conductor chunk ("Tempo") followed by one chunk
// per named track. 960 ticks per quarter note, no running status.

#include <QByteArray>

#include <filesystem>

namespace zoza::midi {

struct Sequence;

// The complete file image. Throws std::runtime_error ("Unsorted MIDI
// metadata.", "MIDI delta time exceeds file limit", "Too many tracks for a
// MIDI file.").
QByteArray encodeMidiFile(const Sequence& sequence);

// Encodes the sequence and only then writes it to `path`, replacing an
// existing file only when the whole file was written. Throws the encoding
// errors above or "Could not write MIDI file: " and the system's reason
// ("The disk is full"); either way an existing file is untouched.
void writeMidiFile(const Sequence& sequence, const std::filesystem::path& path);

} // namespace zoza::midi
