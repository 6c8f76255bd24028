#pragma once

// The limits of a score, one constant each, shared by the readers of every
// file format, the score model and its edits. A score within them compiles; a
// reader refuses what would not.

#include <cstdint>
#include <limits>

namespace zoza {

// The largest score data read: a whole file, an archive entry or a container's
// unpacked score.
inline constexpr std::int64_t maxScoreFileBytes = 128 * 1024 * 1024;

// The last tick at which a bar or beat may start.
inline constexpr int lastScoreTick = std::numeric_limits<std::int32_t>::max();

inline constexpr int maxBarCount = 100000;
inline constexpr int maxTrackCount = 256;
inline constexpr int maxStringCount = 16;
inline constexpr int maxVoiceCount = 2;
inline constexpr int maxBeatsPerVoice = 4096;
inline constexpr int maxNotesPerBeat = 16;
inline constexpr unsigned long long maxScoreBeats = 2000000;
inline constexpr unsigned long long maxScoreNotes = 4000000;

// The largest score document an import builds from a file that describes the
// music more tersely than a score does (a MIDI file), in JSON values (a beat
// with one note is about 85, each value about 42 bytes in memory). A few
// bytes of such a file can ask for thousands of bars of tied notes on every
// track; this keeps the document the import builds to about 700 MB.
inline constexpr long long maxImportedDocumentValues = 16000000;

} // namespace zoza
