#pragma once

// The built-in software synthesizer, output device 0: a General MIDI
// synthesizer that sounds through the system's audio, so that a machine with
// no MIDI hardware still plays aloud.

#include <string>

namespace zoza::platform {

// The SoundFont the synthesizer loads when it is opened.
std::string softwareSynthesizerSoundFont();
void setSoftwareSynthesizerSoundFont(const std::string& path);

// When a path is set, the synthesizer opened from then on does not sound but
// keeps every message with its arrival time and, when it is closed, writes
// what it would have played as a 16-bit stereo WAV file at 44100 Hz, from the
// moment it was opened to the moment it was closed. An empty path returns to
// the audio output.
void setSoftwareSynthesizerRenderFile(const std::string& wavPath);

inline constexpr const char* kSoftwareSynthesizerName = "Zoza Software Synthesizer";

} // namespace zoza::platform
