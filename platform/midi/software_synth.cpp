/*
 * Plays MIDI short messages through FluidSynth, either to an audio output or into a caller's
 * buffer. Both ways share Synth, which loads the sound bank, and applyMessage, which turns a
 * packed message into a library call. AudioSynth adds an audio driver that pulls the sound by
 * itself and serves as the backend of output device 0, while SynthesizerEngine has no driver and
 * produces sound only when render is called. The path of the sound bank for device 0 is
 * process-wide state behind a mutex and is read at each open.
 */
#include "software_synth.h"

#include "internal/midi_backend.h"
#include "memory.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace zoza::platform {
namespace {

constexpr int kSampleRate = SynthesizerEngine::sampleRate;
// What the synthesizer takes beside its sound bank: its voices, buffers and
// the threads of its audio output.
constexpr unsigned long long kSynthesizerBytes = 64ULL << 20;

struct Config {
    std::mutex mutex;
    std::string soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
};

Config& config()
{
    static Config c;
    return c;
}

// Log functions are set for the whole library, not per synthesizer, so once per process is enough.
// A null function drops the messages of its level.
void quietFluid()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// A synthesizer with the SoundFont loaded; null members on failure.
struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    ~Synth()
    {
        // The synthesizer was built on the settings, so it has to go before them.
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    MidiResult create(const std::string& soundFont)
    {
        // The synthesizer takes the bank's samples into memory as programs
        // ask for them, and its library does not come through running out
        // of memory: the bank is loaded only where the process may still
        // take all of it and the synthesizer beside it.
        std::error_code error;
        const std::uintmax_t bankBytes = std::filesystem::file_size(soundFont, error);
        const std::optional<unsigned long long> available = availableMemoryBytes();
        // A 140 MiB bank needs 204 MiB available. If the file size cannot be read, the check is
        // skipped and a missing bank is left for the load below to report; if the available memory
        // is unknown, loading goes ahead.
        if (!error && available && *available < bankBytes + kSynthesizerBytes)
            return kMidiErrorNoMemory;
        quietFluid();
        settings = new_fluid_settings();
        if (!settings)
            return kMidiErrorNoMemory;
        // The settings must be in place before new_fluid_synth, which reads them as it builds the
        // synthesizer.
        fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
        // Samples load when a program first needs them, so opening is quick.
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        synth = new_fluid_synth(settings);
        if (!synth)
            return kMidiErrorNoMemory;
        if (fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED)
            return kMidiErrorNoSoundBank;
        return kMidiOk;
    }
};

// The low four bits of the status byte choose the channel, the high four the kind of message. Data
// bytes are cut to seven bits, so they stay within 0 to 127 whatever the caller packed.
void applyMessage(fluid_synth_t* synth, std::uint32_t m)
{
    const int status = int(m & 0xFF);
    const int d1 = int((m >> 8) & 0x7F);
    const int d2 = int((m >> 16) & 0x7F);
    const int ch = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, ch, d1); break;
    case 0x90:
        // In MIDI a note-on with velocity 0 means note-off.
        if (d2 == 0)
            fluid_synth_noteoff(synth, ch, d1);
        else
            fluid_synth_noteon(synth, ch, d1, d2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(synth, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(synth, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, ch, d1); break;
    // The second data byte holds the upper seven bits: 0x4000E0 gives 64 << 7 | 0 = 8192, the
    // centre position.
    case 0xE0: fluid_synth_pitch_bend(synth, ch, d2 << 7 | d1); break;
    default:
        // Of the system messages only reset, 0xFF, has an effect; the rest are ignored.
        if (status == 0xFF)
            fluid_synth_system_reset(synth);
        break;
    }
}

// A reset stops the sound at once, releases included, as stopping playback
// should.
void silence(fluid_synth_t* synth)
{
    for (unsigned ch = 0; ch < 16; ++ch) {
        // Stopping the sounds does not lift the pedal, which would go on holding later notes. For
        // channel 3 the message is 0x40B3: controller 64 set to 0.
        applyMessage(synth, sustainReleaseAtReset(ch));
        fluid_synth_all_sounds_off(synth, int(ch));
    }
}

class AudioSynth : public OutputBackend {
public:
    ~AudioSynth() override
    {
        // The driver's thread renders from the synthesizer, so it must stop here, before the
        // synth_ member is destroyed.
        if (driver_)
            delete_fluid_audio_driver(driver_);
    }

    MidiResult open(const std::string& soundFont)
    {
        if (MidiResult r = synth_.create(soundFont); r != kMidiOk)
            return r;
        // The library's default driver comes first; the named ones are tried in order only if it
        // fails, and the first that starts is kept.
        driver_ = new_fluid_audio_driver(synth_.settings, synth_.synth);
        for (const char* name : {"pipewire", "pulseaudio", "alsa", "sdl2", "jack"}) {
            if (driver_)
                break;
            if (fluid_settings_setstr(synth_.settings, "audio.driver", name) == FLUID_OK)
                driver_ = new_fluid_audio_driver(synth_.settings, synth_.synth);
        }
        return driver_ ? kMidiOk : kMidiErrorNoAudioOutput;
    }

    MidiResult send(std::uint32_t message) override
    {
        applyMessage(synth_.synth, message);
        return kMidiOk;
    }
    MidiResult reset() override
    {
        silence(synth_.synth);
        return kMidiOk;
    }

private:
    Synth synth_;
    fluid_audio_driver_t* driver_ = nullptr;
};

} // namespace

std::string softwareSynthesizerSoundFont()
{
    std::lock_guard lock(config().mutex);
    return config().soundFont;
}

void setSoftwareSynthesizerSoundFont(const std::string& path)
{
    std::lock_guard lock(config().mutex);
    config().soundFont = path;
}

struct SynthesizerEngine::Impl {
    Synth synth;
};

SynthesizerEngine::SynthesizerEngine() : impl_(std::make_unique<Impl>()) {}

SynthesizerEngine::~SynthesizerEngine() = default;

// Replacing impl_ frees the previous synthesizer and its bank before create measures the available
// memory, so reopening does not need room for both. The engine starts without a synthesizer, and
// until one is created messages are dropped and render gives silence.
MidiResult SynthesizerEngine::open(const std::string& soundFont)
{
    impl_ = std::make_unique<Impl>();
    return impl_->synth.create(soundFont);
}

void SynthesizerEngine::send(std::uint32_t message)
{
    if (impl_->synth.synth)
        applyMessage(impl_->synth.synth, message);
}

void SynthesizerEngine::silence()
{
    if (impl_->synth.synth)
        zoza::platform::silence(impl_->synth.synth);
}

// The buffer must hold 2 * frames floats, left and right alternating; it is left untouched when
// frames is zero or negative.
void SynthesizerEngine::render(int frames, float* interleaved)
{
    if (frames <= 0)
        return;
    if (!impl_->synth.synth) {
        std::fill(interleaved, interleaved + 2 * std::size_t(frames), 0.0f);
        return;
    }
    // Both channels go into the same buffer, left from index 0 and right from index 1, each in
    // steps of two: three frames fill 0, 2, 4 and 1, 3, 5.
    fluid_synth_write_float(impl_->synth.synth, frames, interleaved, 0, 2, interleaved, 1, 2);
}

// In semitones; -1 without a synthesizer or when the library refuses the channel. pitchBend and
// controller report failure the same way.
int SynthesizerEngine::pitchBendRange(int channel) const
{
    int semitones = -1;
    if (!impl_->synth.synth ||
        fluid_synth_get_pitch_wheel_sens(impl_->synth.synth, channel, &semitones) != FLUID_OK)
        return -1;
    return semitones;
}

int SynthesizerEngine::pitchBend(int channel) const
{
    int value = -1;
    if (!impl_->synth.synth || fluid_synth_get_pitch_bend(impl_->synth.synth, channel, &value) != FLUID_OK)
        return -1;
    return value;
}

int SynthesizerEngine::controller(int channel, int number) const
{
    int value = -1;
    if (!impl_->synth.synth || fluid_synth_get_cc(impl_->synth.synth, channel, number, &value) != FLUID_OK)
        return -1;
    return value;
}

namespace detail {

OutputDeviceEntry softwareSynthesizerEntry()
{
    // The sound bank path is read when the device opens, not when it is listed, so a new path
    // applies from the next open. The backend is handed over only after success; a failed
    // synthesizer is destroyed on return.
    return {kSoftwareSynthesizerName, [](std::unique_ptr<OutputBackend>& backend) -> MidiResult {
                auto synth = std::make_unique<AudioSynth>();
                if (MidiResult r = synth->open(softwareSynthesizerSoundFont()); r != kMidiOk)
                    return r;
                backend = std::move(synth);
                return kMidiOk;
            }};
}

} // namespace detail
} // namespace zoza::platform
