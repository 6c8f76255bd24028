#include "software_synth.h"

#include "internal/midi_backend.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace zoza::platform {
namespace {

constexpr int kSampleRate = 44100;

struct Config {
    std::mutex mutex;
    std::string soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::string renderFile;
};

Config& config()
{
    static Config c;
    return c;
}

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
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    MidiResult create(const std::string& soundFont)
    {
        quietFluid();
        settings = new_fluid_settings();
        if (!settings)
            return kMidiErrorNoMemory;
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

void applyMessage(fluid_synth_t* synth, std::uint32_t m)
{
    const int status = int(m & 0xFF);
    const int d1 = int((m >> 8) & 0x7F);
    const int d2 = int((m >> 16) & 0x7F);
    const int ch = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, ch, d1); break;
    case 0x90:
        if (d2 == 0)
            fluid_synth_noteoff(synth, ch, d1);
        else
            fluid_synth_noteon(synth, ch, d1, d2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(synth, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(synth, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, ch, d1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, ch, d2 << 7 | d1); break;
    default:
        if (status == 0xFF)
            fluid_synth_system_reset(synth);
        break;
    }
}

// A reset stops the sound at once, releases included, as stopping playback
// should.
void silence(fluid_synth_t* synth)
{
    for (int ch = 0; ch < 16; ++ch) {
        fluid_synth_cc(synth, ch, 64, 0);
        fluid_synth_all_sounds_off(synth, ch);
    }
}

class AudioSynth : public detail::OutputBackend {
public:
    ~AudioSynth() override
    {
        if (driver_)
            delete_fluid_audio_driver(driver_);
    }

    MidiResult open(const std::string& soundFont)
    {
        if (MidiResult r = synth_.create(soundFont); r != kMidiOk)
            return r;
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

void putLe(std::FILE* f, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

class RenderingSynth : public detail::OutputBackend {
public:
    RenderingSynth(std::string soundFont, std::string path)
        : soundFont_(std::move(soundFont)), path_(std::move(path)), opened_(std::chrono::steady_clock::now())
    {
    }

    ~RenderingSynth() override
    {
        try {
            render(std::chrono::steady_clock::now());
        } catch (...) {
            // Nothing may leave a device's close; the file is then incomplete.
        }
    }

    MidiResult send(std::uint32_t message) override
    {
        events_.push_back({std::chrono::steady_clock::now(), message, false});
        return kMidiOk;
    }
    MidiResult reset() override
    {
        events_.push_back({std::chrono::steady_clock::now(), 0, true});
        return kMidiOk;
    }

private:
    struct Timed {
        std::chrono::steady_clock::time_point time;
        std::uint32_t message;
        bool reset;
    };

    void render(std::chrono::steady_clock::time_point closed)
    {
        Synth s;
        if (s.create(soundFont_) != kMidiOk)
            return;
        auto frameAt = [&](std::chrono::steady_clock::time_point t) {
            const double seconds = std::chrono::duration<double>(t - opened_).count();
            return seconds <= 0 ? 0LL : static_cast<long long>(seconds * kSampleRate + 0.5);
        };
        const long long totalFrames = frameAt(closed);
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f)
            return;
        const std::uint32_t dataBytes = std::uint32_t(totalFrames * 4);
        std::fwrite("RIFF", 1, 4, f);
        putLe(f, 36 + dataBytes, 4);
        std::fwrite("WAVEfmt ", 1, 8, f);
        putLe(f, 16, 4);
        putLe(f, 1, 2); // PCM
        putLe(f, 2, 2); // stereo
        putLe(f, kSampleRate, 4);
        putLe(f, kSampleRate * 4, 4);
        putLe(f, 4, 2);
        putLe(f, 16, 2);
        std::fwrite("data", 1, 4, f);
        putLe(f, dataBytes, 4);

        // Rendered as floats and converted without dither, so that silence
        // is written as exact zeros.
        std::vector<float> buffer(2 * 4096);
        std::vector<std::int16_t> pcm(2 * 4096);
        long long done = 0;
        auto renderUpTo = [&](long long frame) {
            frame = std::min(frame, totalFrames);
            while (done < frame) {
                const int n = int(std::min<long long>(4096, frame - done));
                fluid_synth_write_float(s.synth, n, buffer.data(), 0, 2, buffer.data(), 1, 2);
                for (int i = 0; i < 2 * n; ++i) {
                    const float v = std::clamp(buffer[std::size_t(i)], -1.0f, 1.0f) * 32767.0f;
                    pcm[std::size_t(i)] = static_cast<std::int16_t>(std::lrint(v));
                }
                std::fwrite(pcm.data(), sizeof(std::int16_t), std::size_t(2 * n), f);
                done += n;
            }
        };
        for (const Timed& e : events_) {
            renderUpTo(frameAt(e.time));
            if (e.reset)
                silence(s.synth);
            else
                applyMessage(s.synth, e.message);
        }
        renderUpTo(totalFrames);
        std::fclose(f);
    }

    std::string soundFont_;
    std::string path_;
    std::chrono::steady_clock::time_point opened_;
    std::vector<Timed> events_;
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

void setSoftwareSynthesizerRenderFile(const std::string& wavPath)
{
    std::lock_guard lock(config().mutex);
    config().renderFile = wavPath;
}

namespace detail {

OutputDeviceEntry softwareSynthesizerEntry()
{
    return {kSoftwareSynthesizerName, [](std::unique_ptr<OutputBackend>& backend) -> MidiResult {
                std::string soundFont, renderFile;
                {
                    std::lock_guard lock(config().mutex);
                    soundFont = config().soundFont;
                    renderFile = config().renderFile;
                }
                if (!renderFile.empty()) {
                    // Fail at open, as the audio synthesizer would, when the bank is unusable.
                    if (fluid_is_soundfont(soundFont.c_str()) == 0)
                        return kMidiErrorNoSoundBank;
                    backend = std::make_unique<RenderingSynth>(soundFont, renderFile);
                    return kMidiOk;
                }
                auto synth = std::make_unique<AudioSynth>();
                if (MidiResult r = synth->open(soundFont); r != kMidiOk)
                    return r;
                backend = std::move(synth);
                return kMidiOk;
            }};
}

} // namespace detail
} // namespace zoza::platform
