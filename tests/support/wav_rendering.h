#pragma once

// The software synthesizer rendering into a WAV file instead of sounding, for
// tests that check what playback makes audible without an audio output.

#include <cstdint>
#include <string>
#include <vector>

namespace zoza::platform {

// When a path is set, output device 0 (the software synthesizer) opened from
// then on does not sound but keeps every message with its arrival time and,
// when it is closed, writes what it would have played as a 16-bit stereo WAV
// file at 44100 Hz, from the moment it was opened to the moment it was closed.
// Opening fails as the sounding synthesizer's would when the sound bank is
// unusable. An empty path returns device 0 to the audio output.
void setSoftwareSynthesizerRenderFile(const std::string& wavPath);

// What the last rendering synthesizer to close got: each message, or a
// reset, at the second of its WAV file at which it arrived.
struct RenderedMessage {
    double seconds = 0;
    std::uint32_t message = 0;
    bool reset = false;
};
std::vector<RenderedMessage> lastRenderedMessages();

} // namespace zoza::platform
