#pragma once

// The built-in software synthesizer, output device 0: a General MIDI
// synthesizer that sounds through the system's audio, so that a machine with
// no MIDI hardware still plays aloud.

#include "midi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zoza::platform {

// The SoundFont the synthesizer loads when it is opened.
std::string softwareSynthesizerSoundFont();
void setSoftwareSynthesizerSoundFont(const std::string& path);

inline constexpr const char* kSoftwareSynthesizerName = "Zoza Software Synthesizer";

// The synthesizer's engine without an audio output: it plays messages into
// stereo samples on demand, for rendering offline.
class SynthesizerEngine {
public:
    static constexpr int sampleRate = 44100;

    SynthesizerEngine();
    ~SynthesizerEngine();
    SynthesizerEngine(const SynthesizerEngine&) = delete;
    SynthesizerEngine& operator=(const SynthesizerEngine&) = delete;

    // Loads the sound bank: kMidiOk, kMidiErrorNoMemory or kMidiErrorNoSoundBank.
    // Until it succeeds the engine renders silence.
    MidiResult open(const std::string& soundFont);
    // A short message, played as the output device plays it.
    void send(std::uint32_t message);
    // Stops all sound at once, releases included, as a device reset does.
    void silence();
    // The next `frames` frames, left and right interleaved, nominally in [-1, 1].
    void render(int frames, float* interleaved);
    // The pitch-bend range of a channel (0 to 15) in semitones, as the
    // messages so far have set it; -1 before the sound bank is loaded.
    int pitchBendRange(int channel) const;
    // The pitch wheel of a channel (0 to 16383, 8192 centred), as the
    // messages so far have set it; -1 before the sound bank is loaded.
    int pitchBend(int channel) const;
    // The value of a controller (0 to 127) of a channel, as the messages so
    // far have set it; -1 before the sound bank is loaded.
    int controller(int channel, int number) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zoza::platform
